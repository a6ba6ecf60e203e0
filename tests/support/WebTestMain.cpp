#include "platform/browser/BrowserEngine.h"
#include "platform/ui/ModalHost.h"

#include <QApplication>
#include <gtest/gtest.h>

// The test main of the programs that show web pages: the engine is readied before the
// QApplication (no sandbox as root, no GPU offscreen), which the shared test main cannot do.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    till::browser::brw_PrepareEngine();
    QApplication app(argc, argv);
    till::ui::TillTimer::setDrivenByHand(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
