/*
 * Starts GoogleTest inside one QApplication. Platform settings go into environment variables
 * first, since Qt reads them when the application object is constructed. useScreenSize can replace
 * the platform choice with an offscreen one that loads a JSON screen description from a temporary
 * folder, which main keeps until the tests have ended.
 */
#include "platform/ui/ModalHost.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

namespace {
// TILL_TEST_SCREEN=WIDTHxHEIGHT gives the offscreen platform one screen of that size.
bool useScreenSize(QTemporaryDir& folder)
{
    const QString asked = qEnvironmentVariable("TILL_TEST_SCREEN");
    if (asked.isEmpty())
        return true;
    const QStringList parts = asked.split(QLatin1Char('x'));
    // Anything but two parts gives 0, as does toInt on text that is no number, so 800, 800x600x2
    // and 800xabc all end in the error below, while 1280x1024 passes.
    const int width = parts.size() == 2 ? parts.at(0).toInt() : 0;
    const int height = parts.size() == 2 ? parts.at(1).toInt() : 0;
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "TILL_TEST_SCREEN must read WIDTHxHEIGHT, not \"%s\"\n", qPrintable(asked));
        return false;
    }
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write the test screen's configuration\n");
        return false;
    }
    const QJsonObject screen{{QStringLiteral("name"), QStringLiteral("till")},
                             {QStringLiteral("x"), 0},
                             {QStringLiteral("y"), 0},
                             {QStringLiteral("width"), width},
                             {QStringLiteral("height"), height},
                             {QStringLiteral("logicalDpi"), 96}};
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), QJsonArray{screen}}}).toJson());
    // Closing writes out what is still buffered, so the platform plugin finds the whole JSON when
    // the application starts.
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    return true;
}
} // namespace

// One offscreen QApplication for the whole test binary; screen timers fire only when a test
// fires them.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    if (!useScreenSize(folder))
        return 2;
    QApplication app(argc, argv);
    till::ui::TillTimer::setDrivenByHand(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
