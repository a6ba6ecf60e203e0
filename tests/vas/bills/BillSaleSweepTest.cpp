// The fault sweep over a bill payment (a traffic fine confirmed through the version-B sale):
// each batch the sale commits failed at its COMMIT, after it landed and before; judged as every
// value-added-service sale is.
#include "vas/bills/BillPaymentSlips.h"
#include "vas/prepaid/VasSaleSweep.h"

using namespace till;
using namespace till::test;

namespace {

// Brings the bill client to the point where a fine has been looked up and only its confirmation is
// left, then lets the base class run the sale under its commit faults. The lookup in SetUp and the
// confirmation in the sale use the same client object and session.
class BillSaleSweep : public VasSaleSweepTest {
protected:
    void SetUp() override
    {
        VasSaleSweepTest::SetUp();
        if (HasFatalFailure())
            return;
        // The sale's amount has to agree with the fine: 150 is also the client's amount, the
        // AmountDue of the lookup and the cash named in the test.
        amounts = {150.0};
        bills.Host = QStringLiteral("127.0.0.1");
        bills.Port = fake.portText();
        bills.LogFile = Glob().SqlPath + QStringLiteral("sbill-sale.log");
        bills.BillProviderID = QStringLiteral("171");
        bills.BillProductID = QStringLiteral("P9");
        bills.BillProductName = QStringLiteral("Syntell - Traffic Fine");
        bills.BillLookupEventType = QStringLiteral("SyntellFinePayment");
        bills.ClearResponse();
        ASSERT_TRUE(bills.Connect()) << bills.StatusText;
        // The answer is queued before the request, because the call below returns only with the
        // outcome.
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

    // Adds the bill's own steps to a version-B flow. The hooks capture the fixture, so the flow
    // must not run after it is gone.
    TVasSaleFlow& makeBillFlow()
    {
        TVasSaleFlow& f = makeFlow(TVasVersion::B);
        f.hooks().Call_Requests = [this](TVasSaleFlow& flow, const QSqlRecord& line) {
            const TDocHeaderGroup& h = CurrentDocument().Header;
            // The reference comes from the last six characters of the temporary document number,
            // for example 000123 gives 123. Text that is not a number would give 0.
            bills.Reference = svas_SaleReference(flow.TempDocNo.right(6).toLongLong());
            bills.BillTillID = Glob().SessionTillNo;
            bills.CashTendered = h.Cash;
            bills.CardTendered = h.CreditCards;
            TVasLedgerEntry entry;
            entry.LineRecID = line.value(QStringLiteral("RecID")).toLongLong();
            entry.TempDocNo = flow.TempDocNo;
            const bool confirmed = bills.SyntellFineConfirmRequest(entry);
            // Unknown means the payment may have gone through, so the line is kept as unanswered
            // together with its ledger entry. The default branch refuses the line without handing
            // over an entry.
            switch (bills.LastOutcome) {
            case TVasLedgerOutcome::Answered:
                break;
            case TVasLedgerOutcome::Unknown:
                return flow.LineUnanswered(line, TVasStep::Request, bills.StatusText, entry);
            default:
                return flow.LineRefused(line, TVasStep::Request, bills.StatusText);
            }
            // The switch did answer but did not confirm, so the entry goes along with the refusal.
            if (!confirmed)
                return flow.LineRefused(line, TVasStep::Request, bills.StatusText, &entry);
            // The statement is only prepared here and handed to LineSold together with the entry.
            SqlStatement update(QStringLiteral("UPDATE TempDetails SET Text4 = ? WHERE RecID = ?"),
                                {bills.TransRef, entry.LineRecID});
            return flow.LineSold(entry, update, bills.TransRef);
        };
        f.hooks().PrintSlips = [this](const PrintDocument& d) {
            // A slip that fails to print is noted and does not turn the sale into a failure.
            if (!PrintSynTrafficPayment(d, bills))
                slipWarnings << Glob().LastErrorText;
        };
        return f;
    }

    TSysAeonBills bills;
    QStringList slipWarnings;
};

TEST_P(BillSaleSweep, TheFineIsPaidOnceAndStoredOrKeptListed)
{
    sweepSale(
        [this]() -> TVasSaleFlow& {
            // Queued inside the factory, so each flow the sweep asks for has a confirmation
            // waiting for it.
            fake.byEvent["Confirm"] << FakeVasAnswer::line(
                FakeVasReply::make("Confirm", "0", "S-77", {{"ResultDescription", "Paid"}}));
            return makeBillFlow();
        },
        QStringLiteral("Cash 150.00"));
}

// The same sweep runs once for each of the two ways of making a commit fail.
INSTANTIATE_TEST_SUITE_P(Means, BillSaleSweep, ::testing::Values(CommitSweep::Means::Seam, CommitSweep::Means::Real),
                         sweepMeansName);

} // namespace
