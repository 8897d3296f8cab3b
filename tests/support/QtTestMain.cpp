#include "platform/desktop/ProcessEnd.h"

#include <cstring>
#include <gtest/gtest.h>
#include <QApplication>

// Qt tests run with a live QApplication; listing the tests needs none, so that
// test discovery works without a display.
int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return RUN_ALL_TESTS();
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        status = RUN_ALL_TESTS();
    }
    desktop::endProcess(status);
}
