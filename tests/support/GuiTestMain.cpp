// gtest main for widget tests: one QApplication for the whole run (needs a display; CTest runs these
// under Xvfb).
#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/XServerWait.h"

int main(int argc, char** argv) {
    orbi::test::WaitForTheXServer();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
