#include "platform/ui/ModalHost.h"

#include <QApplication>
#include <gtest/gtest.h>

// One offscreen QApplication for the whole test binary; screen timers fire only when a test
// fires them.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    till::ui::TillTimer::setDrivenByHand(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
