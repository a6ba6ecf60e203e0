// A till completing cash sales one after another, for the tests that kill it part-way:
// connects to the database named on the command line, says "ready", then builds and
// completes sales through the store's own routines, saying when each completion begins
// and printing each final number. Optional: the till number (default 03) and "keepgoing",
// for a till that shares its number with another process: a refused completion is then
// said ("refused") and the next sale begins.
#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/SysFuncGen.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/SaleCompletion.h"
#include "documents/SysTempFiles.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>

using namespace till;

namespace {

bool sellOne(QRandomGenerator& random, QTextStream& out, QString& docNo)
{
    QString working;
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), working))
        return false;
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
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
    const int lines = 1 + int(random.bounded(6));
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
    // Half in cash, the rest by card.
    const double cash = sfg_RoundValue(2, h.TotalIncl / 2);
    const double card = sfg_RoundValue(2, h.TotalIncl - cash);
    for (const auto& [code, amount] : {std::pair{"CA", cash}, std::pair{"CR", card}}) {
        st_Clear_Payment();
        CurrentDocument().Payment.PayCode = QLatin1String(code);
        CurrentDocument().Payment.Amount = amount;
        if (!st_Write_Payment())
            return false;
    }
    h.Cash = cash;
    h.CreditCards = card;
    if (!st_UpdateHeaderTotals())
        return false;
    // Tells the test that the sale is whole in the working tables and its completion begins.
    out << "completing " << working << '\n';
    out.flush();
    if (!scd_CompleteDocument())
        return false;
    docNo = h.DocNo;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // engine database server port user sqlfolder seed count (0: until killed) [till [keepgoing]]
    if (a.size() < 9 || a.size() > 11) {
        QTextStream(stderr) << "usage: engine database server port user sqlfolder seed count [till [keepgoing]]\n";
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
    g.SessionCO = QStringLiteral("01");
    g.SessionBranch = g.DebtorBranch = g.StockBranch = QStringLiteral("001");
    g.SessionTillNo = a.size() > 9 ? a.at(9) : QStringLiteral("03");
    const bool keepGoing = a.size() > 10 && a.at(10) == QLatin1String("keepgoing");
    g.SessionCashupNo = 7;
    g.SessionUserCode = QStringLiteral("CASHIER1");
    g.MachineName = QStringLiteral("LOOPPC");
    TtData data(QStringLiteral("loop"));
    if (!data.connectWith(s, false)) {
        QTextStream(stderr) << g.LastErrorText << '\n';
        return 3;
    }
    sfg_SetTillData(&data);
    QRandomGenerator random(a.at(7).toUInt());
    const int count = a.at(8).toInt();
    QTextStream out(stdout);
    out << "ready\n";
    out.flush();
    for (int i = 0; count == 0 || i < count; ++i) {
        QString docNo;
        if (!sellOne(random, out, docNo)) {
            if (keepGoing) {
                out << "refused\n";
                out.flush();
                continue;
            }
            QTextStream(stderr) << "sale failed: " << g.LastErrorText << '\n';
            return 4;
        }
        out << "done " << docNo << '\n';
        out.flush();
    }
    sfg_SetTillData(nullptr);
    return 0;
}
