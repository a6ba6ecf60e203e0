/*
 * Holds the program's one open document and returns its parts to their starting state. Every
 * function reaches the record through CurrentDocument(), so a clear is seen at once by all who
 * hold a reference to it. The header and detail clears replace the whole group and copy back a
 * fixed list of fields; the other groups start afresh, loyalty then reloading its parameters.
 */
#include "documents/CurrentDocument.h"

#include "core/SupervisorAuth.h"
#include "core/SysParams.h"

namespace till {

TCurrentDocument& CurrentDocument()
{
    // Built on the first call and kept until the program ends, so references to it stay valid
    // between calls.
    static TCurrentDocument document;
    return document;
}

void st_Clear_Header()
{
    TCurrentDocument& doc = CurrentDocument();
    // This must be a copy, not a reference, or the reset below would blank the values to be
    // restored. A field added to the group is cleared unless it is also restored here. With
    // ItemCount 3 and LineNo 40, the clear leaves ItemCount 3 and LineNo 0.
    const TDocHeaderGroup kept = doc.Header;
    TDocHeaderGroup& h = doc.Header;
    h = TDocHeaderGroup{};

    // Set by the starting screens, the debtor readers or the totals, which set what they need.
    h.TempDocNo = kept.TempDocNo;
    h.SuperMode = kept.SuperMode;
    h.CellPhone = kept.CellPhone;
    h.EMail = kept.EMail;
    h.SAPDocNo = kept.SAPDocNo;
    h.DispatchBranch = kept.DispatchBranch;
    h.OnlineAccount = kept.OnlineAccount;
    h.AllowPromo = kept.AllowPromo;
    h.DeptPrice = kept.DeptPrice;
    h.ItemPrice = kept.ItemPrice;
    h.SellPlus = kept.SellPlus;
    h.SellMinus = kept.SellMinus;
    h.LoyaltyPnts = kept.LoyaltyPnts;
    h.DropSafe = kept.DropSafe;
    h.Transport = kept.Transport;
    h.TovikDiscExcl = kept.TovikDiscExcl;
    h.TovikDiscIncl = kept.TovikDiscIncl;
    h.TovikDiscVAT = kept.TovikDiscVAT;
    h.ItemCount = kept.ItemCount;

    h.Dispatch = QStringLiteral("N");
    h.UnAllocated = QStringLiteral("N");
    h.ExportDoc = QStringLiteral("N");
    h.VIPMember = QStringLiteral("N");
    h.Status = QStringLiteral("0");
    // The credit-limit check stays off until the debtor reader loads the debtor's own rule.
    h.LimitChk = QStringLiteral("I");

    // The contract lists stand beside the header group, not in it, so the reset above does not
    // reach them.
    doc.PriceContracts.clear();
    doc.CostContracts.clear();
}

void st_Clear_Detail()
{
    TDocLineGroup& line = CurrentDocument().Line;
    const TDocLineGroup kept = line;
    line = TDocLineGroup{};

    // The stock loader and the price selection set these for every new line.
    line.LineId = kept.LineId;
    line.QtyDecimal = kept.QtyDecimal;
    line.CostDecimal = kept.CostDecimal;
    line.SellDecimal = kept.SellDecimal;
    line.Singles = kept.Singles;
    line.DispatchBox = kept.DispatchBox;
    line.BasePrice = kept.BasePrice;

    // Set after the reset because a fresh group has Units 0 and empty texts.
    line.Units = 1;
    line.Promotion = QStringLiteral("N");
    line.PriceChange = QStringLiteral("N");
    line.FabricItem = QStringLiteral("N");
    line.NoProfitMisc = QStringLiteral("N");
    line.SapDocNo = kClearedSapDocNo;
    line.DelMthd = kClearedDelMthd;
}

void st_Clear_Payment() { CurrentDocument().Payment = TDocPaymentGroup{}; }

void st_Clear_BluPayment() { CurrentDocument().BluPayment = TDocBluPaymentGroup{}; }

void st_Clear_Loyalty()
{
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    loyalty = TDocLoyaltyGroup{};
    const QString sys = QStringLiteral("SYS");
    // The parameters are read anew at each clear, so a changed setting takes effect from the next
    // one.
    loyalty.LoyaltySys211 = sfg_GetTillParam(sys, 211);
    loyalty.LoyaltySys212 = sfg_GetTillParam(sys, 212);
    loyalty.LoyaltySys213 = sfg_GetTillParam(sys, 213);
    loyalty.LoyaltySys214 = sfg_GetTillParam(sys, 214);
    loyalty.LoyaltyPartnerNo = sfg_GetTillParam(sys, 215);
}

void st_InstallSupervisorRecorder()
{
    // The document is fetched when a code arrives, not when the recorder is installed. Neither
    // clear keeps Supervisor, so a code recorded before st_Clear_Header or st_Clear_Detail is lost
    // from that group.
    ssv_SetSupervisorRecorder([](const QString& userCode) {
        TCurrentDocument& doc = CurrentDocument();
        doc.Header.Supervisor = userCode;
        doc.Line.Supervisor = userCode;
    });
}

} // namespace till
