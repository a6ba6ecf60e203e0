#pragma once
#include "demo-peers/DemoBills.h"
#include "demo-peers/DemoCardSwitch.h"
#include "demo-peers/FakeLoyaltyPlatform.h"
#include "demo-peers/FakePortal.h"
#include "demo-peers/FakeRecycler.h"
#include "demo-peers/FakeSuiteApi.h"
#include "demo-peers/FakeVasSwitch.h"
#include "demo-peers/FakeWalletService.h"

#include <QMap>
#include <QString>

namespace till::demopeers {

// The numbers a cashier types in the demo.
inline const QString kDemoCelbuxVoucher = QStringLiteral("1234567890123"); // R 1000.00 on it
inline constexpr qint64 kDemoCelbuxCents = 100000;
inline const QString kDemoLoyaltyCard = QStringLiteral("6009001234567890");
inline const QString kDemoLoyaltyName = QStringLiteral("Lerato Demo");
inline constexpr double kDemoLoyaltyBalance = 250.50;
inline constexpr double kDemoLoyaltyThreshold = 10.00; // save your change up to this
inline const QString kDemoShop2ShopTxn = QStringLiteral("900001"); // paid R 150.00 in the app
inline constexpr double kDemoShop2ShopAmount = 150.00;
inline const QString kDemoMeter = QStringLiteral("04004444884"); // prepaid electricity, R 10.00 at least
inline constexpr double kDemoMeterMinimum = 10.00;
inline constexpr double kDemoKwhPrice = 2.50; // rand a kWh, VAT included

// The stand-ins' ports: one base (the demo folder's [DemoPeers] BasePort), each service one
// above the last, in the order brvTillDb demo points the till at them.
struct DemoPeerPorts {
    quint16 vasSwitch = 0, wallet = 0, loyalty = 0, suite = 0, portal = 0, recycler = 0, card = 0;
    static DemoPeerPorts fromBase(quint16 base);
};
inline constexpr int kDemoPeerCount = 7;

// The outside services of the demo on 127.0.0.1, answering as the real ones do from the
// loopback peers the tests use: the value-added-service switch (vouchers), the Celbux wallet
// service, the loyalty platform, the suite web API (Shop2Shop), the R&A Cellular portal and the
// cash recycler. A request a stand-in does not know gets an error reply; it keeps serving.
class DemoPeers {
public:
    DemoPeers();
    // Listens on the ports; false with the reason (the first port that could not be had).
    bool listen(const DemoPeerPorts& ports, QString& error);
    // The switch's certificate and key (PEM): with them it serves prepaid electricity's TLS on
    // its port beside the plain events; without them electricity gets its connection message.
    QString switchCertFile, switchKeyFile;

    test::FakeVasSwitch vasSwitch;
    test::FakeWalletService wallet;
    test::FakeLoyaltyPlatform loyalty;
    test::FakeSuiteApi suite;
    test::FakePortal portal;
    test::FakeRecycler recycler;
    DemoCardSwitch card;

    // What a demo Celbux voucher has left, in cents (the moves that stand or are open).
    qint64 walletCentsLeft(const QString& voucherNo) const;
    // What is due on a demo bill's account, in cents (-1: no such account).
    qint64 billDueCents(const QByteArray& account) const { return m_billDue.value(account, -1); }

private:
    void answerSwitch(const QByteArray& line);
    void answerWallet(const QString& path, const test::FakeHttpRequest& request);
    void answerLoyalty(const QString& path, const test::FakeHttpRequest& request);
    void answerSuite(const test::FakeHttpRequest& request);
    void answerRecycler(const QString& operation, const test::FakeHttpRequest& request);

    QByteArray answerGetVoucher(const QByteArray& line, const QByteArray& session);
    QByteArray answerBillLookup(const QByteArray& type, const QByteArray& line, const QByteArray& session);
    QByteArray answerElectricity(const QByteArray& type, const QByteArray& line, const QByteArray& session);
    QByteArray answerBillConfirm(const QByteArray& type, const QByteArray& line, const QByteArray& session);

    int m_vouchersSold = 0;
    QMap<QByteArray, QByteArray> m_sessions; // switch session -> the TransType it was opened for
    int m_switchTrans = 0; // the switch's own transaction numbers
    QMap<QByteArray, qint64> m_billDue; // demo bill account -> cents due
    struct BillHold {
        QByteArray account;
        qint64 cents = 0;
    };
    struct MeterSale {
        qint64 minimumCents = 0;
        bool issued = false, sold = false;
    };
    QMap<QByteArray, MeterSale> m_meterSales; // electricity TransRef -> its sale
    QMap<QByteArray, BillHold> m_billHolds; // a look-up's reference -> what its confirmation pays
    QMap<QString, double> m_links; // Shop2Shop link reference -> amount
    QMap<QString, QString> m_linkPayments; // Shop2Shop link reference -> its payment's transaction
    QMap<QString, QString> m_settled; // Shop2Shop transaction -> the till's document
    QMap<QString, double> m_redeemed; // loyalty transaction id -> amount redeemed
    int m_nextTxan = 910001;
};

} // namespace till::demopeers
