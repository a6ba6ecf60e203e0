// Print form routing and the print dispatcher over stored documents.
#include "PrintTestSupport.h"

#include "core/MainMenu.h"
#include "core/NotInBuild.h"
#include "core/SqlBatch.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "print/SysPrintControl.h"
#include "print/SysPrtAccountReceipt.h"
#include "print/SysReport.h"
#include "support/EscPosReader.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// What the dispatcher had set at the moment of one slip call. The values are copied inside the
// routine because the request is cleared once the print ends, and the field order has to match the
// braces in SetUp.
struct SlipCall {
    QString docNo;
    bool reprint;
    QString mark;
    int lines;
    QString footer;
};

// Puts the till in company 01, branch 002, and stands recorders in for the slip routines and the
// report runner, so a test sees what would have been printed without a printer. The tables and
// dialogs are the real ones: tests store rows, call print() and then read the recorders and the
// dialog log.
class PrintControlTest : public TillDbTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because exec() below needs its database.
        TillDbTest::SetUp();
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("002");
        g.DebtorBranch = QStringLiteral("002");
        g.StockBranch = QStringLiteral("002");
        g.SessionUserCode = QStringLiteral("ANN");
        // These three are reached through global accessors, so a form or flag left by the previous
        // test would otherwise steer this one.
        PrintCtl() = TPrintControl{};
        PrintForm() = TPrintForm{};
        ReportRequest() = TReportRequest{};
        // The routine reads PrintCtl() while a copy is printing, which is how the tests can tell
        // the first copy from the second. It records before it looks at failSlip, so a failed slip
        // still counts as one entry in slips.
        sp_RegisterSlipRoutine(QStringLiteral("SLIPTEST"), [this] {
            const TPrintControl& c = PrintCtl();
            slips.append({c.Document.header.value(QStringLiteral("DocNo")).toString(), c.PrintIsReprint,
                          c.PrintReprintMark, int(c.Document.lines.size()), c.PrintFooterMessage});
            if (failSlip) {
                // The text is set before returning false because the tests expect it to survive as
                // the reason of the whole print.
                Glob().LastErrorText = QStringLiteral("printer on fire");
                return false;
            }
            return true;
        });
        sp_SetCardSlipRoutine([this] {
            ++cardSlips;
            return true;
        });
        sp_SetWalletSlipRoutine([this] {
            ++walletSlips;
            return true;
        });
        // Keeps the whole run, request included, and returns an empty text. The dispatcher goes on
        // after it, so a form of 3 copies leaves 3 entries.
        sr_SetReportRunner([this](const ReportRun& run) {
            reports.append(run);
            return QString();
        });
        // Three kinds of form: SLIPTEST has a slip routine and no report, INV01 has a report and
        // no routine, and SLIPREP has a report and gets its routine in the test that needs both.
        exec(QStringLiteral("INSERT INTO SysForms (FormCode, FormName, ReportName, DirectPrint) VALUES "
                            "('SLIPTEST', 'Test slip', '', 'N'), ('INV01', 'Invoice', 'INV01', 'Y'), "
                            "('SLIPREP', 'Slip and report', 'SLIPREP', 'N')"));
        exec(QStringLiteral("INSERT INTO SYSMESSAGE (CO, Branch, ModCode, MsgCode, MSGTEXT) VALUES "
                            "('01', '002', 'TIL', 'M1', 'Thank you')"));
        exec(QStringLiteral("INSERT INTO DEBMaster (CO, Branch, Account, Name) VALUES ('01', '002', 'ACC9', 'Acme')"));
        // Two lines and 10.0 paid by card. The card amount matters: a test that expects no card
        // slip for 1001 proves something only because there is a card payment to print.
        document(QStringLiteral("POSCSH"), QStringLiteral("1001"), 2, 10.0, 0);
    }
    void TearDown() override
    {
        // The routines hold a pointer to this fixture, so they are replaced by empty ones before
        // it is destroyed. A routine registered under another form code has to be removed by the
        // test that added it.
        sp_RegisterSlipRoutine(QStringLiteral("SLIPTEST"), {});
        sp_SetCardSlipRoutine({});
        sp_SetWalletSlipRoutine({});
        sr_SetReportRunner({});
        TillDbTest::TearDown();
    }
    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(sql, values);
        // A failed assertion here leaves this helper and not the test, which then runs on without
        // the row and is reported as failed.
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // Stores a header for account ACC9 and its lines. Stock codes count up while descriptions
    // count down: 3 lines give S1/D2, S2/D1 and S3/D0, so sorting by description puts S3 first and
    // sorting by code or line number puts S1 first.
    void document(const QString& txTp, const QString& docNo, int lines, double cards, double wallets)
    {
        exec(QStringLiteral("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, CreditCards, Wallets) "
                            "VALUES ('01', '002', ?, ?, 'ACC9', ?, ?)"),
             {txTp, docNo, cards, wallets});
        for (int i = 1; i <= lines; ++i)
            exec(QStringLiteral("INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, LineNo, StockCode, Description1) "
                                "VALUES ('01', '002', ?, ?, ?, ?, ?)"),
                 {txTp, docNo, i, QStringLiteral("S%1").arg(i), QStringLiteral("D%1").arg(lines - i)});
    }
    // An empty branch makes the default row that branches without their own row fall back on. The
    // message module is filled in only together with a message code, so a form without msg has no
    // footer to look up.
    void defForm(const QString& branch, const QString& txTp, const QString& form, int copies,
                 const QString& msg = QString())
    {
        exec(
            QStringLiteral("INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies, PrtMsgModCode, PrtMsgCode) "
                           "VALUES ('01', ?, ?, ?, ?, ?, ?)"),
            {branch, txTp, form, copies, msg.isEmpty() ? QString() : QStringLiteral("TIL"), msg});
    }
    // Goes straight into the parameter list in memory, not into a table, so it holds for the next
    // print without any reload.
    void param(const char* code, int no, const QString& value)
    {
        Glob().TillParamList.append(TParameter{QLatin1String(code), no, QString(), value});
    }
    // Sets just the type and number. The rest of the request is left alone so that a test can set
    // the reprint flag or the line order beforehand.
    void print(const QString& txTp, const QString& docNo)
    {
        PrintCtl().PrintTxTp = txTp;
        PrintCtl().PrintDocNo = docNo;
        printed = sp_PrintControl();
    }
    // Codes in the order the dialogs were shown. Dialogs without a code are skipped, so an empty
    // list does not prove that nothing was shown. The log keeps growing over several prints unless
    // the test clears it.
    QStringList errorCodes() const
    {
        QStringList codes;
        for (const ShownDialog& d : sfg_DialogLog())
            if (!d.code.isEmpty())
                codes << d.code;
        return codes;
    }
    QList<SlipCall> slips;
    QList<ReportRun> reports;
    int cardSlips = 0;
    int walletSlips = 0;
    bool failSlip = false;
    // Result of the latest print() call; it starts as false, so it tells nothing before the first
    // one.
    bool printed = false;
};

// ---- routing ----

TEST_F(PrintControlTest, BranchRowWinsOverTheBlankBranchRow)
{
    // The row of the other branch is stored first and has 5 copies, so a look-up that took the
    // first row of the type would pick INV01 here instead of the blank-branch SLIPTEST.
    defForm(QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("INV01"), 5);
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 1);
    PrintForm().TxTp = QStringLiteral("POSCSH");
    ASSERT_TRUE(sr_GetFormDetails());
    EXPECT_EQ(PrintForm().FormCode, QStringLiteral("SLIPTEST")); // till is in branch 002

    // Now branch 002 has two rows of its own. The one stored first wins, INV01 with 3 copies, and
    // the blank-branch row no longer counts.
    defForm(QStringLiteral("002"), QStringLiteral("POSCSH"), QStringLiteral("INV01"), 3);
    defForm(QStringLiteral("002"), QStringLiteral("POSCSH"), QStringLiteral("SLIPREP"), 4);
    ASSERT_TRUE(sr_GetFormDetails());
    EXPECT_EQ(PrintForm().FormCode, QStringLiteral("INV01"));
    EXPECT_EQ(PrintForm().PrtCopies, 3);
    EXPECT_EQ(PrintForm().ReportName, QStringLiteral("INV01"));
    EXPECT_EQ(PrintForm().DirectPrint, QStringLiteral("Y"));
    EXPECT_EQ(Glob().LastErrorStatus, 0);
}

TEST_F(PrintControlTest, OtherBranchesOnlyGiveNoFormUnlessTheUserHasOne)
{
    defForm(QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 1);
    PrintForm().TxTp = QStringLiteral("POSCSH");
    // Rows exist for the type but none fits this branch: the default look-up succeeds with a blank
    // form code, and it is sr_GetFormDetails that turns the blank code into a failure.
    EXPECT_TRUE(sr_GetDefaultForm());
    EXPECT_TRUE(PrintForm().FormCode.isEmpty());
    EXPECT_FALSE(sr_GetFormDetails());
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("NO Print Form Code was defined for Transaction Type : POSCSH"));
    EXPECT_EQ(Glob().LastErrorStatus, 99);

    // The user's own row supplies a form where the branch has none. Its 0 copies must come through
    // as 0 and not be raised to 1, since 0 is how a form is kept from printing.
    exec(QStringLiteral("INSERT INTO SysUserForms (CO, UserCode, TxTp, FormCode, PrtCopies) VALUES ('01', 'ANN', "
                        "'POSCSH', 'SLIPTEST', 0)"));
    ASSERT_TRUE(sr_GetFormDetails());
    EXPECT_EQ(PrintForm().FormCode, QStringLiteral("SLIPTEST"));
    EXPECT_EQ(PrintForm().PrtCopies, 0);
}

TEST_F(PrintControlTest, AUserRowWithABlankFormRemovesTheDefault)
{
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 1);
    // The user's row is used even though its form is blank, so it overrides a good default and the
    // look-up ends with the same text as a type that has no form for the branch.
    exec(QStringLiteral(
        "INSERT INTO SysUserForms (CO, UserCode, TxTp, FormCode, PrtCopies) VALUES ('01', 'ANN', 'POSCSH', '', 1)"));
    PrintForm().TxTp = QStringLiteral("POSCSH");
    EXPECT_FALSE(sr_GetFormDetails());
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("NO Print Form Code was defined for Transaction Type : POSCSH"));
}

TEST_F(PrintControlTest, MissingRowsGiveTheirReasons)
{
    // No row at all for the type gives a different reason from a row with no usable form, which
    // lets support tell a missing set-up from a blank one.
    PrintForm().TxTp = QStringLiteral("POSCSH");
    EXPECT_FALSE(sr_GetFormDetails());
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("No Default Price Form found for : POSCSH"));
    // The routing row is found this time, but its code has no row in SysForms, so the failure
    // moves one step further on.
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("NOSUCH"), 1);
    EXPECT_FALSE(sr_GetFormDetails());
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("No Report Template found for : NOSUCH"));
    EXPECT_EQ(Glob().LastErrorStatus, 99);
}

TEST_F(PrintControlTest, FooterIsClearedBetweenLookUps)
{
    // Three types share one form: one with a stored message, one with no message code and one
    // whose code NOPE has no row in SYSMESSAGE.
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 1, QStringLiteral("M1"));
    defForm(QString(), QStringLiteral("POSCSR"), QStringLiteral("SLIPTEST"), 1);
    defForm(QString(), QStringLiteral("DEBQOT"), QStringLiteral("SLIPTEST"), 1, QStringLiteral("NOPE"));
    PrintForm().TxTp = QStringLiteral("POSCSH");
    ASSERT_TRUE(sr_GetFormDetails());
    EXPECT_EQ(PrintForm().MessageText, QStringLiteral("Thank you"));
    PrintForm().TxTp = QStringLiteral("POSCSR");
    ASSERT_TRUE(sr_GetFormDetails());
    EXPECT_TRUE(PrintForm().MessageText.isEmpty());
    // Loads the M1 text again, so that the next look-up has an old footer to clear. Without this
    // step the check on NOPE would pass even if the old text were kept. A missing message is not
    // an error: the look-up still succeeds.
    PrintForm().TxTp = QStringLiteral("POSCSH");
    ASSERT_TRUE(sr_GetFormDetails());
    PrintForm().TxTp = QStringLiteral("DEBQOT");
    ASSERT_TRUE(sr_GetFormDetails());
    EXPECT_TRUE(PrintForm().MessageText.isEmpty());
}

TEST_F(PrintControlTest, ReadFailuresAreShownWithTheirCodes)
{
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 1, QStringLiteral("M1"));
    // A dropped table is the simplest way to make one read fail. The message table goes first,
    // while the user forms can still be read.
    exec(QStringLiteral("DROP TABLE SYSMESSAGE"));
    PrintForm().TxTp = QStringLiteral("POSCSH");
    EXPECT_FALSE(sr_GetFormDetails());
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("SQL Error Reading SYSMESSAGE"));
    // With both tables gone the user forms are the ones reported, because they are read before the
    // message. Dropping them first would hide the SYSMESSAGE failure.
    exec(QStringLiteral("DROP TABLE SysUserForms"));
    EXPECT_FALSE(sr_GetFormDetails());
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("SQL Error reading SysUserForms"));
    EXPECT_EQ(errorCodes(), (QStringList{QStringLiteral("SRP-003"), QStringLiteral("SRP-001")}));
}

// ---- the fallback form ----

TEST_F(PrintControlTest, WithoutAFormTheConfiguredSaleSlipPrintsOnce)
{
    // No SYSDefForms row exists in this test, so the form comes from the setting. It prints one
    // copy with an empty footer and shows no PRT-01.
    Glob().SaleSlipForm = QStringLiteral("SLIPTEST");
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    ASSERT_EQ(slips.size(), 1);
    EXPECT_TRUE(slips[0].footer.isEmpty());
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(PrintControlTest, WithoutAFormOrSettingItIsPrt01AndNothingPrints)
{
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    EXPECT_TRUE(slips.isEmpty());
    EXPECT_FALSE(printed) << "nothing was printed";
    ASSERT_EQ(errorCodes(), QStringList{QStringLiteral("PRT-01")});
    // The dialog text starts with a line feed that LastErrorText does not have; in both, a
    // carriage return parts the heading from the reason given by the look-up.
    EXPECT_EQ(sfg_DialogLog().last().message,
              QStringLiteral("\nError Reading Form Details\rNo Default Price Form found for : POSCSH"));
    EXPECT_EQ(Glob().LastErrorText,
              QStringLiteral("Error Reading Form Details\rNo Default Price Form found for : POSCSH"));
    // The payment slip setting is not the sale's.
    sfg_ClearDialogLog();
    Glob().PaymentSlipForm = QStringLiteral("SLIPTEST");
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    EXPECT_TRUE(slips.isEmpty());
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("PRT-01")});
}

// ---- the dispatcher ----

TEST_F(PrintControlTest, TwoCopiesTheSecondAReprintPaymentSlipsOnce)
{
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 2, QStringLiteral("M1"));
    // Paid with 20.0 by card and 5.0 by wallet, so both payment slips are due. They are counted
    // apart from the copies: two sale slips, but one card slip and one wallet slip.
    document(QStringLiteral("POSCSH"), QStringLiteral("1002"), 1, 20.0, 5.0);
    print(QStringLiteral("POSCSH"), QStringLiteral("1002"));
    EXPECT_TRUE(printed);
    ASSERT_EQ(slips.size(), 2);
    EXPECT_EQ(slips[0].docNo, QStringLiteral("1002"));
    EXPECT_FALSE(slips[0].reprint);
    EXPECT_EQ(slips[0].mark, QStringLiteral("N"));
    EXPECT_EQ(slips[0].footer, QStringLiteral("Thank you"));
    // The dispatcher raises the reprint flag itself after the first copy, so a customer's second
    // slip cannot pass for an original.
    EXPECT_TRUE(slips[1].reprint);
    EXPECT_EQ(slips[1].mark, QStringLiteral("Y"));
    EXPECT_EQ(cardSlips, 1);
    EXPECT_EQ(walletSlips, 1);
    // Everything of the request is cleared afterwards; the document named stays.
    EXPECT_FALSE(PrintCtl().PrintIsReprint);
    EXPECT_TRUE(PrintCtl().PrintFormCode.isEmpty());
    // The cleared count is 1, neither the form's 2 nor 0.
    EXPECT_EQ(PrintCtl().PrintCopies, 1);
    EXPECT_EQ(PrintCtl().PrintCardTotal, 0.0);
    EXPECT_EQ(PrintCtl().PrintDocNo, QStringLiteral("1002"));
}

TEST_F(PrintControlTest, AViewerReprintPrintsNoPaymentSlips)
{
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 2);
    // Set before the print, as a viewer does. Both copies are then marked, the first one too, and
    // the 10.0 paid by card on 1001 gives no card slip.
    PrintCtl().PrintIsReprint = true;
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    ASSERT_EQ(slips.size(), 2);
    EXPECT_TRUE(slips[0].reprint);
    EXPECT_EQ(slips[0].mark, QStringLiteral("Y"));
    EXPECT_EQ(cardSlips, 0);
    EXPECT_FALSE(PrintCtl().PrintIsReprint);
}

TEST_F(PrintControlTest, ZeroCopiesPrintNothing)
{
    // Zero copies is a valid setting and not a failure: no slip, no card slip despite the card
    // payment on 1001, and no dialog.
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 0);
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    EXPECT_TRUE(slips.isEmpty());
    EXPECT_EQ(cardSlips, 0);
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(PrintControlTest, ABlankRequestOnlyClearsTheReprintFlag)
{
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 1);
    PrintCtl().PrintIsReprint = true;
    PrintCtl().PrintFormCode = QStringLiteral("KEEP");
    // Two spaces count as a blank type. The request is left before any form is looked up, so
    // PrintFormCode keeps its value, unlike after a full print. The reprint flag must still fall,
    // or the next sale would print as a copy.
    print(QStringLiteral("  "), QStringLiteral("1001"));
    EXPECT_TRUE(slips.isEmpty());
    EXPECT_FALSE(PrintCtl().PrintIsReprint);
    EXPECT_EQ(PrintCtl().PrintFormCode, QStringLiteral("KEEP"));
}

TEST_F(PrintControlTest, AReportFormRunsOncePerCopyForThePrintedDocument)
{
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("INV01"), 3);
    // The open document shares the type but has another number and account. The report must get
    // 1001 and ACC9 from the stored header; if it took the open sale, it would print the wrong
    // customer's invoice.
    CurrentDocument().Header.TxTp = QStringLiteral("POSCSH");
    CurrentDocument().Header.DocNo = QStringLiteral("9999"); // a sale open meanwhile
    CurrentDocument().Header.Account = QStringLiteral("OTHER");
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports[0].modCode, QStringLiteral("TIL"));
    EXPECT_EQ(reports[0].repName, QStringLiteral("INV01"));
    EXPECT_EQ(reports[0].gridOutput, QStringLiteral("N"));
    // The output type here is the form's DirectPrint, which is Y for INV01.
    EXPECT_EQ(reports[0].outputType, QStringLiteral("Y"));
    EXPECT_EQ(reports[0].request.DocNo, QStringLiteral("1001"));
    EXPECT_EQ(reports[0].request.Account, QStringLiteral("ACC9"));
    EXPECT_TRUE(slips.isEmpty());
    // Still the single header from SetUp: printing the document has not stored another.
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
}

TEST_F(PrintControlTest, ASlipFormWithAReportDoesBoth)
{
    // Gives SLIPREP a routine beside its report, so 2 copies must make 2 slips and 2 report runs.
    sp_RegisterSlipRoutine(QStringLiteral("SLIPREP"), [this] {
        slips.append(SlipCall{});
        return true;
    });
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPREP"), 2);
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    // TearDown does not know this code, so the routine is removed here, before the checks; it
    // points into this fixture.
    sp_RegisterSlipRoutine(QStringLiteral("SLIPREP"), {});
    EXPECT_EQ(slips.size(), 2);
    EXPECT_EQ(reports.size(), 2);
}

TEST_F(PrintControlTest, PreviewRightForcesThePreview)
{
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("INV01"), 1);
    // The same form gives output type Y without this access rule. With it the type becomes N
    // although DirectPrint is still Y.
    Glob().UserAccessList.append(TAccessRule{QStringLiteral("TIL"), 123, QStringLiteral("Y"), QString()});
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].outputType, QStringLiteral("N"));
}

TEST_F(PrintControlTest, TypesWithoutLinesPrintButASaleNeedsLines)
{
    defForm(QString(), QStringLiteral("DEBPMT"), QStringLiteral("SLIPTEST"), 1);
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 1);
    // Neither document has lines. A DEBPMT is printed from its header alone, while a POSCSH
    // without lines is refused with PRT-04.
    document(QStringLiteral("DEBPMT"), QStringLiteral("P1"), 0, 0, 0);
    document(QStringLiteral("POSCSH"), QStringLiteral("1003"), 0, 0, 0);
    print(QStringLiteral("DEBPMT"), QStringLiteral("P1"));
    ASSERT_EQ(slips.size(), 1);
    EXPECT_EQ(slips[0].lines, 0);
    print(QStringLiteral("POSCSH"), QStringLiteral("1003"));
    EXPECT_EQ(slips.size(), 1);
    ASSERT_EQ(errorCodes(), QStringList{QStringLiteral("PRT-04")});
    EXPECT_EQ(sfg_DialogLog().last().message, QStringLiteral("\nDocument Details Lines NOT FOUND : [POSCSH] #1003"));
    // No header was stored under 4040, which is reported as PRT-02 before lines come into it. The
    // log still holds the PRT-04 from above, hence last().
    print(QStringLiteral("POSCSH"), QStringLiteral("4040"));
    EXPECT_FALSE(printed) << "a document not found is not printed";
    EXPECT_EQ(errorCodes().last(), QStringLiteral("PRT-02"));
    EXPECT_EQ(sfg_DialogLog().last().message, QStringLiteral("\nDocument NOT FOUND : [POSCSH] #4040"));
    EXPECT_EQ(slips.size(), 1);
}

TEST_F(PrintControlTest, ALineReadFailureIsPrt05)
{
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 1);
    // Makes the read of the lines fail with an SQL error. That has its own code, so a broken read
    // is not mistaken for a document without lines, PRT-04.
    exec(QStringLiteral("DROP TABLE STKBinLoc"));
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    EXPECT_TRUE(slips.isEmpty());
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("PRT-05")});
}

TEST_F(PrintControlTest, AFailingSlipStopsLaterCopiesAndClearsTheState)
{
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 3);
    document(QStringLiteral("POSCSH"), QStringLiteral("1004"), 1, 20.0, 0);
    // The first of three copies fails. It has already been recorded, so one entry means that
    // copies 2 and 3 were not tried, and the card slip due for the 20.0 is not printed either.
    failSlip = true;
    print(QStringLiteral("POSCSH"), QStringLiteral("1004"));
    EXPECT_FALSE(printed);
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("printer on fire"));
    EXPECT_EQ(slips.size(), 1);
    EXPECT_EQ(cardSlips, 0);
    // A failed print clears the request just as a good one does; otherwise its form and reprint
    // flag would carry over to the next document. The printer's reason stays in LastErrorText for
    // the caller to show.
    EXPECT_FALSE(PrintCtl().PrintIsReprint);
    EXPECT_TRUE(PrintCtl().PrintFormCode.isEmpty());
    EXPECT_EQ(count(QStringLiteral("DOCDetails WHERE DocNo = '1004'")), 1);
}

TEST_F(PrintControlTest, TheMainMenuCopyPrintsAsAReprint)
{
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 1);
    document(QStringLiteral("POSCSH"), QStringLiteral("1006"), 1, 20.0, 0);
    // Without an installed runner the menu reports false and prints nothing. This holds only while
    // no other test leaves a runner behind.
    EXPECT_FALSE(sst_RunReprint(QStringLiteral("POSCSH"), QStringLiteral("1006")));
    sp_InstallPrintControl();
    EXPECT_TRUE(sst_RunReprint(QStringLiteral("POSCSH"), QStringLiteral("1006")));
    // The runner is global and TearDown does not reset it, so it is taken out here, before an
    // assertion can end the test.
    sst_SetReprintRunner({});
    ASSERT_EQ(slips.size(), 1);
    EXPECT_EQ(slips[0].docNo, QStringLiteral("1006"));
    EXPECT_TRUE(slips[0].reprint);
    EXPECT_EQ(slips[0].mark, QStringLiteral("Y"));
    EXPECT_EQ(cardSlips, 0); // the card slips of a copy are never printed again
    EXPECT_FALSE(PrintCtl().PrintIsReprint);

    failSlip = true;
    // Called directly, as the runner is gone. A failed copy shows its reason in a dialog, because
    // the user who asked for it is waiting for paper.
    sp_ReprintDocument(QStringLiteral("POSCSH"), QStringLiteral("1006"));
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().last().message, QStringLiteral("\nSlip not printed: printer on fire"));
}

TEST_F(PrintControlTest, ABuiltInSlipOfAnotherBuildSaysSo)
{
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("REC01"), 1);
    // Both forms have a blank report name, so a slip routine is the only thing that could print
    // them.
    exec(QStringLiteral("INSERT INTO SysForms (FormCode, ReportName) VALUES ('REC01', ''), ('MYSTERY', '')"));
    sp_RegisterSlipRoutine(QStringLiteral("REC01"), SlipRoutine()); // as in a build without it
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    // Puts the real routine back before the assertions. One that failed first would end the test
    // and leave REC01 empty for the tests after it.
    sp_RegisterSlipRoutine(QStringLiteral("REC01"), sr_Rec01Print);
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(QLatin1String("REC01")));
    EXPECT_TRUE(sfg_DialogLog().last().message.endsWith(sfg_NotAvailableText(QString()).trimmed()));
    // A code that is neither built in nor a report prints nothing.
    sfg_ClearDialogLog();
    // MYSTERY is a known form but has no routine and no report. Such a print counts as done and
    // shows no dialog, in contrast to REC01 above, which is known as a built-in slip.
    exec(QStringLiteral("UPDATE SYSDefForms SET FormCode = 'MYSTERY'"));
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_TRUE(printed);
}

// One way of choosing the line order and what must come of it. The first two are settings, given
// as text because blank is a case of its own; a blank firstStock means that the first line is not
// checked, while a blank orderBy is an expected result.
struct OrderCase {
    const char* explicitOrder;
    const char* pos15;
    const char* firstStock; // of the first printed line
    const char* orderBy;
};

class LineOrder : public PrintControlTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(LineOrder, PicksTheOrderFromTheFixedTable)
{
    const OrderCase& c = GetParam();
    // Put into the request before print(), which leaves this field alone.
    PrintCtl().PrintLineOrder = QLatin1String(c.explicitOrder);
    param("POS", 15, QLatin1String(c.pos15));
    QString first, orderBy;
    // Takes the place of the fixture's recorder. The lines and the order are read inside the
    // routine because the request is cleared afterwards. It refers to local variables, which is
    // fine as TearDown removes it before another print can run.
    sp_RegisterSlipRoutine(QStringLiteral("SLIPTEST"), [&] {
        first = PrintCtl().Document.lines.first().value(QStringLiteral("StockCode")).toString();
        orderBy = PrintCtl().PrintOrderBy;
        return true;
    });
    defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 1);
    document(QStringLiteral("POSCSH"), QStringLiteral("1005"), 3, 0, 0);
    print(QStringLiteral("POSCSH"), QStringLiteral("1005"));
    EXPECT_EQ(orderBy, QLatin1String(c.orderBy));
    // Skipped where no first line is promised, such as for an empty order.
    if (*c.firstStock) {
        EXPECT_EQ(first, QLatin1String(c.firstStock));
    }
}

// An explicit order beats the parameter: 2 against 0 sorts by Description1, and S3 comes first
// because its description is D0. An explicit 9 gives no order at all and does not fall back to the
// parameter's 1, which alone would sort by StockCode. The two settings do not share their meanings
// either, as 9 in the parameter gives T0.RecID.
INSTANTIATE_TEST_SUITE_P(Orders, LineOrder,
                         ::testing::Values(OrderCase{"", "9", "S1", "T0.RecID"}, OrderCase{"", "10", "", ""},
                                           OrderCase{"", "", "", ""}, OrderCase{"2", "0", "S3", "T0.Description1"},
                                           OrderCase{"", "1", "S1", "T0.StockCode"},
                                           OrderCase{"", "8", "S1", "T0.LineNo"},
                                           OrderCase{"", "3", "", "T1.Food, T0.Description1"},
                                           OrderCase{"9", "1", "", ""}));

// ---- prepaid vouchers ----

class VoucherPrint : public PrintControlTest {
protected:
    void SetUp() override
    {
        // Adds to the base fixture, so document 1001 and the SLIPTEST form are already there.
        PrintControlTest::SetUp();
        ASSERT_TRUE(capture.isListening());
        // The dispatcher opens the voucher printer itself, so the short timeouts have to be set as
        // the default and TearDown has to put the usual ones back.
        sp_SetDefaultPrintTimeouts(testTimeouts());
        Glob().SessionPrinter = capture.destination();
        param("SYS", 153, QStringLiteral("Y"));
        CurrentDocument().Header.TxTp = QStringLiteral("POSCSH");
        // The sale needs a form that prints, although its slip goes to the recorder and not to the
        // capture printer. The jobs captured are therefore the vouchers alone.
        defForm(QString(), QStringLiteral("POSCSH"), QStringLiteral("SLIPTEST"), 1);
    }
    void TearDown() override
    {
        sp_SetDefaultPrintTimeouts(RawPrintTimeouts());
        PrintControlTest::TearDown();
    }
    // Adds a voucher line to document 1001 and an audit row with the same reason text. That shared
    // text is how a test can tell which voucher's audit row was removed.
    void voucherLine(int lineNo, const QString& notes, const QString& reason)
    {
        exec(QStringLiteral("INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, LineNo, StockCode, SAPDocNo, LineNotes, "
                            "CreditNoteReason) VALUES ('01', '002', 'POSCSH', '1001', ?, 'RAV', '123456789R', ?, ?)"),
             {lineNo, notes, reason});
        exec(QStringLiteral("INSERT INTO SysAudit (CO, Branch, ModCode, FormCode, NewText) VALUES ('01', '002', 'TIL', "
                            "'POSCSH', ?)"),
             {reason});
    }
    CapturePrinter capture;
};

TEST_F(VoucherPrint, VouchersPrintAndTheirAuditRowsGo)
{
    // Mixes a full line end, a bare line feed and an escape sequence. On paper the bare line feed
    // must gain its carriage return, the full one must not be doubled, and the sequence must be
    // dropped.
    const QString text = QString::fromLatin1(QStringLiteral("PIN 1234\r\nSerial 99\nEnjoy\x1b!").toUtf8().toBase64());
    voucherLine(10, QStringLiteral("{\"PrintString\":\"%1\"}").arg(text), QStringLiteral("RA-1"));
    // Two bad vouchers that differ: RA-2 cannot be parsed, so its audit row stays, while RA-3
    // parses but its text is not base64, so its row goes. Both give a warning.
    voucherLine(11, QStringLiteral("not json"), QStringLiteral("RA-2"));
    voucherLine(12, QStringLiteral("{\"PrintString\":\"***\"}"), QStringLiteral("RA-3"));
    // A good voucher after the bad ones shows that they do not stop the rest, which makes two jobs
    // out of four lines.
    voucherLine(13,
                QStringLiteral("{\"PrintString\":\"%1\"}").arg(QString::fromLatin1(QByteArray("second").toBase64())),
                QStringLiteral("RA-4"));
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    ASSERT_TRUE(capture.waitForJobs(2));
    const QList<QByteArray> jobs = capture.jobs();
    ASSERT_EQ(jobs.size(), 2);
    const EscPosSlip first = sfgt_ReadEscPos(jobs[0]);
    EXPECT_TRUE(first.error.isEmpty());
    EXPECT_TRUE(jobs[0].startsWith(QByteArray("\x1b\x40PIN 1234\r\nSerial 99\r\nEnjoy")));
    EXPECT_FALSE(jobs[0].contains("\x1b!")); // outside control bytes never reach the printer
    EXPECT_TRUE(jobs[0].contains(QByteArray("\x1b\x50\x01\x1b\x6d")));
    EXPECT_TRUE(jobs[1].contains("second"));
    // The unreadable notes and the text that is not base64 are each warned about.
    int warnings = 0;
    for (const ShownDialog& d : sfg_DialogLog())
        if (d.message.startsWith(QLatin1Char('\n') + QLatin1String(kRAVoucherFailed)))
            ++warnings;
    EXPECT_EQ(warnings, 2);
    // Audit rows of the printed vouchers and the one whose text was bad go; the unreadable one stays.
    EXPECT_EQ(column(QStringLiteral("SELECT NewText FROM SysAudit ORDER BY NewText")),
              QStringList{QStringLiteral("RA-2")});
}

TEST_F(VoucherPrint, NoVouchersOnAReprint)
{
    voucherLine(10, QStringLiteral("{\"PrintString\":\"%1\"}").arg(QString::fromLatin1(QByteArray("v").toBase64())),
                QStringLiteral("RA-1"));
    // A copy must not hand out the voucher again. No connection is made at all, and the audit row
    // stays as it was.
    PrintCtl().PrintIsReprint = true;
    print(QStringLiteral("POSCSH"), QStringLiteral("1001"));
    EXPECT_EQ(capture.connectionCount(), 0);
    EXPECT_EQ(count(QStringLiteral("SysAudit")), 1);
}

// The portal's voucher text carries printer commands: its centring, emphasis and bar code act
// as commands and none prints as letters; a drawer kick or a cut inside it never acts.
TEST_F(VoucherPrint, ThePortalsPrinterCommandsActAndNonePrintsAsText)
{
    QByteArray slip("\x1b@\x1b\x61\x01R&A CELLULAR\n\x1b\x61");
    // The zero bytes are added one by one because appending a C string stops at its first zero.
    slip += '\0';
    slip += "Date : 2026/12/16\n\x1b\x45\x01Serial : RA-000123\x1b\x45";
    slip += '\0';
    // The literal is split before the digits; joined up, the hex escape would take them in as part
    // of its own value.
    slip += "\n\x1b\x70\x30\x19\xfa\x1d\x6b\x02"
            "6001234567890";
    slip += '\0';
    slip += "\nThank you\n";
    // Goes straight to the raw text printer, with no stored document or JSON around it.
    ASSERT_TRUE(sp_Print_RawText(QString::fromLatin1(slip.toBase64()))) << Glob().LastErrorText.toStdString();
    ASSERT_TRUE(capture.waitForJobs(1));
    const EscPosSlip printed = sfgt_ReadEscPos(capture.jobs().first());
    const QStringList lines = printed.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("R&A CELLULAR"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Date : 2026/12/16"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Serial : RA-000123"))) << lines.join(u'|').toStdString();
    // If an escape byte were removed and its letter left behind, a line would start with @, a or
    // E, as in "aR&A CELLULAR". The bar code digits belong to their command and must not show up
    // as text.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QLatin1String("6001234567890")) || line.startsWith(QLatin1Char('@')) ||
                     line.startsWith(QLatin1Char('a')) || line.startsWith(QLatin1Char('E')))
            << line.toStdString();
    const QStringList commands = printed.commandNames();
    EXPECT_TRUE(commands.contains(QStringLiteral("bold on"))) << commands.join(u'|').toStdString();
    EXPECT_TRUE(commands.contains(QStringLiteral("barcode"))) << commands.join(u'|').toStdString();
    // The drawer kick is looked for in the raw bytes, so it is absent from the job and not merely
    // skipped by the reader.
    EXPECT_FALSE(capture.jobs().first().contains(QByteArray("\x1b\x70\x30", 3)));
}

TEST_F(VoucherPrint, ARawTextOnARefusingPrinterFailsWithTheReason)
{
    // The failure must come back as false with a reason, since the caller has nothing else to show
    // the user.
    capture.refuse();
    EXPECT_FALSE(sp_Print_RawText(QString::fromLatin1(QByteArray("x").toBase64())));
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
}

} // namespace
