#pragma once
#include "vas/prepaid/flow/VasLedger.h"
#include "vas/prepaid/switch/VasClients.h"

#include <QString>
#include <functional>

namespace till {

// The prepaid PIN voucher events of the voucher client (savc_): the voucher list the sale
// screen shows, one GetVoucher per sale line, and the voucher slip, also as a re-print.

// What a voucher slip prints: the reply's fields at a sale, the stored line's at a re-print.
struct TVoucherSlip {
    QString Pin;
    double Amount = 0;
    QString Serial;
    QString Reference; // the switch's reference
    QString Date;
    QString HeaderLines[3], BodyLines[3], FooterLines[3];
};

// The GetVoucher reply fields, in the order they are read.
struct TVoucherReply {
    QString EventType;
    int ResultCode = 0;
    QString ExternalMerchant;
    int TransRef = 0;
    QString Reference;
    QString ProductName;
    QString Pin;
    double Amount = 0; // the amount charged (a reply naming another is not taken)
    QString Serial;
    int Ref = 0;
    QString Date;
    QString BarCode;
    bool Reprint = false;
    QString Text;
    QString HeaderLines[3], BodyLines[3], FooterLines[3];
    // Recon attributes of the reply.
    QString ReconTrxId, ReconBatchNumber, ReconTerminalId, ReconMerchantId;
    int ReconTransNumber = 0, ReconTransReference = 0;
    QString ReconSysReference, ReconTransDateTime, ReconBusinessDate, ReconTransType, ReconAccountNumber;
    double ReconAmount = 0;
    QString ReconAuthoriser, ReconProductName;
    int ErrorCode = 0, AeonErrorCode = 0;
    QString ErrorText, AeonErrorText;

    TVoucherSlip slip() const;
};

// The voucher unit's state beyond the client's: what the next GetVoucher sends and what the
// replies left. A reply without a field keeps the field's old value.
struct TSavcVoucherState {
    QString StockId;
    TVasRecon Recon; // terminal, date-time, business date, account, amount, authoriser, product name
    TVoucherReply Reply;
    // The last reply's fields alone (a field it lacked empty): what its slip and line hold.
    TVoucherReply Current;
};
TSavcVoucherState& savc_State();

// How one GetVoucher went.
enum class TVoucherOutcome {
    Sold, // result code 0: the slip was printed (or its failure warned about)
    Refused, // the switch answered with another code
    NotSent, // nothing left the till (not recorded, no link)
    NoAnswer, // sent, and no readable answer came: it is never sent again
};

// Sends a selling request and says what became of it (the sale flow's ledger, or the bare
// exchange when none is given).
using TVasSellExchange = std::function<TVasLedgerOutcome(const TVasRequest& request, TVasExchange& step)>;

// "VoucherList" with the client's Reference; the reply stays in client.LastReply. False with
// client.StatusText.
bool savc_VoucherList(TSysAeonVoucher& client = savc_Client());

// The GetVoucher request as it goes to the switch.
TVasRequest savc_VoucherRequestEvent(const TSysAeonVoucher& client, const TSavcVoucherState& state);

// GetVoucher: the request, its reply read into state.Reply, the slip on success. Nothing is
// retried. client.StatusText says how it went.
TVoucherOutcome savc_VoucherRequest(TSysAeonVoucher& client, TSavcVoucherState& state,
                                    const TVasSellExchange& exchange = {});

// Reads the reply fields into `reply` in their order; false with the conversion's reason
// when an error code is not a whole number (the fields after it keep their values).
bool savc_ReadVoucherReply(const TVasReply& reply, TVoucherReply& fields, int& lastEventCode, QString& reason);

// The voucher text split at every second "|", bars dropped, blank pieces skipped, at most
// three pieces kept.
void savc_SplitVoucherText(const QString& text, QString (&fields)[3]);

// The PIN as printed: its first 16 characters in groups of four.
QString savc_GroupedPin(const QString& pin);

// The voucher slip on the slip printer, with "RE-PRINT" under the first title when
// `reprint`. False with the reason in LastErrorText when the job did not print.
bool savc_PrintVoucher(const TVoucherSlip& voucher, bool reprint);
inline bool savc_ReprintVoucher(const TVoucherSlip& voucher) { return savc_PrintVoucher(voucher, true); }

// Texts.
inline const QString kSavcListSending = QStringLiteral("[savc_VoucherList] : Sending voucher list request");
inline const QString kSavcListError =
    QStringLiteral("An error occurred while requesting the voucher list: %1. Please check the server connection.");
inline const QString kSavcListFailedText = QStringLiteral("Voucher list request failed. Error: %1.");
inline const QString kSavcListFailedCode = QStringLiteral("Voucher list request failed with error code: %1.");
inline const QString kSavcListErrorLog = QStringLiteral("[savc_VoucherList] : Voucher list error response");
inline const QString kSavcListOk = QStringLiteral("Successfully retrieved the voucher list.");
inline const QString kSavcVoucherSending = QStringLiteral("[savc_VoucherRequest] : Sending voucher request");
inline const QString kSavcVoucherReceived = QStringLiteral("[savc_VoucherRequest] : Received voucher response");
inline const QString kSavcVoucherOk = QStringLiteral("Voucher Request Successful ");
// Nothing left the till: the request may be made again.
inline const QString kSavcVoucherError =
    QStringLiteral("An error occurred during the voucher request: %1. Please try again.");
// Sent, and no readable answer: it is never sent again, so no instruction to try again.
inline const QString kSavcVoucherNoAnswer =
    QStringLiteral("An error occurred during the voucher request: %1. It is not sent again.");

} // namespace till
