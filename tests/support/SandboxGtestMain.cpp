#include <gtest/gtest.h>

#include <iostream>

#include "SandboxGuard.h"

int main(int argc, char** argv) {
    zqtest::requireSandbox(argv[0]);
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // A CTest entry runs one suite of its program by name: one that names no test (renamed
    // or moved away) must not pass for having run nothing.
    if (status == 0 && testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::cerr << "no test matched the filter \"" << testing::GTEST_FLAG(filter) << "\"\n";
        return 1;
    }
    return status;
}
