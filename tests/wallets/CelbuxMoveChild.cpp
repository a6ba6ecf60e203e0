// A till that makes one Celbux move against the wallet service at the given address, for the
// test that kills it while the move's confirmation is out: connects to the database named on
// the command line (key=value arguments), takes the session the test gives it, says "sending"
// and makes the move ("withdraw", "deposit", "pay" or "refund"), then says how it ended; with
// "hold=1" it then waits at the tender, on its standard input, to be killed.
#include "ChildTill.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "wallets/wallet/CelbuxCycle.h"
#include "wallets/wallet/CelbuxDeposit.h"
#include "wallets/wallet/CelbuxWithdrawal.h"

#include <QCoreApplication>
#include <QMap>
#include <QTextStream>

#include <cstdio>

using namespace till;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QMap<QString, QString> a = test::childArguments(app.arguments().mid(1));
    const TillDbSettings s = test::childDatabase(a);
    SysGlobals& g = Glob();
    g.TempPath = a.value(QStringLiteral("temp")) + QLatin1Char('/');
    g.LogsPath = a.value(QStringLiteral("temp")) + QLatin1Char('/');
    g.CardAuthorityFile = a.value(QStringLiteral("ca"));
    g.SessionCO = a.value(QStringLiteral("co"));
    g.SessionBranch = a.value(QStringLiteral("branch"));
    g.DebtorBranch = a.value(QStringLiteral("debtors"));
    g.StockBranch = a.value(QStringLiteral("stock"));
    g.SessionTillNo = a.value(QStringLiteral("till"));
    g.SessionCashupNo = a.value(QStringLiteral("cashup")).toInt();
    g.DefaultCashAccount = a.value(QStringLiteral("account"));
    g.SessionUserCode = QStringLiteral("CHILD");
    g.SessionCashierName = QStringLiteral("Child Cashier");
    const QList<QPair<int, QString>> params{
        {169, QStringLiteral("Y")},         {170, a.value(QStringLiteral("endpoint"))},
        {171, QStringLiteral("tok-CHILD")}, {172, QStringLiteral("20")},
        {173, QStringLiteral("ST-9")},      {174, QStringLiteral("MEID-4")},
        {175, QStringLiteral("ZAR")},       {176, QStringLiteral("CB")},
        {218, QStringLiteral("brevant")}};
    for (const auto& p : params)
        g.TillParamList.push_back(TParameter{QStringLiteral("SYS"), p.first, QString(), p.second});
    TtData data(QStringLiteral("celbuxchild"));
    if (!test::childConnect(data, s))
        return 3;

    const TCelbuxSettings settings = TCelbuxSettings::read();
    const QString op = a.value(QStringLiteral("op"));
    const double amount = a.value(QStringLiteral("amount")).toDouble();
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TillNo = g.SessionTillNo;
    h.TempDocNo = h.DocNo = QStringLiteral("T0001");
    QTextStream out(stdout);
    out << "sending " << op << '\n';
    out.flush();
    QString reason;
    bool done = false;
    if (op == QLatin1String("withdraw")) {
        TCelbuxWithdrawal w(settings);
        done = w.Withdraw(amount, QStringLiteral("12345"), reason);
    } else if (op == QLatin1String("deposit")) {
        TCelbuxDeposit d(settings);
        d.tender = [amount] {
            CurrentDocument().Header.Cash = amount;
            return true;
        };
        done = d.Deposit(amount, QStringLiteral("jane"), reason);
    } else if (op == QLatin1String("pay")) {
        h.TxTp = QStringLiteral("POSCSH");
        done = TCelbuxCycle(settings).ProcessPayment(amount, QStringLiteral("1234"));
    } else if (op == QLatin1String("refund")) {
        h.TxTp = QStringLiteral("POSCSR");
        done = TCelbuxCycle(settings).ProcessRefund(amount, QStringLiteral("V"), QStringLiteral("1234"));
    }
    out << (done ? "done" : "failed ") << reason << '\n';
    out.flush();
    // "hold=1": the payment stays at the tender, its sale never stored, until the till is killed.
    if (a.value(QStringLiteral("hold")) == QLatin1String("1")) {
        char c = 0;
        while (std::fread(&c, 1, 1, stdin) == 1) {}
    }
    sfg_SetTillData(nullptr);
    return 0;
}
