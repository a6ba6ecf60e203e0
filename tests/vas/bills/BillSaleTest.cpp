/*
 * Pays one traffic fine through the sale flow and checks the three ways its confirmation can end:
 * accepted, refused or unanswered. SetUp connects, authenticates and looks the fine up, in that
 * order, and the sale then confirms it on the same client. Each test queues the switch's answer to
 * Confirm before it runs the sale. It then compares the stored document, the ledger rows, the
 * dialogs and the slips.
 */
#include "vas/bills/BillPaymentSlips.h"
#include "vas/prepaid/SaleFlowTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// A Syntell traffic fine paid through the version-B sale: the bill client looked the fine up
// on its link before the sale; the screen's Call_Requests confirms it through the ledger and
// its slips print from the stored document.
class BillSale : public VasSaleTest {
protected:
    void SetUp() override
    {
        VasSaleTest::SetUp();
        if (HasFatalFailure())
            return;
        amounts = {150.0};
        bills.Host = QStringLiteral("127.0.0.1");
        bills.Port = fake.portText();
        bills.LogFile = Glob().SqlPath + QStringLiteral("sbill-sale.log");
        bills.BillProviderID = QStringLiteral("171");
        bills.BillProductID = QStringLiteral("P9");
        bills.BillProductName = QStringLiteral("Syntell - Traffic Fine");
        bills.BillLookupEventType = QStringLiteral("SyntellFinePayment");
        bills.ClearResponse();
        // Connecting, authenticating and looking up each need the step before, so a failure stops
        // the setup here and reports the client's status text.
        ASSERT_TRUE(bills.Connect()) << bills.StatusText;
        fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::ok("Authentication", "S-77"));
        ASSERT_TRUE(bills.AuthenticationRequest(QStringLiteral("VASSyntellFinePayment"))) << bills.StatusText;
        bills.noticeNo = QStringLiteral("X0/12345/678/901234");
        bills.amount = 150;
        fake.byEvent["SyntellFinePayment"] << FakeVasAnswer::line(FakeVasReply::make(
            "SyntellFinePayment", "0", "S-77",
            {{"TransRef", "TR-1"},
             {"Fine", "<AmountDue>150</AmountDue><LocalAuthorityName>Tshwane</LocalAuthorityName>"}}));
        ASSERT_TRUE(bills.SyntellFinePaymentRequest()) << bills.StatusText;
    }

    // Call_Requests sends the confirmation for a line and turns the client's outcome into one of
    // the flow's results: sold, refused or unanswered. PrintSlips runs later from the document and
    // the same client, so the client's fine data must last until then.
    TVasSaleFlow& makeBillFlow()
    {
        TVasSaleFlow& f = makeFlow(TVasVersion::B);
        f.hooks().Call_Requests = [this](TVasSaleFlow& flow, const QSqlRecord& line) {
            const TDocHeaderGroup& h = CurrentDocument().Header;
            bills.Reference = svas_SaleReference(flow.TempDocNo.right(6).toLongLong());
            bills.BillTillID = Glob().SessionTillNo;
            bills.CashTendered = h.Cash;
            bills.CardTendered = h.CreditCards;
            // The entry ties the ledger row to the sale line and its temporary document.
            TVasLedgerEntry entry;
            entry.LineRecID = line.value(QStringLiteral("RecID")).toLongLong();
            entry.TempDocNo = flow.TempDocNo;
            const bool confirmed = bills.SyntellFineConfirmRequest(entry);
            // LastOutcome is looked at before the returned flag, because false alone does not tell
            // a refusal from a missing answer.
            switch (bills.LastOutcome) {
            case TVasLedgerOutcome::Answered:
                break;
            case TVasLedgerOutcome::Unknown:
                return flow.LineUnanswered(line, TVasStep::Request, bills.StatusText, entry);
            default:
                return flow.LineRefused(line, TVasStep::Request, bills.StatusText);
            }
            if (!confirmed)
                return flow.LineRefused(line, TVasStep::Request, bills.StatusText, &entry);
            // Text4 of the sale line takes the transaction reference. LineSold receives the update
            // with the entry, so nothing is written at this point.
            SqlStatement update(QStringLiteral("UPDATE TempDetails SET Text4 = ? WHERE RecID = ?"),
                                {bills.TransRef, entry.LineRecID});
            return flow.LineSold(entry, update, bills.TransRef);
        };
        f.hooks().PrintSlips = [this](const PrintDocument& d) {
            if (!PrintSynTrafficPayment(d, bills))
                slipWarnings << Glob().LastErrorText;
        };
        return f;
    }

    TSysAeonBills bills;
    QStringList slipWarnings;
};

TEST_F(BillSale, AConfirmedFineIsStoredWithItsSlipsAndLeavesNoLedgerRow)
{
    fake.byEvent["Confirm"] << FakeVasAnswer::line(
        FakeVasReply::make("Confirm", "0", "S-77", {{"ResultDescription", "Paid"}}));
    TVasSaleFlow& f = makeBillFlow();
    ASSERT_TRUE(f.RunSale()) << dialogText();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    // A ledger row is needed only while a payment is open or in dispute; a stored sale leaves
    // none.
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_TRUE(slipWarnings.isEmpty()) << slipWarnings.join('\n');
    // The confirmation is the last request, since the earlier ones came from SetUp. Its notice
    // number and session are those of the lookup.
    const QByteArray confirm = fake.requests.last();
    EXPECT_TRUE(confirm.contains("<EventType>Confirm</EventType>"));
    EXPECT_TRUE(confirm.contains("<noticeNo>X0/12345/678/901234</noticeNo>"));
    EXPECT_TRUE(confirm.contains("<tenderType>Cash</tenderType> "));
    EXPECT_TRUE(confirm.contains("<SessionId>S-77</SessionId>"));
    EXPECT_EQ(bills.MerchantMessage, QStringLiteral("Paid"));
    const QString text = printedText();
    EXPECT_TRUE(text.contains(QStringLiteral("Document Number : ") + f.FinalDocNo)) << text;
    EXPECT_TRUE(text.contains(QStringLiteral("Authority....: Tshwane"))) << text;
    // The amount line has to appear exactly twice in the printed text, trailing blanks included.
    EXPECT_EQ(text.count(QStringLiteral("Amount Received: 150.00    ")), 2) << text;
}

TEST_F(BillSale, ARefusedConfirmationDeletesTheLineAndStoresNothing)
{
    fake.byEvent["Confirm"] << FakeVasAnswer::line(FakeVasReply::error("Confirm", "3", "Fine already paid", "7"));
    TVasSaleFlow& f = makeBillFlow();
    EXPECT_FALSE(f.RunSale());
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    const QList<TVasLedgerRow> rows = ledger();
    // ASSERT protects the indexing below. The refused payment stays on record, under the ledger's
    // name SyntellFineConfirm, while the event sent to the switch is Confirm.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Status, kVasLedgerRefused);
    EXPECT_EQ(rows[0].Event, QStringLiteral("SyntellFineConfirm"));
    EXPECT_TRUE(dialogText().contains(QStringLiteral("Transaction Error Code: Fine already paid"))) << dialogText();
    EXPECT_TRUE(slipWarnings.isEmpty());
}

TEST_F(BillSale, AnUnansweredConfirmationStaysOnRecordAndIsNeverSentAgain)
{
    // Shortened only now, after the lookup in SetUp has been answered, so it limits just the wait
    // for the confirmation that never comes.
    bills.Settings.readMs = 300;
    fake.byEvent["Confirm"] << FakeVasAnswer::silence();
    TVasSaleFlow& f = makeBillFlow();
    EXPECT_FALSE(f.RunSale());
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    const QList<TVasLedgerRow> rows = ledger();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Status, kVasLedgerUnknown);
    // The count is taken after the failed sale. If the second attempt sent anything, the fine
    // could be paid twice, so the number must not change.
    const qsizetype sent = fake.requests.size();
    EXPECT_FALSE(f.Confirm()) << "the screen confirms no new sale while it holds the row";
    EXPECT_EQ(fake.requests.size(), sent);
    EXPECT_TRUE(dialogText().contains(kVasUnknownHeld)) << dialogText();
}

} // namespace
