// gtest entry for tests that need a QApplication (and so a display).

#include "browser/EngineSetup.h"
#include "platform/ErrorBoxApplication.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    ov::PrepareBrowserEngine();
    ov::ErrorBoxApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
