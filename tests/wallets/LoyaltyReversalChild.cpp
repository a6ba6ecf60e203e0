// A till reversing one cashback redemption of its open sale, for the test that kills it
// between the platform's answer and the commit that removes the row: connects to the database
// named on the command line, sends the reversal through the payload unit to the platform at
// the given address, says "replied" once the answer is in (before anything of it is
// committed) and then waits, on its standard input, to be killed. With "redeem", "save" or
// "topup" in place of the row it redeems (its row written, the sale's number drawn with its
// record), saves the change or tops up the card's wallet, says "taken" and waits; a parent may
// kill it before that.
#include "ChildTill.h"
#include "core/Connectivity.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "tender/TenderPayments.h"
#include "wallets/loyalty/Cashback.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/loyalty/SysInfinity.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace till;

namespace {

void setParam(const QString& code, int number, const QString& value)
{
    Glob().TillParamList.push_back(TParameter{code, number, QString(), value});
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // engine database server port user sqlfolder platform authority password recid amount
    if (a.size() != 12) {
        QTextStream(stderr)
            << "usage: engine database server port user sqlfolder platform authority password recid amount\n";
        return 2;
    }
    TillDbSettings s;
    s.Engine = a.at(1);
    s.Database = a.at(2);
    s.Server = a.at(3);
    s.Port = a.at(4);
    s.UserName = a.at(5);
    SysGlobals& g = Glob();
    g.SqlPath = a.at(6) + QLatin1Char('/');
    test::childCashier();
    g.LoyaltyUse = QStringLiteral("Y");
    g.CardAuthorityFile = a.at(8);
    setParam(QStringLiteral("CO"), 93, QStringLiteral("Y"));
    sfg_SetLinkStateSource([] { return NetLinkState::Online; });
    TtData data(QStringLiteral("reversalchild"));
    if (!test::childConnect(data, s))
        return 3;

    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = QStringLiteral("POSCSH");
    h.TempDocNo = h.DocNo = QStringLiteral("T0001");
    h.TillNo = g.SessionTillNo;
    si_ResetState();
    TInfinityState& st = InfinityState();
    st.BaseURL = a.at(7);
    st.XUsername = QStringLiteral("till-user");
    st.XPassword = a.at(9);
    st.XPlatformType = QStringLiteral("POS");
    st.CO = g.SessionCO;
    st.Branch = g.SessionBranch;
    st.TxTp = h.TxTp;
    st.DocNo = h.TempDocNo;
    st.CardNo = QStringLiteral("7601234567");
    st.DeviceId = g.SessionTillNo;
    st.OperatorName = g.SessionCashierName;
    st.Amount = 100;
    st.RedeemAmount = a.at(11).toDouble();

    // "redeem" or "save": the sale's redeem (its row with it) or its save-your-change load, then
    // the till waits at the tender, its sale never stored, to be killed.
    if (a.at(10) == QLatin1String("redeem") || a.at(10) == QLatin1String("save") ||
        a.at(10) == QLatin1String("topup")) {
        const bool redeem = a.at(10) == QLatin1String("redeem");
        const bool topUp = a.at(10) == QLatin1String("topup");
        const double amount = a.at(11).toDouble();
        TLoyaltyPayload payload(redeem ? QStringLiteral("R") : topUp ? QStringLiteral("LF") : QStringLiteral("S"));
        if (redeem) {
            // As REDEEM NOW runs it on a sale whose number is not drawn yet.
            payload.drawDocNo = true;
            payload.linkChecked = true;
            payload.withOutcome = [amount](SqlBatch& batch) {
                return slc_AddRedeemPayment(batch, QStringLiteral("7601234567"), QStringLiteral("Thandi Mokoena"),
                                            amount);
            };
        } else if (topUp) {
            // As the top-up screen sends it: its document's number, its rows with the outcome.
            h.TxTp = st.TxTp = QStringLiteral("POSWLD");
            st.LoadAmount = amount;
            payload.confirmedKey = st.DocNo;
            payload.withOutcome = [](SqlBatch&) { return true; };
        } else {
            st.LoadAmount = amount;
            st.SaveYourChangeThreshold = 50;
            st.AllowLoadFunds = QStringLiteral("Yes");
        }
        bool done = false;
        payload.Run([&done](bool success) { done = success; });
        std::fputs(done ? "taken\n" : "failed\n", stdout);
        std::fflush(stdout);
        std::getchar();
        sfg_SetTillData(nullptr);
        return 0;
    }
    const int recId = a.at(10).toInt();
    TLoyaltyPayload payload(QStringLiteral("RR"));
    payload.confirmedKey = tender_RedeemRowKey(recId);
    payload.withOutcome = [recId](SqlBatch& batch) {
        tender_AddRedeemRowDelete(batch, recId);
        // The answer is in and nothing of it is committed: the parent kills the till here.
        std::fputs("replied\n", stdout);
        std::fflush(stdout);
        std::getchar();
        return true;
    };
    payload.Run([](bool) {});
    QTextStream(stderr) << "the reversal ended without its answer: " << g.LastErrorText << ' ' << st.ErrorMessage
                        << '\n';
    sfg_SetTillData(nullptr);
    return 4;
}
