/*
 * Runs one card payment request for the tender: the request is copied into a fresh client, the
 * call is made and its outcome is copied into a plain reply. The client ends with the method, so
 * the reply has to carry whatever the caller needs, the log included.
 */
#include "wallets/suiteapi/SuiteCardPayments.h"

#include "wallets/suiteapi/SysBrevantAPI.h"

#include <limits>

namespace till {

TS2SCardPaymentReply TSuiteCardPayments::RequestS2SCardPayment(const TS2SCardPaymentRequest& rq)
{
    TSysBrevantAPI api;
    api.LogOnCallingThread = true;
    api.AppIDSecret = true;
    api.AppID = rq.AppID;
    api.CO = rq.CO;
    api.Branch = rq.Branch;
    api.TillNo = rq.TillNo;
    api.TxTp = rq.TxTp;
    api.ShopCodeHeader = rq.ShopCodeHeader;
    api.ShopCodeParam = rq.ShopCodeParam;
    api.Platform = rq.Platform;
    api.Queue = rq.Queue;
    api.TerminalID = rq.TerminalID;
    api.Timeout = rq.Timeout;
    api.DeviceTimeout = rq.DeviceTimeout;
    TS2SCardPaymentReply r;
    // The client takes 32-bit cents: 2147483647 still passes, 2147483648 would not fit the cast
    // below. A refused amount returns before the request is made.
    if (rq.AmountCents < 0 || rq.AmountCents > std::numeric_limits<qint32>::max()) {
        r.LastErrorMessage = QStringLiteral("The card amount is out of range.");
        return r;
    }
    api.AmountCents = qint32(rq.AmountCents);
    api.DocNo = rq.DocNo;
    api.Reference = rq.Reference;
    api.CardPrintSlip = rq.CardPrintSlip;
    api.ShowTips = rq.ShowTips;
    api.Module = rq.Module;
    api.UserCode = rq.UserCode;
    api.AppName = rq.AppName;
    api.Version = rq.Version;
    api.DeviceId = rq.DeviceId;

    r.Requested = api.RequestS2SCardPayment();
    r.Status = api.Status();
    r.StatusReason = api.StatusReason();
    r.ResponseCode = api.ResponseCode();
    r.ResponseMessage = api.ResponseMessage();
    // Taken from the client after the call, not from rq, so values the call changed reach the
    // caller.
    r.Amount = api.Amount;
    r.Platform = api.Platform;
    r.RequestID = api.RequestID();
    r.TerminalID = api.TerminalID;
    r.Reference = api.Reference;
    r.TxnID = api.TxnID;
    r.LastResponse = api.LastResponse();
    r.LastErrorMessage = api.LastErrorMessage();
    r.LogMessages = api.LogMessages();
    return r;
}

void wallets_InstallSuiteApi()
{
    // Static because the tender is given its address, which must outlive this function.
    static TSuiteCardPayments provider;
    tender_SetS2SCardPayments(&provider);
}

} // namespace till
