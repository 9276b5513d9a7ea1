#include <gtest/gtest.h>

#include "SandboxGuard.h"

int main(int argc, char** argv) {
    zqtest::requireSandbox(argv[0]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
