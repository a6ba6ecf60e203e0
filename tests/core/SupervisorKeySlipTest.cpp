#include "AdminScreensTestEnv.h"

#include "core/SupervisorKey.h"
#include "core/SupervisorKeySlip.h"
#include "core/screens/WQM650T.h"
#include "support/RecordingPrinter.h"
#include "support/EventWait.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

class SupervisorKeys : public AdminScreensTest {
protected:
    void SetUp() override
    {
        AdminScreensTest::SetUp();
        Glob().SessionPrinter = QStringLiteral("Slip Printer");
        Glob().BranchDetails.ShortName = QStringLiteral("DEMO CENTRAL");
        todaysKey = st_Generate_SupervisorKey(QStringLiteral("0102"), Clock::today());
        ASSERT_EQ(todaysKey.size(), 12);
        setKey(QStringLiteral("SUPER1"), todaysKey);
    }
    void setKey(const QString& user, const QString& key)
    {
        exec(QStringLiteral("UPDATE SysUser SET SuperCardNo = ? WHERE UserCode = ?"), {key, user});
    }
    void addUser(const QString& user, const QString& supervisor, const QString& key)
    {
        exec(QStringLiteral(
                 "INSERT INTO SysUser (UserCode, UserName, Supervisor, SuperCardNo, UserID) VALUES (?, ?, ?, ?, ?)"),
             {user, QStringLiteral("Name of ") + user, supervisor, key, QStringLiteral("0199")});
    }
    // Opens the screen, selects the user's row and presses Print Key.
    void printFor(const QString& user)
    {
        screens.on<TfrmWQM650T>([this, user](TfrmWQM650T& f) {
            for (int r = 0; r < f.grdUsers->rowCount(); ++r)
                if (f.grdUsers->item(r, 0)->text() == user)
                    f.grdUsers->setCurrentCell(r, 0);
            f.btnPrintKey->click();
            status = f.statusBar()->panelText(1);
            stillOpen = f.isVisible();
        });
        TfrmWQM650T form;
        ui::execModal(form);
    }
    // The slip exactly as the printer must receive it.
    QByteArray expectedSlip(const QString& key) const
    {
        QByteArray b;
        b += QByteArray("\x1B\x40", 2);
        b += QByteArray("\x1B\x21\x31", 3);
        b += "       DEMO CENTRAL       \r\n";
        b += "    * SUPERVISOR KEY *    \r\n";
        b += QByteArray("\x1B\x40", 2);
        b += QByteArray(39, '-') + "\r\n";
        b += "Date/Time  : 2026/05/14 - 09:30:00\r\n";
        b += "Supervisor : SUPER1  (Demo Supervisor)\r\n";
        b += QByteArray(39, '-') + "\r\n";
        b += QByteArray("\x1B\x40", 2);
        b += " \r\n";
        b += QByteArray("\x1D\x68\x50", 3);
        b += QByteArray("\x1D\x77\x03", 3);
        b += QByteArray("\x1B\x61\x01", 3);
        b += QByteArray("\x1D\x6B\x02", 3) + key.toLatin1() + QByteArray(1, '\0');
        b += QByteArray("\x1B\x61\x00", 3);
        for (int i = 0; i < 5; ++i)
            b += " \r\n";
        b += QByteArray("\x1B\x50\x01", 3);
        b += QByteArray("\x1B\x6D", 2);
        b += " \r\n";
        b += QByteArray("\x1B\x70\x31", 3);
        return b;
    }

    QString todaysKey;
    QString status;
    bool stillOpen = false;
};

TEST_F(SupervisorKeys, ListsOnlySupervisorsWithAKeyAndNeverShowsTheKey)
{
    setKey(QStringLiteral("ADMIN"), QStringLiteral(""));
    addUser(QStringLiteral("SUPER2"), QStringLiteral("Y"), QStringLiteral("SUPERVISOR-CARD"));
    addUser(QStringLiteral("SUPER3"), QStringLiteral("Y"), QStringLiteral("   "));
    addUser(QStringLiteral("SUPER4"), QStringLiteral("Y"), QStringLiteral("ABC"));
    setKey(QStringLiteral("CASHIER1"), todaysKey);
    QStringList users, cells;
    screens.on<TfrmWQM650T>([&](TfrmWQM650T& f) {
        for (int r = 0; r < f.grdUsers->rowCount(); ++r) {
            users << f.grdUsers->item(r, 0)->text();
            EXPECT_EQ(f.grdUsers->item(r, 2)->checkState(), Qt::Checked);
            for (int c = 0; c < f.grdUsers->columnCount(); ++c)
                cells << f.grdUsers->item(r, c)->text();
        }
        QStringList captions;
        for (QPushButton* b : f.findChildren<QPushButton*>())
            captions << b->text().trimmed();
        EXPECT_FALSE(captions.contains(QStringLiteral("Generate Key")));
    });
    TfrmWQM650T form;
    ui::execModal(form);
    EXPECT_EQ(users, (QStringList{QStringLiteral("SUPER1"), QStringLiteral("SUPER4")}));
    for (const QString& cell : cells)
        EXPECT_FALSE(cell.contains(todaysKey));
}

TEST_F(SupervisorKeys, TodaysKeyPrintsTheSlipByteForByteWithItsDigitsOnlyInTheBarcode)
{
    RecordingPrinter printer;
    printFor(QStringLiteral("SUPER1"));
    ASSERT_EQ(printer.jobs.size(), 1);
    const RecordedJob& job = printer.jobs.first();
    EXPECT_EQ(job.device, QStringLiteral("Slip Printer"));
    EXPECT_TRUE(job.closed);
    const QByteArray expected = expectedSlip(todaysKey);
    EXPECT_EQ(job.bytes.toHex(' ').toStdString(), expected.toHex(' ').toStdString());
    EXPECT_EQ(job.bytes.count(todaysKey.toLatin1()), 1);
    EXPECT_EQ(job.bytes.indexOf(todaysKey.toLatin1()), job.bytes.indexOf(QByteArray("\x1D\x6B\x02", 3)) + 3);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_TRUE(status.isEmpty());
}

struct RefusedKey {
    const char* name;
    std::function<QString()> key;
    const char* message;
};

class RefusedKeys : public SupervisorKeys, public ::testing::WithParamInterface<RefusedKey> {};

TEST_P(RefusedKeys, PrintNothingAndSayWhyOnTheStatusBar)
{
    setKey(QStringLiteral("SUPER1"), GetParam().key());
    RecordingPrinter printer;
    printFor(QStringLiteral("SUPER1"));
    EXPECT_EQ(printer.opened, 0);
    EXPECT_EQ(status, QString::fromLatin1(GetParam().message));
    EXPECT_EQ(Glob().StatusPanelTexts[0].Kind, QStringLiteral("Error"));
    EXPECT_TRUE(stillOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedKeys,
    ::testing::Values(
        RefusedKey{"Yesterdays",
                   [] { return st_Generate_SupervisorKey(QStringLiteral("0102"), Clock::today().addDays(-1)); },
                   "This KEY is INVALID (NOT CURRENT)"},
        RefusedKey{"NotNumeric", [] { return QStringLiteral("ABC"); }, "The KEY Entered is NOT VALID (Numeric)"},
        RefusedKey{"Zero", [] { return QStringLiteral("000000000000"); }, "The KEY Entered is NOT VALID (Numeric)"},
        RefusedKey{"ADigitOff",
                   [] {
                       QString k = st_Generate_SupervisorKey(QStringLiteral("0102"), Clock::today());
                       k[11] = k.at(11) == QLatin1Char('9') ? QLatin1Char('0') : QChar(k.at(11).unicode() + 1);
                       return k;
                   },
                   "The Supervisor Card Number Scanned is INVALID"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SupervisorKeys, WithoutAPrinterTheWarningGivesTheReasonAndTheScreenStays)
{
    printFor(QStringLiteral("SUPER1"));
    ASSERT_EQ(dialogForms(), QStringList{QStringLiteral("TfrmCMN005")});
    EXPECT_EQ(sfg_DialogLog().first().message.trimmed(),
              QStringLiteral("[SysPrtTillSupervisorKey.ssk_PrintSupervisorKey] Error printing supervisor key. Reason: "
                             "Printing is not available in this build."));
    EXPECT_TRUE(stillOpen);
}

TEST_F(SupervisorKeys, APrinterThatStopsMidwayClosesTheJobAndWarns)
{
    RecordingPrinter printer;
    printer.failAfterBytes = 40;
    printFor(QStringLiteral("SUPER1"));
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_TRUE(printer.jobs.first().closed);
    ASSERT_EQ(dialogForms(), QStringList{QStringLiteral("TfrmCMN005")});
    EXPECT_TRUE(sfg_DialogLog().first().message.contains(QStringLiteral("The printer stopped taking data.")));
}

TEST_F(SupervisorKeys, TheSlipRoutineRefusesAnythingButTwelveDigits)
{
    RecordingPrinter printer;
    for (const QString& key :
         {QStringLiteral("12345"), QStringLiteral("1234567890123"), QStringLiteral("12345678901A")}) {
        EXPECT_FALSE(ssk_PrintSupervisorKey(QStringLiteral("SUPER1"), QStringLiteral("Demo Supervisor"), key));
        EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("12-digit"))) << Glob().LastErrorText.toStdString();
    }
    EXPECT_EQ(printer.opened, 0);
}

TEST_F(SupervisorKeys, KeyboardLayoutPrintsWithF5)
{
    Glob().LayoutMode = QStringLiteral("K");
    RecordingPrinter printer;
    screens.on<TfrmWQM650T>([&printer](TfrmWQM650T& f) {
        EXPECT_EQ(f.btnPrintKey->property("keyPicture").toString(), QStringLiteral("F5"));
        EXPECT_EQ(f.btnClose->property("keyPicture").toString(), QStringLiteral("ESC"));
        // Shortcuts answer in the active window only.
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f, till::test::kEventWaitMs));
        QTest::keyClick(&f, Qt::Key_F5);
        // A shortcut presses its button as a click shown on the screen, a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&printer] { return !printer.jobs.isEmpty(); }, 2000));
    });
    TfrmWQM650T form;
    ui::execModal(form);
    EXPECT_EQ(printer.jobs.size(), 1);
}

TEST_F(SupervisorKeys, AUserListThatCannotBeReadClosesTheScreen)
{
    exec(QStringLiteral("DROP TABLE SysUser"));
    TfrmWQM650T form;
    ui::execModal(form);
    EXPECT_EQ(codes(), QStringList{QStringLiteral("650T-001")});
    EXPECT_TRUE(screens.shown.contains(QStringLiteral("TfrmWQM650T")));
}

} // namespace
