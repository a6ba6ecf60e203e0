#pragma once
#include "vas/prepaid/switch/VasBills.h"
#include "vas/prepaid/switch/ElectricityResponse.h"
#include "vas/prepaid/switch/VasSwitchClient.h"

namespace till {

class TSysAeonDirectTopup;
class TSysAeonChat4Change;

// The six switch clients. Each holds its unit's module state; the screens fill the settings
// (LoadSettings) when they open, then Connect, authenticate, send their events through
// Exchange and Disconnect. None shows a dialog: false leaves StatusText (LastErrorText for
// the top-up and Chat 4 Change clients) for the screen.

// Prepaid PIN vouchers and their re-prints.
class TSysAeonVoucher : public TVasSwitchClient {
public:
    TSysAeonVoucher();
    bool Connect();
    bool Disconnect();
    bool AuthenticationRequest();
    // The wait before closing; tests replace it.
    std::function<void(int ms)> Pause;
    int LastEventCode = 0; // for the integer test of GetVoucher
};

// The bill-payment product list.
class TSysAeonSwitch : public TVasSwitchClient {
public:
    TSysAeonSwitch();
    bool Connect();
    bool Disconnect();
    bool AuthenticationRequest(const QString& transType);
    // The bill-payment product list; the reply stays in LastReply. A refused or failed
    // request releases the link.
    bool ProductList(const QString& eventType);
    void saes_Log(const QString& text) { Log(text); }
};

// The log lines of a list request (the product list, the supplier list), step by step.
struct TVasListTexts {
    QString initiating, sending, received, parsed;
    QString failed, failedCode; // "%1": the reply's ErrorText; its event code when it has none
    QString ok;
};

// The log lines of a selling request (a top-up, a voucher), step by step.
struct TVasSaleTexts {
    QString sending, received, parsed;
    TVasDirection receivedDirection = TVasDirection::Sent;
};

// Pinless airtime and data bundles ("sadt") and Chat 4 Change vouchers ("sacc"): the same
// routines with their own prefix and log.
class TSysAeonMarkedClient : public TVasSwitchClient {
public:
    explicit TSysAeonMarkedClient(const QString& prefix);
    bool Connect();
    bool Disconnect();
    bool AuthenticationRequest(const QString& transType);
    // Releases the link when any flag is "Y" (any case): the link is the client and its
    // stream handler in one, so none of them outlives another.
    void FreeObjects(const QString& client, const QString& tlsHandler, const QString& plainHandler);
    // Reads one reply field: emptied and logged when the reply lacks the node.
    void GetNodeText(const TVasReply& reply, const QString& xpath, QString& out);
    QString SwitchReference; // //response/data/Reference of the authentication reply

protected:
    // The error-level line of a failed connect or send, by its kind.
    void LogLinkFailure(const TVasExchange& step);
    // A list request of `eventType` with the Reference: its whole reply stays in LastReply (a
    // list comes as one long line, so the list bound applies). `linkFailed` logs an exchange
    // that got no reply; the link is then released, as it is on a refusal.
    bool RunListRequest(const QString& eventType, const TVasListTexts& texts,
                        const std::function<void(const TVasExchange&)>& linkFailed);
    // A selling request with its Recon, which moves money: the reply's Amount and Recon amount
    // must be the charge. It goes through `send` when given (the sale's ledger), else the link.
    // True with `x` a reply that parsed; `linkFailed` logs an exchange that got no reply, the
    // link then released.
    bool RunSaleRequest(TVasRequest& request, const TVasRecon& recon, const TVasSaleTexts& texts,
                        const std::function<TVasExchange(const TVasRequest&)>& send,
                        const std::function<void(const TVasExchange&)>& linkFailed, TVasExchange& x);
};

} // namespace till

// TSysAeonDirectTopup and TSysAeonChat4Change, with their messages.
#include "vas/prepaid/switch/VasTopupClients.h"

namespace till {

// Prepaid electricity: TLS on every port; no authentication event (ConfirmMeter carries the
// credentials).
class TSysAeonElectricity : public TVasSwitchClient {
public:
    TSysAeonElectricity();
    bool Connect();
    bool Disconnect();
    bool TlsByPort(int) const override { return true; }

    // The messages (ElectricityClient.cpp). `send` carries a selling request through the
    // caller's ledger; without one the request goes straight to the link.
    using Sender = std::function<TVasExchange(const TVasRequest&)>;
    TSaelResponse Response; // sael_Response
    QString VoucherReply; // the formatted reply of the last GetVoucher that succeeded
    QString ReceiptUtility; // the utility the screen showed when the payment was confirmed
    QString ConfirmedReference; // the Reference the last ConfirmMeter carried
    TSaelFailure LastFailure = TSaelFailure::None;
    void ClearResponse();
    // Names the log ("SQL/SAElectricity-<yyyymmdd><seconds>.log") and starts it afresh.
    void StartLog();
    bool MeterConfirmationRequest();
    bool GetVoucher(const Sender& send = {});
    bool SaleConfirmationRequest(const Sender& send = {});
    TVasRequest MeterConfirmationEvent() const;
    TVasRequest GetVoucherEvent() const;
    TVasRequest SaleConfirmationEvent() const;
};

// The program's one client of each unit.
TSysAeonVoucher& savc_Client();
TSysAeonBills& sbill_Client();
TSysAeonSwitch& saes_Client();
TSysAeonDirectTopup& sadt_Client();
TSysAeonChat4Change& sacc_Client();
TSysAeonElectricity& sael_Client();

} // namespace till
