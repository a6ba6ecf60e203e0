/*
 * Opens the loyalty screens for the sales and tender code and hands back their answers. Payload
 * kinds meet in one helper, which sets up the screen, runs it and reads status and message from
 * it. Redeems and row-bound reversals add a callback that puts their own database rows into the
 * batch of the confirmed outcome. The payload works on the shared InfinityState, which must be
 * filled before the screen runs; only the reversal fills it here.
 */
#include "wallets/loyalty/screens/LoyaltyScreens.h"

#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "tender/TenderPayments.h"
#include "wallets/loyalty/Cashback.h"
#include "wallets/loyalty/MemberAuthentication.h"
#include "wallets/loyalty/SysInfinity.h"
#include "wallets/loyalty/screens/LoyaltyKept.h"
#include "wallets/loyalty/screens/WQM003TE.h"
#include "wallets/loyalty/screens/WQM086T.h"

namespace till {

bool sls_AuthenticateMember()
{
    // Requests whose fate the till does not know stay in sight until a supervisor settles them.
    sls_ShowKeptForSupport();
    {
        // The inner block destroys the screen before the sale is read below.
        TfrmWQM086T screen;
        ui::execModal(screen);
    }
    // Judged by the sale and not by how the screen was closed: leaving the screen with an earlier
    // card still on the sale also gives true.
    return !CurrentDocument().Loyalty.CardholderNumber().trimmed().isEmpty();
}

TLoyaltyCardAnswer sls_AuthenticateCard(const TLoyaltyCardRequest& request) { return sma_AuthenticateCard(request); }

// The empty callback and blank key mean no extra rows and no earlier confirmation to look for.
TPayloadAnswer sls_RunPayload(const QString& xType) { return sls_RunPayload(xType, {}); }

namespace {
// `redeem`: a redeem of the cashback screens, which checked the link and leave the number to it.
TPayloadAnswer runPayloadScreen(const QString& xType, const std::function<bool(SqlBatch&)>& withOutcome,
                                const QString& confirmedKey, bool redeem)
{
    TfrmWQM003TE screen;
    screen.xType = xType;
    screen.xWithOutcome = withOutcome;
    screen.xConfirmedKey = confirmedKey;
    screen.xDrawDocNo = redeem;
    screen.xLinkChecked = redeem;
    ui::execModal(screen);
    // The answer is copied out of the screen's fields before the screen goes out of scope.
    return {screen.xStatusCode, screen.xErrorMsg};
}
} // namespace

TPayloadAnswer sls_RunPayload(const QString& xType, const std::function<bool(SqlBatch&)>& withOutcome,
                              const QString& confirmedKey)
{
    return runPayloadScreen(xType, withOutcome, confirmedKey, false);
}

TPayloadAnswer sls_RunRedeem(const QString& cardNo, const QString& cardholderName, double amount)
{
    // The callback holds its own copies of card, name and amount, since it runs later, inside the
    // payload. Its result is that of adding the payment row.
    return runPayloadScreen(
        QStringLiteral("R"),
        [cardNo, cardholderName, amount](SqlBatch& batch) {
            return slc_AddRedeemPayment(batch, cardNo, cardholderName, amount);
        },
        QString(), true);
}

TPayloadAnswer sls_ReverseRedemption(const TRedeemReversalRequest& request)
{
    // Cleared first, so that no amount or reply of an earlier request remains in fields the
    // reversal does not fill, such as LoadAmount.
    si_ResetState();
    TInfinityState& s = InfinityState();
    s.BaseURL = request.BaseURL;
    s.XUsername = request.XUsername;
    s.XPassword = request.XPassword;
    s.XPlatformType = request.XPlatformType;
    s.CO = request.CO;
    s.Branch = request.Branch;
    s.TxTp = request.TxTp;
    s.DocNo = request.DocNo;
    s.CardNo = request.CardNo;
    s.DeviceId = request.DeviceId;
    s.OperatorName = request.OperatorName;
    s.Amount = request.Amount;
    s.RedeemAmount = request.RedeemAmount;
    // Without a positive RecID there is no payment row to delete and no key to recognise an
    // earlier confirmation by. With RecID 57, the delete of row 57 joins the confirmed outcome,
    // and the key is made from 57.
    if (request.RecID <= 0)
        return sls_RunPayload(QStringLiteral("RR"));
    const int recId = request.RecID;
    return sls_RunPayload(
        QStringLiteral("RR"),
        [recId](SqlBatch& batch) {
            tender_AddRedeemRowDelete(batch, recId);
            return true;
        },
        tender_RedeemRowKey(recId));
}

} // namespace till
