// The R&A Cellular voucher re-prints: the day's web voucher lines, the three search keys, the
// slip printed again from the kept message, and its failures in the status bar.
#include "print/PrintTestSupport.h"
#include "support/EscPosReader.h"
#include "vas/bills/WebVoucherReprints.h"
#include "vas/bills/screens/WQM082T.h"
#include "vas/prepaid/SaleFlowTestEnv.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The JSON can be put together by hand because the base64 alphabet has no quote or backslash that
// would need escaping.
QString message(const QByteArray& slip)
{
    return QStringLiteral("{\"MessageType\":\"Voucher\",\"PrintString\":\"") + QString::fromLatin1(slip.toBase64()) +
           QStringLiteral("\"}");
}

// The PIN and Serial lines carry the values the tests look for. The bell near the end is there for
// the print test, which checks that it is dropped.
QByteArray slipText(const char* pin, const char* serial)
{
    return QByteArray("R&A CELLULAR\r\nVodacom R29 Airtime\r\nPIN : ") + pin + "\r\nSerial : " + serial +
           "\r\nThank you\x07\r\n";
}

class WebReprints : public VasSaleTest {
protected:
    void SetUp() override
    {
        VasSaleTest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so without this
        // check the rest would run on a half-built environment.
        if (HasFatalFailure())
            return;
        today = sfg_DateString();
        // The callbacks hand over what the re-prints report, so the tests can compare texts and
        // their order without a screen.
        reprints.Report = [this](const QString& code, const QString& text, const QString&) {
            reported << code;
            reportedText << text;
        };
        reprints.OnStatus = [this](const QString& kind, const QString& text) {
            stages << kind + QStringLiteral(": ") + text;
        };
    }
    // The defaults describe a line that belongs in the list. A test changes one of them, the type,
    // the flags or the date, to see that the line drops out.
    void line(const QString& docNo, const QString& serial, const QString& notes, const char* txTp = "POSCSH",
              const char* flags = "NN022NNNNRNNNNNNNNNN", const QString& date = QString())
    {
        // The PIN has no column of its own; it is found only inside the encoded message in
        // LineNotes. LineNo is the same for all lines, so the document number has to differ.
        insert("DOCDetails", {{"CO", Glob().SessionCO},
                              {"Branch", Glob().SessionBranch},
                              {"SourceBranch", Glob().SessionBranch},
                              {"TxTp", txTp},
                              {"TillNo", Glob().SessionTillNo},
                              {"DocNo", docNo},
                              {"TranDate", date.isEmpty() ? today : date},
                              {"LineNo", 10},
                              {"Description1", QStringLiteral("Vodacom R29")},
                              {"LineTotalIncl", 1029.5},
                              {"Text2", "True"},
                              {"Text3", serial},
                              {"Text4", "Voucher"},
                              {"LineNotes", notes},
                              {"SapDocNo", flags}});
    }
    // Keeps the order of the rows, so comparing the result checks the sorting too.
    QStringList listed() const
    {
        QStringList d;
        for (const TWebReprintRow& r : reprints.Rows)
            d << r.DocNo + QLatin1Char('/') + r.Serial;
        return d;
    }
    // The documents are inserted as 04, 06, 05 so that neither the insert order nor its reverse
    // passes for the sorted list. The POSASL line shows that this sale type is listed as well.
    void voucherDay()
    {
        line(QStringLiteral("31204"), QStringLiteral("S-04"), message(slipText("1111 2222 3333", "S-04")));
        line(QStringLiteral("31206"), QStringLiteral("S-06"), message(slipText("5555 6666 7777", "S-06")), "POSASL");
        line(QStringLiteral("31205"), QStringLiteral("S-05"), message(slipText("8888 9999 0000", "S-05")));
    }
    TWebVoucherReprints reprints;
    QString today;
    QStringList reported, reportedText, stages;
};

TEST_F(WebReprints, OnlyTheDaysWebVoucherLinesOfSalesMostRecentFirst)
{
    voucherDay();
    // Each of these three differs from a listed line in one respect: the type POSCSR, a B where
    // the flags have an R, and an old date.
    line(QStringLiteral("31207"), QStringLiteral("S-07"), message(slipText("1", "S-07")), "POSCSR");
    line(QStringLiteral("31208"), QStringLiteral("S-08"), message(slipText("1", "S-08")), "POSCSH",
         "NN022NNNNBNNNNNNNNNN");
    line(QStringLiteral("31209"), QStringLiteral("S-09"), message(slipText("1", "S-09")), "POSCSH",
         "NN022NNNNRNNNNNNNNNN", QStringLiteral("2001/01/01"));
    ASSERT_TRUE(reprints.FormShow());
    EXPECT_EQ(listed(),
              (QStringList{QStringLiteral("31206/S-06"), QStringLiteral("31205/S-05"), QStringLiteral("31204/S-04")}));
    // The fifth cell is the line total, with a thousands comma and two decimals: 1029.5 shows as
    // 1,029.50.
    EXPECT_EQ(reprints.Rows.first().cells().at(4), QStringLiteral("1,029.50"));

    reprints.TranDate = QStringLiteral("2001/01/01");
    ASSERT_TRUE(reprints.BuildGrid());
    EXPECT_EQ(listed(), QStringList{QStringLiteral("31209/S-09")});

    reprints.TranDate = QStringLiteral("  ");
    // A blank date still returns true. The rows of the last good date stay and the complaint goes
    // to the status bar, so a caller cannot detect it from the return value.
    ASSERT_TRUE(reprints.BuildGrid());
    EXPECT_EQ(listed(), QStringList{QStringLiteral("31209/S-09")});
    EXPECT_EQ(reprints.StatusText, QStringLiteral("Please enter a value for \"Transaction Date\""));
    EXPECT_EQ(reprints.StatusKind, QStringLiteral("Error"));
}

struct SearchCase {
    const char* text;
    const char* found;
};

class WebReprintSearch : public WebReprints, public ::testing::WithParamInterface<SearchCase> {};

// One box serves all three keys. A search closes the panel and empties the text, whether or not it
// found something.
TEST_P(WebReprintSearch, FindsByDocumentSerialOrPin)
{
    voucherDay();
    ASSERT_TRUE(reprints.FormShow());
    reprints.ShowSearch();
    reprints.SearchText = QString::fromLatin1(GetParam().text);
    ASSERT_TRUE(reprints.Search());
    EXPECT_FALSE(reprints.SearchShown);
    EXPECT_TRUE(reprints.SearchText.isEmpty());
    const QString found = QString::fromLatin1(GetParam().found);
    // An empty expectation must become an empty list; a list holding one empty text would never
    // equal it.
    EXPECT_EQ(listed(), found.isEmpty() ? QStringList() : QStringList{found});
}

// Blanks around the key are ignored, and the PIN is typed without the blanks it has on the slip:
// 111122223333 finds "1111 2222 3333". A serial must match in full, so "S-0" finds none of the
// three.
INSTANTIATE_TEST_SUITE_P(WebReprints, WebReprintSearch,
                         ::testing::Values(SearchCase{"31205", "31205/S-05"}, SearchCase{" S-06 ", "31206/S-06"},
                                           SearchCase{"111122223333", "31204/S-04"},
                                           // Text2 holds the voidable flag, never a PIN.
                                           SearchCase{"True", ""}, SearchCase{"S-0", ""}));

TEST_F(WebReprints, TheSlipPrintsAgainFramedAsTheSaleDid)
{
    voucherDay();
    ASSERT_TRUE(reprints.FormShow());
    // The newest document is on top, so the bottom row is the oldest, 31204.
    reprints.GridBottom();
    ASSERT_EQ(reprints.Rows.at(reprints.CurrentRow).DocNo, QStringLiteral("31204"));
    // The answer is queued before the click, because the question comes up while PrintSlipClick is
    // running.
    dialogs.answerNext(true);
    reprints.PrintSlipClick();
    ASSERT_TRUE(printer.waitForJobs(1));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().title, QStringLiteral("Confirm Reprint"));
    EXPECT_EQ(sfg_DialogLog().first().message.trimmed(),
              QStringLiteral("Do you want to reprint the voucher with Serial: S-04?"));
    expectGolden(QStringLiteral("web_voucher_reprint.bin"), printer.jobs().first());
    // The data is decoded before the printer is opened, so a message that cannot be decoded never
    // gets as far as the device.
    EXPECT_EQ(stages,
              (QStringList{
                  QStringLiteral("Warn: Preparing to print RA voucher..."),
                  QStringLiteral("Warn: Decoding print data..."), QStringLiteral("Info: Print data decoded."),
                  QStringLiteral("Warn: Opening printer device..."), QStringLiteral("Info: Printer device opened."),
                  QStringLiteral("Warn: Printing..."), QStringLiteral("Info: Printing complete."),
                  QStringLiteral("Warn: Closing printer device..."), QStringLiteral("Info: Printer device closed.")}));
    // The bell of the decoded text never reaches the printer.
    EXPECT_FALSE(printer.jobs().first().contains('\x07'));

    // Answering No prints nothing; a line without a message asks nothing.
    dialogs.answerNext(false);
    reprints.PrintSlipClick();
    // 31210 is the highest document number, so after the rebuild it is the top row that GridTop
    // selects.
    line(QStringLiteral("31210"), QStringLiteral("S-10"), QString());
    reprints.BuildGrid();
    reprints.GridTop();
    // The two earlier questions are still in the log and would hide whether this click asked one.
    sfg_ClearDialogLog();
    reprints.PrintSlipClick();
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(printer.jobs().size(), 1);
}

// The status is only the beginning of the expected text, since some failures add a detail that the
// test does not fix.
struct PrintFailure {
    const char* name;
    QString response;
    bool refusePrinter;
    const char* status;
};

class WebReprintFailures : public WebReprints, public ::testing::WithParamInterface<PrintFailure> {};

TEST_P(WebReprintFailures, ShowInTheStatusBarAndPrintNothing)
{
    const PrintFailure f = GetParam();
    if (f.refusePrinter)
        printer.refuse();
    // Called directly and not through PrintSlipClick, so no question comes first. The empty dialog
    // log below therefore shows that the failure itself opens no message box.
    EXPECT_FALSE(reprints.Print_RAVoucher(f.response));
    EXPECT_EQ(reprints.StatusKind, QStringLiteral("Error"));
    EXPECT_TRUE(reprints.StatusText.startsWith(QString::fromLatin1(f.status))) << qPrintable(reprints.StatusText);
    EXPECT_TRUE(printer.jobs().isEmpty());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

// A print string of blanks counts as missing. The last case has a good message, so its failure can
// come only from the refused printer. The lambda names the cases, and GoogleTest needs those names
// to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    WebReprints, WebReprintFailures,
    ::testing::Values(
        PrintFailure{"NotJson", QStringLiteral("PIN 1234"), false, "Invalid response text."},
        PrintFailure{"NoPrintString", QStringLiteral("{\"MessageType\":\"Voucher\"}"), false, "No print data found."},
        PrintFailure{"BlankPrintString", QStringLiteral("{\"PrintString\":\"  \"}"), false, "No print data found."},
        PrintFailure{"NotBase64", QStringLiteral("{\"PrintString\":\"%%not base64%%\"}"), false,
                     "Error decoding print data: "},
        PrintFailure{"PrinterRefuses", message(slipText("1", "S-1")), true, "Error "}),
    [](const ::testing::TestParamInfo<PrintFailure>& i) { return std::string(i.param.name); });

TEST_F(WebReprints, TheScreenListsSearchesAndClosesOnEsc)
{
    voucherDay();
    TfrmWQM082T screen;
    ASSERT_TRUE(screen.FormShow());
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("Brevant Offline Till: R&A Cellular Voucher Reprints"));
    EXPECT_EQ(screen.grdLines->rowCount(), 3);
    EXPECT_TRUE(screen.grdLines->isColumnHidden(7));
    QTest::keyClick(&screen, Qt::Key_S, Qt::ControlModifier);
    // The screen has not been shown yet, so isVisible would be false whatever the panel's state;
    // isVisibleTo asks about the panel relative to the screen.
    EXPECT_TRUE(screen.pnlSearch->isVisibleTo(&screen));
    // This PIN belongs to 31205, the middle row, so the result cannot come from simply keeping the
    // first or last line.
    screen.edSearchText->setText(QStringLiteral("888899990000"));
    QTest::keyClick(screen.edSearchText, Qt::Key_Return);
    EXPECT_EQ(screen.grdLines->rowCount(), 1);
    EXPECT_EQ(screen.grdLines->item(0, 1)->text(), QStringLiteral("31205"));
    dialogs.answerNext(true);
    QTest::keyClick(&screen, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(printer.waitForJobs(1));
    // The screen must be visible before Esc is pressed, or the last check would pass without the
    // key doing anything.
    screen.show();
    QTest::keyClick(&screen, Qt::Key_Escape);
    EXPECT_FALSE(screen.isVisible());
}

} // namespace
