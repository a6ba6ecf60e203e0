/*
 * Builds the rule sets that tell one shared sale flow how to behave for each of four sale
 * versions. Each function starts from a default-constructed policy and overrides only the fields
 * it names, so whatever it leaves out takes the default member value declared with the type.
 * Changing such a default therefore changes every version that does not set the field here.
 * Nothing is shared between calls: each returns a fresh value that the caller may adjust further.
 */
#include "vas/prepaid/flow/VasSaleFlow.h"

namespace till {

// ---- the versions ----

TVasSalePolicy TVasSalePolicy::versionA()
{
    TVasSalePolicy p;
    p.Version = TVasVersion::A;
    p.UnitName = QStringLiteral("frmWQM071T");
    // Error codes are keyed by the step that failed. Two pairs share a code: both Init steps
    // report 071-007, and WriteHeader and WriteDetail both report 071-009, so the code alone does
    // not tell those steps apart.
    p.Codes = {
        {TVasStep::InitTxTp, QStringLiteral("071-007")},    {TVasStep::InitDebtor, QStringLiteral("071-007")},
        {TVasStep::TempDocNo, QStringLiteral("071-008")},   {TVasStep::WriteHeader, QStringLiteral("071-009")},
        {TVasStep::WriteDetail, QStringLiteral("071-009")}, {TVasStep::StockMissing, QStringLiteral("071-010")},
        {TVasStep::StockRead, QStringLiteral("071-011")},   {TVasStep::ProcessRead, QStringLiteral("071-012")},
        {TVasStep::Connect, QStringLiteral("071-013")},     {TVasStep::Authenticate, QStringLiteral("071-014")},
        {TVasStep::Request, QStringLiteral("071-015")},     {TVasStep::DocNo, QStringLiteral("071-017")},
        {TVasStep::DocNoBlank, QStringLiteral("071-018")},  {TVasStep::Complete, QStringLiteral("071-019")},
        {TVasStep::Renumber, QStringLiteral("071-020")},    {TVasStep::DocumentMissing, QStringLiteral("071-021")},
        {TVasStep::ReadHeader, QStringLiteral("071-022")},  {TVasStep::ReadDetails, QStringLiteral("071-023")},
        {TVasStep::ReadPayments, QStringLiteral("071-024")}};
    p.DrCr = QStringLiteral("C");
    p.CashupAtInit = true;
    p.AskTitle = QStringLiteral("Re-Charge Vouchers");
    p.AskText = QStringLiteral("Ready to Process Sale?");
    p.SuccessMessage = kVasVoucherSuccess;
    return p;
}

TVasSalePolicy TVasSalePolicy::versionB()
{
    TVasSalePolicy p;
    p.Version = TVasVersion::B;
    p.UnitName = QStringLiteral("frmWQM072T");
    // Only Renumber gets a code in this version; the assignment replaces the whole table, so no
    // other step has an entry.
    p.Codes = {{TVasStep::Renumber, QStringLiteral("999-99")}};
    p.DrCr = QStringLiteral("D");
    p.AccountFromUser = false;
    p.CostRuleAnyCase = false;
    p.RebatesToFive = false;
    p.ClearLineFirst = false;
    p.SplitVat = false;
    p.GuidReference = false;
    p.DecorateDocNo = false;
    p.VerifyPayments = true;
    p.WritesBillRow = true;
    p.ReadsAccountName = true;
    p.PoleAtTender = true;
    p.PoleTimers = true;
    p.SuccessMessage = kVasPaymentProcessed;
    p.PrintsTaxInvoice = false; // the SAPO payment adds it
    return p;
}

TVasSalePolicy TVasSalePolicy::versionC()
{
    TVasSalePolicy p;
    p.Version = TVasVersion::C;
    p.UnitName = QStringLiteral("frmWQM073T");
    // Codes is not assigned in this version, so its table stays as the type's default leaves it.
    p.DrCr = QStringLiteral("C");
    p.RebatesToFive = false;
    p.StockTypeMOrX = true;
    p.LinkCodeMatches = true;
    p.ClearLineFirst = false;
    p.VerifyPayments = true;
    p.PoleAtTender = true;
    p.PoleAlwaysCalled = true;
    p.PoleSecondLine = QString();
    p.PoleChangeLabel = QStringLiteral(" Change   : ");
    p.Logs = true;
    return p;
}

TVasSalePolicy TVasSalePolicy::versionD()
{
    TVasSalePolicy p;
    p.Version = TVasVersion::D;
    p.UnitName = QStringLiteral("frmWQM075T");
    p.Codes = {{TVasStep::Renumber, QStringLiteral("999-99")}};
    p.DrCr = QStringLiteral("D");
    p.AccountFromUser = false;
    p.CostRuleAnyCase = false;
    p.LinkCodeMatches = true;
    p.ClearLineFirst = false;
    p.GuidReference = false;
    p.DecorateDocNo = false;
    p.VerifyPayments = true;
    p.WritesBillRow = true;
    p.PoleAtTender = true;
    p.PoleTimers = true;
    return p;
}

} // namespace till
