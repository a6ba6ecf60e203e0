/*
 * Drives the TfrmWQM640T screen through its buttons and function keys and checks the rows it
 * leaves in SVRTrig and the dialogs it shows. A press goes through a handler registered for the
 * form, the form is then run modally, and afterwards the test reads the table and the dialog log.
 * A row with Status "0" counts as waiting: a second press of the same button must not add another,
 * while a row answered with "9" no longer stands in the way.
 */
#include "AdminScreensTestEnv.h"

#include "core/screens/WQM640T.h"
#include "support/FakeTillServer.h"
#include "support/EventWait.h"

#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

class RefreshRequests : public AdminScreensTest {
protected:
    // Presses the buttons of the codes, in order, on one run of the screen.
    void press(const QStringList& codes)
    {
        // The handler is registered before the form is run, so the clicks are ready when the
        // screen comes up. It holds its own copy of the codes.
        screens.on<TfrmWQM640T>([codes](TfrmWQM640T& f) {
            for (const QString& code : codes)
                f.button(code)->click();
        });
        TfrmWQM640T form;
        ui::execModal(form);
    }
    int requests(const QString& txTp, const QString& status = QStringLiteral("0"))
    {
        // value(0) gives an empty string when the query returned nothing, so a failed read counts
        // as 0 instead of indexing past the end of the list.
        return column(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ? AND Status = ?"), {txTp, status})
            .value(0)
            .toInt();
    }
    static QStringList messages()
    {
        QStringList out;
        // Only dialogs of TfrmCMN003 are collected, and the dialog for an unreadable queue is not
        // expected among them. The texts are trimmed, so the expected messages carry no
        // surrounding blanks or line breaks.
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.form == QLatin1String("TfrmCMN003"))
                out << d.message.trimmed();
        return out;
    }
};

struct Refresh {
    const char* code;
    const char* description;
    const char* posted;
};

class EveryRefresh : public RefreshRequests, public ::testing::WithParamInterface<Refresh> {};

// Runs once for each button in the table below, on a database with an empty queue. The final count
// of 1 shows that the press wrote nothing besides the row just checked.
TEST_P(EveryRefresh, QueuesOneWaitingRequestForTheTill)
{
    const Refresh& r = GetParam();
    press({QString::fromLatin1(r.code)});
    EXPECT_EQ(messages(), QStringList{QString::fromLatin1(r.posted)});
    TillQuery q(QStringLiteral("SELECT * FROM SVRTrig"), {});
    // Stops here when no row was written, since the column checks that follow need a current row.
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.str(QStringLiteral("TxTp")), QString::fromLatin1(r.code));
    EXPECT_EQ(q.str(QStringLiteral("Description1")), QString::fromLatin1(r.description));
    EXPECT_EQ(q.str(QStringLiteral("Account")), demo::kTill);
    EXPECT_EQ(q.str(QStringLiteral("StockCode")), QStringLiteral("7"));
    EXPECT_EQ(q.str(QStringLiteral("CO")), demo::kCompany);
    EXPECT_EQ(q.str(QStringLiteral("Branch")), demo::kBranch);
    EXPECT_EQ(q.str(QStringLiteral("Status")), QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 1);
}

// The code serves as button name, TxTp value and test name at once. Descriptions are compared
// untrimmed, so the blank at the end of "Stock : Master Files " is part of what must be stored.
INSTANTIATE_TEST_SUITE_P(
    Buttons, EveryRefresh,
    ::testing::Values(Refresh{"SETSYS", "System Settings", "System Setting Refresh Posted"},
                      Refresh{"SETPOS", "Point of Sale Data", "Point of Sale Data Request Posted"},
                      Refresh{"SETVCS", "Vouchers Refresh", "Vouchers Refresh Request Posted"},
                      Refresh{"SETDEB", "Debtors Master Data", "Debtors Master Data Refresh Request Posted"},
                      Refresh{"SETSTM", "Stock Master Data", "Stock Master Refresh Request Posted"},
                      Refresh{"SETSTX", "Stock : Promotions", "Promotions Refresh Request Posted"},
                      Refresh{"SETSTF", "Stock : Master Files ", "Stock Master Files Refresh Request Posted"},
                      Refresh{"SETSTP", "Stock : Selling Price Changes", "Selling Price Change Refresh Request Posted"},
                      Refresh{"SETSTD", "Stock : Full Stock Data ", "Full Stock Data Refresh Request Posted"},
                      Refresh{"SETCRD", "Card Devices", "Card Devices Refresh Posted"}),
    [](const auto& info) { return std::string(info.param.code); });

// The second press finds the waiting row and adds none, yet the operator gets the same
// confirmation both times.
TEST_F(RefreshRequests, TheSameButtonTwicePostsOneRowAndSaysSoBothTimes)
{
    press({QStringLiteral("SETSTM"), QStringLiteral("SETSTM")});
    EXPECT_EQ(requests(QStringLiteral("SETSTM")), 1);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Stock Master Refresh Request Posted"),
                                       QStringLiteral("Stock Master Refresh Request Posted")}));
}

// After the first round there is one waiting row per code. Once SETSTM is answered with "9",
// pressing both again adds a new SETSTM row but no SETSTP row, which leaves two waiting rows and
// one done.
TEST_F(RefreshRequests, CodesAreIndependentAndADoneRequestDoesNotCount)
{
    press({QStringLiteral("SETSTM"), QStringLiteral("SETSTP")});
    EXPECT_EQ(requests(QStringLiteral("SETSTM")), 1);
    EXPECT_EQ(requests(QStringLiteral("SETSTP")), 1);

    FakeTillServer server;
    // The answer must have changed exactly one row, otherwise the counts below would prove
    // nothing.
    ASSERT_EQ(server.answer(QStringLiteral("SETSTM"), QStringLiteral("9")), 1);
    press({QStringLiteral("SETSTM"), QStringLiteral("SETSTP")});
    EXPECT_EQ(requests(QStringLiteral("SETSTM")), 1);
    EXPECT_EQ(requests(QStringLiteral("SETSTM"), QStringLiteral("9")), 1);
    EXPECT_EQ(requests(QStringLiteral("SETSTP")), 1);
}

TEST_F(RefreshRequests, AQueueThatCannotBeReadPostsNothingAndSaysWhy)
{
    // With the table gone, the check for a waiting request fails before anything can be inserted.
    exec(QStringLiteral("DROP TABLE SVRTrig"));
    press({QStringLiteral("SETDEB")});
    EXPECT_EQ(codes(), QStringList{QStringLiteral("640T-001")});
    EXPECT_TRUE(sfg_DialogLog().first().message.trimmed().startsWith(
        QStringLiteral("Failed to check if trigger exists. Reason: ")));
    EXPECT_TRUE(messages().isEmpty());
    // The reason can still be read through TriggerRequest() after the screen has been left.
    EXPECT_TRUE(TriggerRequest().ErrorMessage.startsWith(QStringLiteral("Failed to check if trigger exists.")));
}

TEST_F(RefreshRequests, KeyboardLayoutTakesTheFunctionKeys)
{
    // The layout is set before the form is constructed, so the form is built with the keyboard
    // layout already chosen.
    Glob().LayoutMode = QStringLiteral("K");
    screens.on<TfrmWQM640T>([this](TfrmWQM640T& f) {
        // The keys follow the order of the buttons in the table above: SETSYS is first and gets
        // F1, SETSTM is fifth and answers to F5, SETCRD is tenth and gets F10.
        EXPECT_EQ(f.button(QStringLiteral("SETSYS"))->property("keyPicture").toString(), QStringLiteral("F1"));
        EXPECT_EQ(f.button(QStringLiteral("SETCRD"))->property("keyPicture").toString(), QStringLiteral("F10"));
        EXPECT_EQ(f.btnClose->property("keyPicture").toString(), QStringLiteral("ESC"));
        // Shortcuts answer in the active window only.
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f, till::test::kEventWaitMs));
        QTest::keyClick(&f, Qt::Key_F10);
        // A shortcut presses its button as a click shown on the screen, a moment later.
        EXPECT_TRUE(QTest::qWaitFor([this] { return requests(QStringLiteral("SETCRD")) == 1; }, 2000));
        QTest::keyClick(&f, Qt::Key_F5);
        EXPECT_TRUE(QTest::qWaitFor([this] { return requests(QStringLiteral("SETSTM")) == 1; }, 2000));
    });
    TfrmWQM640T form;
    ui::execModal(form);
    // Counted again once the screen has ended: each key press must have left one waiting row and
    // no more.
    EXPECT_EQ(requests(QStringLiteral("SETCRD")), 1);
    EXPECT_EQ(requests(QStringLiteral("SETSTM")), 1);
}

} // namespace
