/*
 * Drives two kinds of till slip and the evaluation of a recycler's stock against a scripted
 * printer and a test database. The unlock key tests open a till row, call suk_PrintUnLockKey with
 * a till number and a Y/N re-print flag, then compare the printed bytes with the rows left in
 * POSTillAudit and SVRTrig. The float tests turn denominations into reply text, parse it and hand
 * the result to sco_EvaluateInventory. The print lines that evaluation yields are the same texts
 * the last test passes to sco_PrintInventorySlip, so the two halves share one line format.
 */
#include "cashoffice/DeviceFloat.h"
#include "cashoffice/UnlockKeySlip.h"
#include "CashOfficeTestEnv.h"
#include "print/PrintTestSupport.h"
#include "print/SysSlip.h"
#include "recycler/CashRecycler.h"
#include "support/EscPosReader.h"
#include "support/ScriptedRecycler.h"

using namespace till;
using namespace till::test;

namespace {
class UnlockKeySlip : public CashOfficeTest {
protected:
    void SetUp() override
    {
        CashOfficeTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the till row would be written on a half-built environment.
        if (HasFatalFailure())
            return;
        // The tests below rely on these values: 11 returns in the queued trigger, 612345678901 is
        // the key in the barcode, and the name is printed as the cashier.
        openTillRow(QStringLiteral("2026/05/14"), 11, QStringLiteral("612345678901"), QStringLiteral("ThandiMokoena"));
        exec(QStringLiteral("UPDATE POSTillMaster SET OpenFloat = ?"), {1250.5});
    }
    // Waits for a first job and answers the latest one. ADD_FAILURE is used because the ASSERT
    // macros cannot sit in a function that returns a value. On failure the caller goes on with an
    // empty array, so its own checks fail too.
    QByteArray printedJob()
    {
        if (!printer.waitForJobs(1)) {
            ADD_FAILURE() << "no slip at the printer";
            return {};
        }
        return printer.jobs().last();
    }
};
} // namespace

TEST_F(UnlockKeySlip, PrintsTheKeyAsABarcodeWithTheSessionByteForByte)
{
    QString error;
    ASSERT_TRUE(suk_PrintUnLockKey(QStringLiteral("01"), QStringLiteral("N"), error)) << error.toStdString();
    const QByteArray job = printedJob();
    // The golden file pins the whole byte stream. The checks after it read the same job back as
    // text and commands, so that a mismatch can be understood without comparing bytes by hand.
    expectGolden(QStringLiteral("unlock-key.bin"), job);
    const EscPosSlip slip = sfgt_ReadEscPos(job);
    // The stored float 1250.5 has to come out padded and with two decimals, as 1250.50. The five
    // lines of a single space belong to the expected layout, so adding or dropping one fails here.
    EXPECT_EQ(
        slip.lines(),
        (QStringList{QStringLiteral("      _UNLOCK-KEY_      "), QStringLiteral("    Till Number: 01    "),
                     QString(39, QLatin1Char('-')), QStringLiteral("Date/Time : 2026/05/14 - 09:30:15"),
                     QStringLiteral("Cashier   : ThandiMokoena"), QString(39, QLatin1Char('-')),
                     QStringLiteral("Opening Float : R    1250.50"), QString(39, QLatin1Char('-')), QStringLiteral(" "),
                     QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")}));
    const QList<EscPosItem> barcodes = slip.commands(QStringLiteral("barcode"));
    ASSERT_EQ(barcodes.size(), 1);
    EXPECT_EQ(barcodes.first().symbology, QStringLiteral("EAN-13"));
    // The twelve digits are compared exactly as stored in the till row; no thirteenth digit is
    // expected in the data sent to the printer.
    EXPECT_EQ(barcodes.first().data, QByteArray("612345678901"));
    // The slip ends with the cut and the short kick.
    EXPECT_TRUE(job.endsWith(QByteArray("\x1b\x50\x01\x1b\x6d\x1b\x70\x31", 8))) << hex(job.right(8)).toStdString();
    // A first print writes nothing.
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 0);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
}

// This test shows what a re-print writes. The order is pinned by two later tests: a refusing
// printer still leaves the rows behind, and a failed audit leaves the printer unused.
TEST_F(UnlockKeySlip, AReprintIsAuditedAndQueuedBeforeItPrints)
{
    QString error;
    ASSERT_TRUE(suk_PrintUnLockKey(QStringLiteral("01"), QStringLiteral("Y"), error)) << error.toStdString();
    EXPECT_EQ(audits(), QStringList{QStringLiteral("O|Re-Print Unlock Key|612345678901")});
    // The trigger carries till 01, the 11 given to openTillRow, a description naming the till, and
    // the key itself.
    EXPECT_EQ(triggers(QStringLiteral("POSTLU")),
              QStringList{QStringLiteral("|01|11|Open Offline Till : 01|612345678901|||0")});
    EXPECT_EQ(sfgt_ReadEscPos(printedJob()).commands(QStringLiteral("barcode")).first().data,
              QByteArray("612345678901"));
}

struct DrawerCase {
    const char* name;
    // Passed unchanged as the re-print flag: "N" for the slip of the open, "Y" for a re-print.
    const char* reprint;
    bool kicks;
};
// Joins the parameter through WithParamInterface because UnlockKeySlip already derives from the
// gtest Test class; TestWithParam would bring in a second Test base.
class UnlockKeyDrawer : public UnlockKeySlip, public ::testing::WithParamInterface<DrawerCase> {};

// The drawer opens for the float counted in at the open; a re-print (the main menu's, or a
// supervisor's on a locked till) never opens it.
TEST_P(UnlockKeyDrawer, OnlyTheOpensSlipKicksTheDrawer)
{
    QString error;
    ASSERT_TRUE(suk_PrintUnLockKey(QStringLiteral("01"), QString::fromLatin1(GetParam().reprint), error))
        << error.toStdString();
    const QByteArray job = printedJob();
    EXPECT_EQ(job.contains(esc::kShortKick), GetParam().kicks) << hex(job.right(8)).toStdString();
    // Looks for the two leading bytes of the kick alone, so a re-print that sent a pulse of
    // another length would fail here even though it passes the check for the short kick.
    EXPECT_EQ(job.contains(QByteArray("\x1b\x70", 2)), GetParam().kicks);
    // Either way the slip ends with its cut.
    EXPECT_TRUE(job.contains(esc::kCut));
}

INSTANTIATE_TEST_SUITE_P(Slips, UnlockKeyDrawer,
                         ::testing::Values(DrawerCase{"Open", "N", true}, DrawerCase{"Reprint", "Y", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnlockKeySlip, AReprintThatCannotPrintKeepsItsAuditAndSaysWhy)
{
    // The printer has to refuse before the call, so that the failure falls after the audit has
    // been written.
    printer.refuse();
    QString error;
    EXPECT_FALSE(suk_PrintUnLockKey(QStringLiteral("01"), QStringLiteral("Y"), error));
    EXPECT_TRUE(
        error.startsWith(QLatin1String("[SysPrtTillUnlockKey.suk_PrintUnLockKey] Error printing unlock key. Reason: ")))
        << error.toStdString();
    // The audit and its trigger stay in place when printing fails; nothing takes them back.
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 1);
    EXPECT_EQ(triggers(QStringLiteral("POSTLU")).size(), 1);
}

TEST_F(UnlockKeySlip, AMissingTillPrintsAndWritesNothing)
{
    QString error;
    // Till 07 has no row. The flag is "Y" on purpose: a re-print would normally write an audit and
    // a trigger, so finding neither shows that the till is looked up first.
    EXPECT_FALSE(suk_PrintUnLockKey(QStringLiteral("07"), QStringLiteral("Y"), error));
    EXPECT_EQ(error, QStringLiteral("[SysPrtTillUnlockKey.suk_GetTillMst] Till data NOT FOUND. Till Number: 07"));
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 0);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
    EXPECT_TRUE(printer.jobs().isEmpty());
}

TEST_F(UnlockKeySlip, AReprintWhoseAuditFailsPrintsNothingAndKeepsTheKeyOutOfTheLogs)
{
    // Dropping the table makes the audit statement fail while the till row can still be read,
    // which steers the call into the audit error and not the missing till error.
    exec(QStringLiteral("DROP TABLE POSTillAudit"));
    QString error;
    EXPECT_FALSE(suk_PrintUnLockKey(QStringLiteral("01"), QStringLiteral("Y"), error));
    EXPECT_TRUE(error.startsWith(
        QLatin1String("[SysPrtTillUnlockKey.suk_WriteReprintAudit] Failed to write till audit. Reason: ")))
        << error.toStdString();
    // The trigger must not survive alone: when the audit cannot be written, neither the queue nor
    // the printer gets anything.
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
    EXPECT_TRUE(printer.jobs().isEmpty());
    // The file must exist before the next check means anything, since an empty text would also not
    // contain the key.
    EXPECT_FALSE(failedBatchFile().isEmpty());
    EXPECT_FALSE(failedBatchFile().contains(QStringLiteral("612345678901"))) << failedBatchFile().toStdString();
    EXPECT_FALSE(Glob().AppLogLines.join(QLatin1Char('\n')).contains(QStringLiteral("612345678901")));
}

// ---- the float in a cash-recycling device ----

namespace {
using Cash = ScriptedRecycler::Cash;
using Denomination = ScriptedRecycler::Denomination;

// Goes through reply text and the real parser instead of filling the structure directly, so the
// evaluation sees what a device reply would give. A non-zero result stands for a refused request.
TInventoryResponse reply(const QList<Cash>& cash, int result = 0)
{
    TInventoryResponse r;
    EXPECT_TRUE(gci_ParseInventoryResponse(ScriptedRecycler::replyText(cash, result), r));
    return r;
}
} // namespace

TEST(DeviceFloat, DispensableStockSetsTheIndicatorsAndTheRestIsTheFloat)
{
    // Each denomination is face value in cents, pieces and status. The group numbered 4 counts as
    // dispensable and the group numbered 2 as the float: {5000, 3, 2} is three pieces of 50.00
    // with status 2.
    const TInventoryResponse r = reply({Cash{4, {{5000, 3, 2}, {1000, 0, 0}, {50, 12, 4}, {0, 99, 1}, {25, 4, 1}}},
                                        Cash{2, {{20000, 2, 2}, {1000, 5, 1}, {0, 7, 3}, {50, 10, 2}}}});
    TInventoryEvaluation e;
    int result = -1;
    ASSERT_EQ(sco_EvaluateInventory(&r, e, result), InventoryVerdict::Evaluated);
    // 3 x 50.00 is 150, 12 x 0.50 is 6 and 4 x 0.25 is 1. The empty R10 stack and the 99 pieces of
    // face value 0 add nothing.
    EXPECT_DOUBLE_EQ(e.dispensableTotal, 150 + 6 + 1);
    // 2 x 200.00, 5 x 10.00 and 10 x 0.50 make 455, the amount the slip test below prints as its
    // opening float.
    EXPECT_DOUBLE_EQ(e.floatTotal, 400 + 50 + 5);
    ASSERT_EQ(e.indicators.size(), 3); // face values 0 and 0.25 have none
    EXPECT_EQ(e.indicators.at(0).name, QStringLiteral("lblWarnR50"));
    EXPECT_EQ(e.indicators.at(0).pieces, 3);
    EXPECT_EQ(e.indicators.at(0).status, 2);
    // The R10 stack holds no pieces yet still gets its indicator; a count of zero does not drop a
    // denomination.
    EXPECT_EQ(e.indicators.at(1).name, QStringLiteral("lblWarnR10"));
    EXPECT_EQ(e.indicators.at(2).name, QStringLiteral("lblWarn50c"));
    EXPECT_EQ(e.indicators.at(2).status, 4);
    // The lines come from the float group, in the order of the reply, and the face value 0 entry
    // is left out.
    EXPECT_EQ(e.printLines, (QStringList{QStringLiteral("200                   2      400.00"),
                                         QStringLiteral("10                    5       50.00"),
                                         QStringLiteral("0.5                  10        5.00")}));
}

TEST(DeviceFloat, NoReplyOrARefusedOneIsNoFloat)
{
    TInventoryEvaluation e;
    int result = 0;
    EXPECT_EQ(sco_EvaluateInventory(nullptr, e, result), InventoryVerdict::NoResponse);
    // The refused reply still lists five pieces of 10.00, so the verdict has to come from the
    // result code and not from missing stock.
    const TInventoryResponse refused = reply({Cash{2, {{1000, 5, 1}}}}, 21);
    EXPECT_EQ(sco_EvaluateInventory(&refused, e, result), InventoryVerdict::ResultNotZero);
    EXPECT_EQ(result, 21);
    EXPECT_EQ(gci_ResultText(result), QStringLiteral("Invalid session"));
    EXPECT_EQ(gci_ResultText(7), QStringLiteral("Unkown Error with FCC!"));
}

TEST_F(UnlockKeySlip, TheDeviceOpenFloatSlipListsItsLinesSortedAsText)
{
    // The trailing blanks are deliberate: the slip is expected to show 01/ThandiMokoena without
    // them.
    Glob().SessionCashierName = QStringLiteral("ThandiMokoena  ");
    gci().gci_SessionID = QStringLiteral("S-42");
    QString error;
    // The lines go in as 200, 10, 0.5 and come out as 0.5, 10, 200. The sort compares text, so by
    // the same rule a line starting with 50 would follow the one starting with 200.
    ASSERT_TRUE(sco_PrintInventorySlip(QStringLiteral("WQM020T"),
                                       {QStringLiteral("200                   2      400.00"),
                                        QStringLiteral("10                    5       50.00"),
                                        QStringLiteral("0.5                  10        5.00")},
                                       455, error))
        << error.toStdString();
    const QByteArray job = printedJob();
    expectGolden(QStringLiteral("device-open-float.bin"), job);
    const QStringList lines = sfgt_ReadEscPos(job).lines();
    const int header = int(lines.indexOf(QStringLiteral("Denomination        Qty      Amount")));
    ASSERT_GE(header, 0);
    // Starts two below the header, because one line stands between the column titles and the first
    // denomination.
    EXPECT_EQ(lines.mid(header + 2, 3), (QStringList{QStringLiteral("0.5                  10        5.00"),
                                                     QStringLiteral("10                    5       50.00"),
                                                     QStringLiteral("200                   2      400.00")}));
    EXPECT_TRUE(lines.contains(QStringLiteral("Till  : 01/ThandiMokoena")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Opening Float:           455.00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Session ID: S-42")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Demo Branch")));

    printer.refuse();
    EXPECT_FALSE(sco_PrintInventorySlip(QStringLiteral("WQM020T"), {}, 455, error));
    EXPECT_TRUE(error.startsWith(QLatin1String("[WQM020T.PrintInventoryslip] Error printing inventory slip. Reason: ")))
        << error.toStdString();
    // The recycler state is shared by the whole process, so it is reset here to keep session S-42
    // out of the tests that follow.
    gci() = TRecyclerState{};
}
