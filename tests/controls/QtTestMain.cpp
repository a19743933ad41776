// Test main for widget tests: one QApplication for all cases. The skin's
// trace is on, so a test can see a missing picture being named.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("DVDCONV_DEBUG", "1", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
