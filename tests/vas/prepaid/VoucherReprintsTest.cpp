/*
 * Exercises the re-printing of stored prepaid vouchers, first through TVoucherReprints itself and
 * at the end through its form. Tests insert document lines into the till's tables, FormShow reads
 * them into Rows, and a search or a re-print then works from those rows. Answers for the fake
 * switch and for the dialogs must be queued before the call that uses them, since the re-print
 * runs to its end inside one call. Outcomes are read from the status text, the collected reports,
 * the printed jobs and the link held by the client.
 */
#include "core/screens/CMN910.h"
#include "platform/ui/ModalHost.h"
#include "support/EventWait.h"
#include "vas/prepaid/VoucherTestEnv.h"
#include "vas/prepaid/flow/VoucherReprints.h"
#include "vas/prepaid/screens/WQM076T.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

class VoucherReprints : public VoucherTest {
protected:
    void SetUp() override
    {
        VoucherTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the rest has to
        // be skipped here or it would run on a half-built environment.
        if (HasFatalFailure())
            return;
        today = sfg_DateString();
        reprints = std::make_unique<TVoucherReprints>(client);
        // The code and its message are appended together, so the same index in both lists belongs
        // to one report. The third argument is not kept.
        reprints->Report = [this](const QString& code, const QString& message, const QString&) {
            reported << code;
            reportedText << message;
        };
    }
    void TearDown() override
    {
        reprints.reset();
        VoucherTest::TearDown();
    }

    // A stored line and its header.
    void line(const QString& docNo, const QString& date, const QString& pin, const QString& serial,
              const char* kind = "BluLabel Vouchers", const char* txTp = "POSCSH",
              const char* flags = "NN022NNNNBNNNNNNNNNN", const QString& branch = QString())
    {
        const QString b = branch.isEmpty() ? Glob().SessionBranch : branch;
        // Several columns are derived from the document number, so a test can tell which one a
        // text came from: for 102, Text1 is SER-102, BaseRef is REF-102 and the description ends
        // in 102. Text2 takes the PIN and Text3 the till's own serial, such as -12.
        insert("DOCDetails", {{"CO", "01"},
                              {"Branch", b},
                              {"SourceBranch", b},
                              {"TxTp", txTp},
                              {"TillNo", Glob().SessionTillNo},
                              {"DocNo", docNo},
                              {"TranDate", date},
                              {"LineNo", 10},
                              {"Description1", QStringLiteral("Vodacom R30 ") + docNo},
                              {"LineTotalIncl", 1230.5},
                              {"Text1", QStringLiteral("SER-") + docNo},
                              {"Text2", pin},
                              {"Text3", serial},
                              {"Text4", "12345"},
                              {"AuthoriseCode", "501"},
                              {"BaseRef", QStringLiteral("REF-") + docNo},
                              {"SapDocNo", flags}});
        insert("DOCHeader", {{"CO", "01"},
                             {"Branch", b},
                             {"SourceBranch", b},
                             {"TxTp", txTp},
                             {"TillNo", Glob().SessionTillNo},
                             {"DocNo", docNo},
                             {"TranDate", date},
                             {"UField1", kind}});
    }
    QStringList listed() const
    {
        QStringList d;
        for (const TVoucherReprintRow& r : reprints->Rows)
            d << r.DocNo;
        return d;
    }
    // Document 103 is inserted before 102, so a list that reads 103, 102, 101 was sorted and does
    // not just reverse the order of insertion. Tests that pick a row rely on this: row 0 is 103
    // and row 1 is 102.
    void voucherDay()
    {
        line(QStringLiteral("101"), today, QStringLiteral("1111222233334444"), QStringLiteral("-11"));
        line(QStringLiteral("103"), today, QStringLiteral("3333444455556666"), QStringLiteral("-13"));
        line(QStringLiteral("102"), today, QStringLiteral("2222333344445555"), QStringLiteral("-12"));
    }
    std::unique_ptr<TVoucherReprints> reprints;
    QString today;
    QStringList reported, reportedText;
};

// ---- the list ----

TEST_F(VoucherReprints, TheDaysVoucherLinesMostRecentDocumentFirst)
{
    voucherDay();
    // The tenth character of the flags is N here where line() defaults to B, and this alone keeps
    // document 104 out of the list.
    line(QStringLiteral("104"), today, QStringLiteral("X"), QStringLiteral("-14"), "BluLabel Vouchers", "POSCSH",
         "NN022NNNNNNNNNNNNNNN");
    line(QStringLiteral("105"), today, QStringLiteral("X"), QStringLiteral("-15"), "BluLabel Vouchers", "POSCSR");
    line(QStringLiteral("106"), QStringLiteral("2001/01/01"), QStringLiteral("X"), QStringLiteral("-16"));
    line(QStringLiteral("107"), today, QStringLiteral("X"), QStringLiteral("-17"), "BluLabel Vouchers", "POSCSH",
         "NN022NNNNBNNNNNNNNNN", QStringLiteral("999"));
    // A top-up with an empty PIN is still listed; lines of this kind are turned away later, when a
    // re-print is asked for.
    line(QStringLiteral("108"), today, QString(), QStringLiteral("-18"), "BluLabel Direct Top-up", "POSASL");
    ASSERT_TRUE(reprints->FormShow());
    EXPECT_EQ(reprints->TranDate, today);
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("108"), QStringLiteral("103"), QStringLiteral("102"),
                                     QStringLiteral("101")}));
    const QStringList cells = reprints->Rows.at(1).cells();
    ASSERT_EQ(cells.size(), 11);
    // The stored 1230.5 is shown with a thousands comma and two decimals; the slip prints the same
    // amount without the comma, as 1230.50.
    EXPECT_EQ(cells.at(4), QStringLiteral("1,230.50"));
    // The serial the slip prints, the switch's, not the till's own "-13".
    EXPECT_EQ(cells.at(5), QStringLiteral("SER-103"));
    EXPECT_EQ(cells.at(9), QStringLiteral("3333444455556666"));
}

// A line sold before the switch's serial was kept shows the till's own, the one its slip had.
TEST_F(VoucherReprints, AnOlderLineShowsTheTillsSerial)
{
    line(QStringLiteral("101"), today, QStringLiteral("1111222233334444"), QStringLiteral("-11"));
    // No WHERE is needed, as the one line stored above is the one under test. With this marker in
    // Text1, the serial cell falls back to Text3 and shows -11, not SER-101.
    exec(QStringLiteral("UPDATE DOCDetails SET Text1 = ?"), {kVoucherNoSerialKept});
    ASSERT_TRUE(reprints->FormShow());
    ASSERT_EQ(reprints->Rows.size(), 1);
    EXPECT_EQ(reprints->Rows.at(0).cells().at(5), QStringLiteral("-11"));
}

TEST_F(VoucherReprints, ABlankDateAsksForOneAndReadsNothing)
{
    voucherDay();
    ASSERT_TRUE(reprints->FormShow());
    reprints->TranDate.clear();
    EXPECT_TRUE(reprints->BuildGrid());
    EXPECT_EQ(reprints->StatusKind, QStringLiteral("Error"));
    EXPECT_EQ(reprints->StatusText, QStringLiteral("Please enter a value for \"Transaction Date\""));
    // The rows read by FormShow stay on the list, since nothing was read to replace them.
    EXPECT_EQ(reprints->Rows.size(), 3);
}

TEST_F(VoucherReprints, AReadErrorShows076T001AndTheScreenCloses)
{
    SqlBatch drop;
    drop.add(SqlStatement(QStringLiteral("DROP TABLE DOCDetails")));
    ASSERT_TRUE(tData().til_ExecSQL(drop, false));
    EXPECT_FALSE(reprints->FormShow());
    EXPECT_TRUE(reprints->Closing);
    EXPECT_EQ(reported, QStringList{QStringLiteral("076T-001")});
    // value(0) gives an empty string when nothing was reported, so a missing report fails the
    // check without an index out of range.
    EXPECT_TRUE(reportedText.value(0).startsWith(QStringLiteral("SQL Error on Table: DOCDetails :-\r")));
}

struct SearchCase {
    const char* name;
    const char* text;
    QStringList found;
};
// gtest prints a parameter through this operator; without it, a failing case would be shown as the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const SearchCase& c) { return os << c.name; }

class Searches : public VoucherReprints, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(Searches, ByDocumentPinOrSerialWithinTheDayMatchedExactly)
{
    voucherDay();
    // This PIN does exist, but on another day, so the case that looks for it proves that the
    // search stays within the listed date.
    line(QStringLiteral("090"), QStringLiteral("2001/01/01"), QStringLiteral("9999888877776666"),
         QStringLiteral("-90"));
    ASSERT_TRUE(reprints->FormShow());
    reprints->ShowSearch();
    reprints->SearchText = QString::fromLatin1(GetParam().text);
    reprints->Search();
    EXPECT_EQ(listed(), GetParam().found);
    EXPECT_FALSE(reprints->SearchShown);
    EXPECT_TRUE(reprints->SearchText.isEmpty());
}

// The padded document number shows that blanks around the text are dropped. The last three must be
// taken literally: as a pattern, 10_ would match 101, 102 and 103, and so would %; the quoted
// text, pasted into a statement, would turn its condition into one that is true for other lines
// too.
INSTANTIATE_TEST_SUITE_P(Cases, Searches,
                         ::testing::Values(SearchCase{"DocumentNumber", " 102 ", {QStringLiteral("102")}},
                                           SearchCase{"Pin", "3333444455556666", {QStringLiteral("103")}},
                                           SearchCase{"Serial", "-11", {QStringLiteral("101")}},
                                           SearchCase{"TheSwitchsSerial", "SER-103", {QStringLiteral("103")}},
                                           SearchCase{"APinOfAnotherDay", "9999888877776666", {}},
                                           SearchCase{"AWildcard", "%", {}}, SearchCase{"AnUnderscore", "10_", {}},
                                           SearchCase{"AQuote", "101' OR '1'='1", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoucherReprints, ABlankSearchDoesNothingAndEscClosesThePanelFirst)
{
    voucherDay();
    ASSERT_TRUE(reprints->FormShow());
    reprints->ShowSearch();
    reprints->SearchText = QStringLiteral("   ");
    EXPECT_FALSE(reprints->Search());
    EXPECT_TRUE(reprints->SearchShown);
    // Escape works in two steps: with the panel open it closes the panel alone, and the next one
    // closes the screen.
    reprints->Escape();
    EXPECT_FALSE(reprints->SearchShown);
    EXPECT_FALSE(reprints->Closing);
    reprints->Escape();
    EXPECT_TRUE(reprints->Closing);
}

// ---- the re-print ----

TEST_F(VoucherReprints, TheSlipComesFromTheStoredLineNotFromTheClient)
{
    voucherDay();
    ASSERT_TRUE(reprints->FormShow());
    // The client's last sale was another customer's voucher.
    savc_State().Reply.Pin = QStringLiteral("7777000077770000");
    // No stored PIN contains 7777, so finding these digits on the slip could only mean that it was
    // built from the client's last sale.
    savc_State().Current.Pin = QStringLiteral("7777000077770000");
    answerAuthentication();
    reprints->CurrentRow = 1; // document 102
    // Two questions come up, one with the serial and one with the voucher's details, so two
    // answers are queued.
    dialogs.answerNext(true);
    dialogs.answerNext(true);
    reprints->PrintSlipClick();
    EXPECT_TRUE(reported.isEmpty()) << reportedText.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(reprints->StatusKind, QStringLiteral("Info"));
    EXPECT_EQ(reprints->StatusText, QStringLiteral("Disconnected."));
    const QList<QStringList> jobs = printedJobs();
    ASSERT_EQ(jobs.size(), 1);
    const QStringList& slip = jobs.first();
    EXPECT_TRUE(slip.contains(sfg_CentreText(QStringLiteral("RE-PRINT"), 27)));
    EXPECT_TRUE(slip.contains(sfg_CentreText(QStringLiteral("2222 3333 4444 5555"), 26)))
        << slip.join(QLatin1Char('\n'));
    EXPECT_FALSE(slip.join(QLatin1Char('\n')).contains(QLatin1String("7777")));
    // The switch's serial and reference, as the original slip printed them.
    EXPECT_TRUE(slip.contains(QStringLiteral("Serial No.  : SER-102"))) << slip.join(QLatin1Char('\n'));
    EXPECT_TRUE(slip.contains(QStringLiteral("Reference   : REF-102"))) << slip.join(QLatin1Char('\n'));
    EXPECT_TRUE(slip.contains(QStringLiteral("Amount      : 1230.50")));
    EXPECT_TRUE(slip.contains(QStringLiteral("Sale Date   : ") + today));
    // Only the authentication went to the switch, with the serial as its reference.
    ASSERT_EQ(fake.requests.size(), 1);
    // The switch is given Text3, the till's own serial, although the slip shows SER-102 from
    // Text1.
    EXPECT_TRUE(fake.requests.first().contains("<Reference>-12</Reference>"));
    EXPECT_FALSE(client.HoldsLink());
    // The questions: the serial, then the voucher's description, slip and transaction.
    const QList<ShownDialog>& shown = sfg_DialogLog();
    // Earlier dialogs may be in the log, so the two questions are counted from its end; this
    // guards the index size() - 2.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.at(shown.size() - 2).message,
              QStringLiteral("\nDo you want to reprint the voucher with Serial: SER-102?"));
    EXPECT_EQ(shown.last().message,
              QStringLiteral("\nDescription: Vodacom R30 102\rSlip Number: 102\rTransaction #ID: 12345"));
}

TEST_F(VoucherReprints, AnsweringNoPrintsNothingAndStillDisconnects)
{
    voucherDay();
    ASSERT_TRUE(reprints->FormShow());
    answerAuthentication();
    // Yes to the first question, No to the second. By then the authentication has already been
    // sent, as the single request below shows, so the link still has to be given up.
    dialogs.answerNext(true);
    dialogs.answerNext(false);
    reprints->PrintSlipClick();
    EXPECT_TRUE(printer.settledJobs().isEmpty());
    EXPECT_FALSE(client.HoldsLink());
    EXPECT_EQ(fake.requests.size(), 1);
    // The fake counts a closed connection on its own side, which can be a moment after the client
    // let go, so the test waits for the counts to meet.
    EXPECT_TRUE(sfgt_WaitUntil([this] { return fake.closedConnections == fake.connections; }));
}

struct RefusedReprintCase {
    const char* name;
    const char* pin;
    const char* serial;
    const char* kind;
    const char* status;
};
std::ostream& operator<<(std::ostream& os, const RefusedReprintCase& c) { return os << c.name; }

class RefusedReprints : public VoucherReprints, public ::testing::WithParamInterface<RefusedReprintCase> {};

TEST_P(RefusedReprints, TheReasonInTheStatusBarAndNothingSent)
{
    const RefusedReprintCase& c = GetParam();
    // The type is POSCSH for the top-up kinds as well, so the refusal cannot come from the
    // transaction type.
    line(QStringLiteral("201"), today, QString::fromLatin1(c.pin), QString::fromLatin1(c.serial), c.kind, "POSCSH");
    ASSERT_TRUE(reprints->FormShow());
    ASSERT_EQ(reprints->Rows.size(), 1);
    reprints->Print_BLUVoucher(reprints->Rows.first());
    EXPECT_EQ(reprints->StatusKind, QStringLiteral("Error"));
    EXPECT_EQ(reprints->StatusText, QString::fromLatin1(c.status));
    EXPECT_EQ(fake.connections, 0);
    EXPECT_TRUE(printer.settledJobs().isEmpty());
}

// Two blanks count as a missing serial even though that line has a PIN. The Chat4Change line holds
// C4C in the PIN column, so a filled PIN column does not by itself make a line printable.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedReprints,
    ::testing::Values(
        RefusedReprintCase{"NoSerial", "1111", "  ", "BluLabel Vouchers", "Voucher Number is missing. Cannot reprint."},
        RefusedReprintCase{"ADirectTopup", "", "-21", "BluLabel Direct Top-up",
                           "This line is a direct top-up or Chat 4 Change sale: it holds no voucher PIN, so "
                           "there is nothing to reprint."},
        RefusedReprintCase{"AChat4Change", "C4C", "-22", "BluLabel Chat4Change",
                           "This line is a direct top-up or Chat 4 Change sale: it holds no voucher PIN, so "
                           "there is nothing to reprint."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoucherReprints, TheEmptyListsRowIsRefusedBeforeAnyConnection)
{
    ASSERT_TRUE(reprints->FormShow());
    EXPECT_TRUE(reprints->Rows.isEmpty());
    dialogs.answerNext(true);
    reprints->PrintSlipClick();
    EXPECT_EQ(reprints->StatusText, kReprintNoSerial);
    EXPECT_EQ(fake.connections, 0);
}

struct LinkFailureCase {
    const char* name;
    bool connects;
    const char* code;
    const char* status;
};
std::ostream& operator<<(std::ostream& os, const LinkFailureCase& c) { return os << c.name; }

class LinkFailures : public VoucherReprints, public ::testing::WithParamInterface<LinkFailureCase> {};

TEST_P(LinkFailures, ReportedOnceAndTheConnectionClosed)
{
    const LinkFailureCase& c = GetParam();
    voucherDay();
    ASSERT_TRUE(reprints->FormShow());
    // The parameter is changed after FormShow, which reads the list from the database and needs no
    // connection to the switch. With this value the client cannot connect.
    if (!c.connects)
        setParam(QStringLiteral("BRANCH"), 103, QStringLiteral("1"));
    else
        fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::error("Authentication", "9", "No", "9"));
    reprints->Print_BLUVoucher(reprints->Rows.first());
    EXPECT_EQ(reported, QStringList{QString::fromLatin1(c.code)});
    EXPECT_TRUE(reportedText.value(0).contains(QLatin1Char('\r')));
    EXPECT_TRUE(printer.settledJobs().isEmpty());
    EXPECT_FALSE(client.HoldsLink());
    // Once a connection exists, closing it writes its own status text last and replaces the
    // failure's. Without one, the text of the failed connect remains.
    if (c.connects)
        EXPECT_EQ(reprints->StatusText, QStringLiteral("Disconnecting from server..."));
    else
        EXPECT_EQ(reprints->StatusText, QString::fromLatin1(c.status));
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkFailures,
                         ::testing::Values(LinkFailureCase{"Connect", false, "076T-002", "Connection failed."},
                                           LinkFailureCase{"Authentication", true, "076T-003",
                                                           "Authentication failed."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoucherReprints, APrinterThatFailsIsReportedAndTheLinkStillCloses)
{
    voucherDay();
    ASSERT_TRUE(reprints->FormShow());
    answerAuthentication();
    printer.refuse();
    // One yes is enough here: Print_BLUVoucher is called directly and asks just the second
    // question.
    dialogs.answerNext(true);
    reprints->Print_BLUVoucher(reprints->Rows.first());
    EXPECT_EQ(reported, QStringList{QStringLiteral("076T-004")});
    EXPECT_TRUE(reportedText.value(0).startsWith(QStringLiteral("Voucher Re-Print FAILED\r")));
    EXPECT_FALSE(client.HoldsLink());
}

// ---- the form ----

TEST_F(VoucherReprints, TheFormHidesThePinAndItsKeysWork)
{
    voucherDay();
    // The form has a flow of its own, form.Reprints, so the fixture's reprints object plays no
    // part in the form tests.
    TfrmWQM076T form(client);
    ASSERT_TRUE(form.FormShow());
    // Qt reports a child as visible only when its window is shown too, so the isVisible checks
    // need this call.
    form.show();
    EXPECT_EQ(form.windowTitle(), kVoucherReprintsCaption);
    EXPECT_EQ(form.grdLines->rowCount(), 3);
    EXPECT_EQ(form.grdLines->horizontalHeaderItem(9)->text(), QStringLiteral("PIN"));
    EXPECT_TRUE(form.grdLines->isColumnHidden(9));
    EXPECT_FALSE(form.grdLines->isColumnHidden(5));
    EXPECT_EQ(form.grdLines->item(0, 1)->text(), QStringLiteral("103"));
    EXPECT_FALSE(form.pnlSearch->isVisible());
    // Ctrl+S shows the search; Enter searches; Esc closes the panel before the screen.
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(form.pnlSearch->isVisible());
    QTest::keyClicks(form.edSearchText, QStringLiteral("102"));
    QTest::keyClick(form.edSearchText, Qt::Key_Return);
    EXPECT_FALSE(form.pnlSearch->isVisible());
    EXPECT_EQ(form.grdLines->rowCount(), 1);
    form.btnSearchClick();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.pnlSearch->isVisible());
    EXPECT_TRUE(form.isVisible());
    // Ctrl+P asks for the re-print of the current row.
    dialogs.answerNext(false);
    // The search narrowed the list to 102, which is why the question names SER-102. The No ends
    // the run at this question.
    QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(sfg_DialogLog().last().message,
              QStringLiteral("\nDo you want to reprint the voucher with Serial: SER-102?"));
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(VoucherReprints, TheKeypadTypesTheSearchAndRunsIt)
{
    voucherDay();
    TfrmWQM076T form(client);
    ASSERT_TRUE(form.FormShow());
    form.show();
    QString caption;
    // The handler stands in for the dialog's blocking loop: it gets the dialog the form wants to
    // run and returns the result code.
    ui::setModalHandler([&caption](QDialog& d) {
        auto* entry = dynamic_cast<TfrmCMN910*>(&d);
        if (!entry)
            return int(QDialog::Rejected);
        d.show();
        QCoreApplication::processEvents();
        caption = entry->lblCaption->text();
        entry->edInput->setText(QStringLiteral("-13"));
        QTest::keyClick(entry->edInput, Qt::Key_Return);
        return d.result();
    });
    form.btnSearchClick();
    form.btnSearchKeyboardClick();
    // The handler captures the local caption by reference, so it must be removed before the test
    // returns.
    ui::setModalHandler(nullptr);
    EXPECT_EQ(caption, QStringLiteral("SEARCH USING SLIP NUMBER, SERIAL NUMBER OR PIN"));
    ASSERT_EQ(form.grdLines->rowCount(), 1);
    EXPECT_EQ(form.grdLines->item(0, 1)->text(), QStringLiteral("103"));
    EXPECT_FALSE(form.pnlSearch->isVisible());
}

TEST_F(VoucherReprints, TheCalendarClearsOrSetsTodayAndABlankDateAsksForOne)
{
    voucherDay();
    TfrmWQM076T form(client);
    ASSERT_TRUE(form.FormShow());
    form.show();
    QString press = QStringLiteral("btnClear");
    // press is captured by reference, so assigning another button name later redirects the same
    // handler.
    ui::setModalHandler([&press](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
        auto* button = d.findChild<QPushButton*>(press);
        if (!button)
            return int(QDialog::Rejected);
        button->click();
        return d.result();
    });
    form.btnCalendarClick();
    EXPECT_TRUE(form.edTranDate->text().isEmpty());
    // The calendar's Clear has emptied the field; applying the blank date then asks for one.
    form.btnSelectDateClick();
    EXPECT_EQ(form.Reprints.StatusText, QStringLiteral("Please enter a value for \"Transaction Date\""));
    // Enter in the date field applies the date as the button does; no line was stored for this
    // day, so the list empties.
    form.edTranDate->setText(QStringLiteral("2001/01/01"));
    QTest::keyClick(form.edTranDate, Qt::Key_Return);
    EXPECT_EQ(form.grdLines->rowCount(), 0);
    press = QStringLiteral("btnToday");
    form.btnCalendarClick();
    ui::setModalHandler(nullptr);
    EXPECT_EQ(form.edTranDate->text(), today);
    form.btnSelectDateClick();
    EXPECT_EQ(form.grdLines->rowCount(), 3);
}

} // namespace
