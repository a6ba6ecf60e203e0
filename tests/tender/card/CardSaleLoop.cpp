// A till paying sales by card one after another, for the test that kills it part-way: connects
// to the database named on the command line and, in "sell" mode, says "ready", then builds each
// sale, pays half of it in cash and the rest through the card payment driver against the switch
// at the given address, and completes it, saying what it does. "recover" mode does what a till
// started afresh does before its next sale and card payment, then says "recovered".
#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/SaleCompletion.h"
#include "documents/SysTempFiles.h"
#include "tender/card/CardPaymentDriver.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>

using namespace till;

namespace {

void setParam(const QString& code, int number, const QString& value)
{
    Glob().TillParamList.push_back(TParameter{code, number, QString(), value});
}

// The emptying every sale starts with.
void startSale() { st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y")); }

bool sellOne(QRandomGenerator& random, QTextStream& out, QString& docNo)
{
    QString working;
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), working))
        return false;
    startSale();
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = QStringLiteral("POSCSH");
    h.DrCr = QStringLiteral("D");
    h.TillNo = Glob().SessionTillNo;
    h.TempDocNo = h.DocNo = working;
    h.TranDate = sfg_DateString();
    h.Account = QStringLiteral("CASH");
    h.VATIndicator = QStringLiteral("I");
    if (!st_Write_Header())
        return false;
    const int lines = 1 + int(random.bounded(4));
    for (int i = 0; i < lines; ++i) {
        st_Clear_Detail();
        TDocLineGroup& l = CurrentDocument().Line;
        l.StockCode = QStringLiteral("S%1").arg(random.bounded(1000));
        l.LinkCode = QStringLiteral("1");
        l.Quantity = 1 + random.bounded(3);
        l.VATRate = 15;
        l.Price = l.PriceIncl = 1 + random.bounded(5000) / 100.0;
        l.LineTotal = l.LineTotalIncl = sfg_RoundValue(2, l.PriceIncl * l.Quantity);
        l.LineTotalExcl = sfg_RoundValue(2, l.LineTotalIncl / 1.15);
        l.LineVAT = sfg_RoundValue(2, l.LineTotalIncl - l.LineTotalExcl);
        if (!st_Write_Detail())
            return false;
    }
    if (!st_UpdateHeaderTotals())
        return false;
    const double cash = sfg_RoundValue(2, h.TotalIncl / 2);
    const double card = sfg_RoundValue(2, h.TotalIncl - cash);
    st_Clear_Payment();
    CurrentDocument().Payment.PayCode = QStringLiteral("CA");
    CurrentDocument().Payment.Amount = cash;
    if (!st_Write_Payment())
        return false;

    out << "paying " << working << '\n';
    out.flush();
    TCardPaymentDriver driver;
    driver.xTxTp = h.TxTp;
    driver.xAmount = card;
    driver.reversalGapMs = 10;
    if (!driver.FormShow())
        return false;
    driver.PayNow(0);
    if (driver.xReturn != QLatin1String("OK")) {
        // Left as it is: the next sale's start settles it.
        out << "unpaid " << working << '\n';
        out.flush();
        return true;
    }
    h.Cash = cash;
    h.CreditCards = card;
    if (!st_UpdateHeaderTotals())
        return false;
    out << "completing " << working << '\n';
    out.flush();
    if (!scd_CompleteDocument())
        return false;
    docNo = h.DocNo;
    out << "done " << docNo << '\n';
    out.flush();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // engine database server port user sqlfolder tempfolder switch seed mode
    if (a.size() != 11) {
        QTextStream(stderr)
            << "usage: engine database server port user sqlfolder tempfolder switch seed sell|recover\n";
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
    g.TempPath = a.at(7) + QLatin1Char('/');
    g.SessionCO = QStringLiteral("01");
    g.SessionBranch = g.DebtorBranch = g.StockBranch = QStringLiteral("001");
    g.SessionTillNo = QStringLiteral("03");
    g.SessionCashupNo = 7;
    g.SessionUserCode = QStringLiteral("CASHIER1");
    g.MachineName = QStringLiteral("LOOPPC");
    g.CardTerminal.Issuer = QStringLiteral("TJ");
    g.CardTerminal.Status = QStringLiteral("Y");
    g.CardTerminal.DeviceID = QStringLiteral("PED-03");
    g.CardTerminal.HostAddress = a.at(8);
    g.BranchDetails.ShortName = QStringLiteral("MAIN");
    setParam(QStringLiteral("BRANCH"), 124, QStringLiteral("10"));
    setParam(QStringLiteral("BRANCH"), 145, QStringLiteral("S145"));
    setParam(QStringLiteral("CO"), 32, QStringLiteral("ZAR"));
    TtData data(QStringLiteral("cardloop"));
    if (!data.connectWith(s, false)) {
        QTextStream(stderr) << g.LastErrorText << '\n';
        return 3;
    }
    sfg_SetTillData(&data);
    tender_InstallCardSettlement();
    QTextStream out(stdout);
    if (a.at(10) == QLatin1String("recover")) {
        // The next sale's start, then its first card screen, which reverses what was left in flight.
        startSale();
        TCardPaymentDriver driver;
        driver.reversalGapMs = 10;
        if (!driver.FormShow())
            return 5;
        out << "recovered\n";
        out.flush();
        sfg_SetTillData(nullptr);
        return 0;
    }
    QRandomGenerator random(a.at(9).toUInt());
    out << "ready\n";
    out.flush();
    for (;;) {
        QString docNo;
        if (!sellOne(random, out, docNo)) {
            QTextStream(stderr) << "sale failed: " << g.LastErrorText << '\n';
            return 4;
        }
    }
}
