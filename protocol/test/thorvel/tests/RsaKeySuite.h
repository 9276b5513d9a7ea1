#pragma once

// A test fixture whose tests share one RSA key.

#include <gtest/gtest.h>

#include "Thorvel.h"

namespace thorveltest {

/// One 1024-bit key, made once for the whole suite.
class RsaKeySuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        _key = new Tarvinox::RSA;
        ASSERT_TRUE(_key->Create(1024));
    }
    static void TearDownTestSuite() {
        delete _key;
        _key = nullptr;
    }

    static inline Tarvinox::RSA* _key = nullptr;
};

}  // namespace thorveltest
