#pragma once
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "core/DataUTIL.h"
#include "tender/TenderDispatch.h"
#include "tender/TenderPayments.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace till::test {

// Stands in for the card payment driver and the offline capture: answers from a script and
// records every call. An approved driver payment writes its "CR" row as the driver does.
class RecordingCardScreens : public TTenderCardScreens {
public:
    struct Call {
        QString screen; // "card" or "offline"
        QString txTp;
        double amount = 0;
        double cashback = 0;
    };
    QList<Call> calls;
    QList<TCardPaymentAnswer> cardAnswers; // next answers of the driver
    QList<TCardPaymentAnswer> offlineAnswers; // next answers of the offline capture
    QString failureText; // LastErrorText the driver leaves on a failure
    bool writeRows = true; // the driver writes its row before "OK"
    QString cardName = QStringLiteral("VISA");

    TCardPaymentAnswer ProcessCardPayment(const QString& xTxTp, double xAmount, double xCashback) override
    {
        calls.push_back({QStringLiteral("card"), xTxTp, xAmount, xCashback});
        TCardPaymentAnswer a =
            cardAnswers.isEmpty() ? TCardPaymentAnswer{QStringLiteral("CANCEL"), 0, 0} : cardAnswers.takeFirst();
        if (a.xReturn == QLatin1String("OK") && writeRows) {
            st_Clear_Payment();
            TDocPaymentGroup& p = CurrentDocument().Payment;
            p.PayCode = QStringLiteral("CR");
            p.LineNo = 1;
            p.Status = QStringLiteral("0");
            p.Amount = a.xAmount;
            p.VouchAmount = a.xCashback;
            p.CCYAmount = a.xAmount;
            p.CCYChange = a.xCashback;
            p.CardNo = QStringLiteral("************4242");
            p.CardName = cardName;
            p.AuthCode = QStringLiteral("A%1").arg(calls.size());
            st_Write_Payment();
        } else if (a.xReturn != QLatin1String("OK")) {
            Glob().LastErrorText = failureText;
        }
        return a;
    }
    TCardPaymentAnswer ProcessOfflinePED(double xCreditCards, double xCashback) override
    {
        calls.push_back({QStringLiteral("offline"), QString(), xCreditCards, xCashback});
        return offlineAnswers.isEmpty() ? TCardPaymentAnswer{QStringLiteral("CANCEL"), 0, 0}
                                        : offlineAnswers.takeFirst();
    }
};

// Stands in for the wallet dialog, the redemption dialog, save your change and the loyalty
// payload screen.
class RecordingLoyaltyScreens : public TTenderLoyaltyScreens {
public:
    struct Call {
        QString screen; // "wallet", "redeem", "savechange", "reverse"
        double a = 0, b = 0, c = 0;
        QString text1{}, text2{};
    };
    QList<Call> calls;
    QList<TWalletAnswer> walletAnswers;
    QList<TRedeemAnswer> redeemAnswers;
    QList<TSaveChangeAnswer> saveAnswers;
    QList<TPayloadAnswer> reverseAnswers;
    QList<TRedeemReversalRequest> reversals;
    bool writeWalletRows = true;
    // Runs inside the redemption dialog (a test writes the redemption rows there).
    std::function<void()> duringRedeem;

    TWalletAnswer OpenWalletPayment(const QString& xTxTp, const QString& xWalletType, double xAmount) override
    {
        calls.push_back({QStringLiteral("wallet"), xAmount, 0, 0, xTxTp, xWalletType});
        TWalletAnswer a =
            walletAnswers.isEmpty() ? TWalletAnswer{QStringLiteral("CANCEL"), 0} : walletAnswers.takeFirst();
        if (a.xReturn == QLatin1String("OK") && writeWalletRows) {
            st_Clear_Payment();
            TDocPaymentGroup& p = CurrentDocument().Payment;
            p.PayCode = QStringLiteral("WL");
            p.LineNo = 1;
            p.Amount = a.xAmount;
            p.CardType = QStringLiteral("Shop2Shop");
            st_Write_Payment();
        }
        return a;
    }
    TRedeemAnswer RedeemVouchers(double xTotalDue, double xAmount, double xTendered) override
    {
        calls.push_back({QStringLiteral("redeem"), xTotalDue, xAmount, xTendered});
        if (duringRedeem)
            duringRedeem();
        return redeemAnswers.isEmpty() ? TRedeemAnswer{} : redeemAnswers.takeFirst();
    }
    TSaveChangeAnswer SaveYourChange(double xChange, double xThreshold) override
    {
        calls.push_back({QStringLiteral("savechange"), xChange, xThreshold});
        return saveAnswers.isEmpty() ? TSaveChangeAnswer{0, true} : saveAnswers.takeFirst();
    }
    TPayloadAnswer ReverseRedemption(const TRedeemReversalRequest& request) override
    {
        calls.push_back({QStringLiteral("reverse"), request.RedeemAmount, request.Amount, 0, request.CardNo});
        reversals << request;
        const TPayloadAnswer answer = reverseAnswers.isEmpty() ? TPayloadAnswer{QStringLiteral("SUCCESS"), QString()}
                                                               : reverseAnswers.takeFirst();
        // A confirmed reversal takes its row with it, as the real screens do.
        if (request.RecID > 0 && answer.xStatusCode.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0) {
            SqlBatch batch;
            tender_AddRedeemRowDelete(batch, request.RecID);
            tData().til_ExecSQL(batch, true);
        }
        return answer;
    }
    // The card authentication of a recalled or imported document; without a scripted answer
    // the platform gives no reply.
    QList<TLoyaltyCardRequest> cardRequests;
    QList<TLoyaltyCardAnswer> cardAnswers;
    TLoyaltyCardAnswer AuthenticateCard(const TLoyaltyCardRequest& request) override
    {
        calls.push_back({QStringLiteral("authcard"), 0, 0, 0, request.CardNo, QString()});
        cardRequests << request;
        if (!cardAnswers.isEmpty())
            return cardAnswers.takeFirst();
        TLoyaltyCardAnswer none;
        none.authenticated = true;
        none.ErrorMessage = QStringLiteral("Cannot Authenticate Card. Unable to Connect To Zuridude Rewards Platform!");
        return none;
    }
    int count(const QString& screen) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.screen == screen;
        return n;
    }
};

} // namespace till::test
