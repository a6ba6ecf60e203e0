#include "tilldb/DemoData.h"

#include <QFile>

// The layouts ride in the demo library's resources, which a static library must start itself.
static void initDemoReportResources() { Q_INIT_RESOURCE(reports); }

namespace till::demo {

namespace {
QByteArray layout(const char* name)
{
    QFile f(QStringLiteral(":/demo-reports/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void demoReportRows(SqlBatch& batch)
{
    initDemoReportResources();
    // A tax invoice over the report output tables of a printed document; at design time over
    // the newest stored document.
    batch.add(SqlInsert(QStringLiteral("SysRepTemplates"))
                  .set(QStringLiteral("Suite"), QStringLiteral("BREVANT"))
                  .set(QStringLiteral("ModCode"), QStringLiteral("TIL"))
                  .set(QStringLiteral("RepName"), QStringLiteral("TAXINV"))
                  .set(QStringLiteral("Description"), QStringLiteral("A4 Tax Invoice"))
                  .set(QStringLiteral("Version"), QStringLiteral("1"))
                  .set(QStringLiteral("Template"), QStringLiteral("TAXINV.brl"))
                  .set(QStringLiteral("ReportTemplate"), layout("TAXINV.brl"))
                  .set(QStringLiteral("SQL01"), QStringLiteral("SELECT * FROM #PRTINVHDR"))
                  .set(QStringLiteral("SQL02"), QStringLiteral("SELECT * FROM #PRTINVDET"))
                  .set(QStringLiteral("OrderBy02"), QStringLiteral("LineNo"))
                  .set(QStringLiteral("SQL03"), QStringLiteral("SELECT * FROM #PRTINVPAY"))
                  .set(QStringLiteral("DesignSQL01"),
                       QStringLiteral("SELECT DocNo, TranDate, TranTime, Account, Name, Address1, Address2, TotalExcl, TotalVAT, "
                                      "TotalIncl, '61' || DocNo AS DocBarCode, 'N' AS RPrt, 'Thank you for your support' AS Message "
                                      "FROM DOCHeader"))
                  .set(QStringLiteral("DesignOrderBy01"), QStringLiteral("RecID DESC LIMIT 1"))
                  .set(QStringLiteral("DesignSQL02"),
                       QStringLiteral("SELECT DocNo, StockCode AS PrintCode, Description1, Quantity, PriceIncl, LineTotalIncl "
                                      "FROM DOCDetails"))
                  .set(QStringLiteral("DesignOrderBy02"), QStringLiteral("LineNo")));
    // Shelf labels, three across, over the label table; at design time over the stock file.
    batch.add(SqlInsert(QStringLiteral("SysRepTemplates"))
                  .set(QStringLiteral("Suite"), QStringLiteral("BREVANT"))
                  .set(QStringLiteral("ModCode"), QStringLiteral("STK"))
                  .set(QStringLiteral("RepName"), QStringLiteral("STKLABEL"))
                  .set(QStringLiteral("Description"), QStringLiteral("Shelf Label"))
                  .set(QStringLiteral("Version"), QStringLiteral("1"))
                  .set(QStringLiteral("Template"), QStringLiteral("STKLABEL.brl"))
                  .set(QStringLiteral("ReportTemplate"), layout("STKLABEL.brl"))
                  .set(QStringLiteral("SQL01"), QStringLiteral("SELECT * FROM #STK910R"))
                  .set(QStringLiteral("DesignSQL01"),
                       QStringLiteral("SELECT StockCode, Description1, SugSell AS Price FROM STKMaster"))
                  .set(QStringLiteral("DesignOrderBy01"), QStringLiteral("StockCode LIMIT 30")));
}

} // namespace till::demo
