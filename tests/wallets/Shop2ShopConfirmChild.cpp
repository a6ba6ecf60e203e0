// A till confirming one Shop2Shop payment at the tender, for the test that kills it once the
// payment is confirmed: connects to the database named on the command line (key=value
// arguments), takes the session and the Shop2Shop settings the test gives it, opens the
// confirmation screen on its open sale T0001, types the transaction id and presses PAY NOW.
// The parent kills it while the screen reports the payment settled to the service.
#include "ChildTill.h"
#include "core/Connectivity.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "wallets/suiteapi/screens/WQM005TB.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTextStream>
#include <QThread>

#include <tuple>

using namespace till;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QMap<QString, QString> a = test::childArguments(app.arguments().mid(1));
    const TillDbSettings s = test::childDatabase(a);
    SysGlobals& g = Glob();
    g.CardAuthorityFile = a.value(QStringLiteral("ca"));
    g.SuiteApiAddress = a.value(QStringLiteral("api"));
    g.MachineName = QStringLiteral("TILL-PC-01");
    test::childCashier();
    for (const auto& [code, no, value] : {std::tuple{"SYS", 203, "Y"}, std::tuple{"SYS", 206, "SHOP-77"},
                                          std::tuple{"BRANCH", 124, "45"}, std::tuple{"CO", 32, "ZAR"}})
        g.TillParamList.push_back(TParameter{QString::fromLatin1(code), no, QString(), QString::fromLatin1(value)});
    sfg_SetLinkStateSource([] { return NetLinkState::Offline; });
    TtData data(QStringLiteral("shop2shopchild"));
    if (!test::childConnect(data, s))
        return 3;

    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = QStringLiteral("POSCSH");
    h.TxTpDesc = QStringLiteral("CASH SALE");
    h.TotalIncl = a.value(QStringLiteral("amount")).toDouble();
    h.TempDocNo = h.DocNo = QStringLiteral("T0001");
    h.TillNo = g.SessionTillNo;
    h.Account = QStringLiteral("CASH");

    const QString typed = a.value(QStringLiteral("txanid"));
    ui::setModalHandler([&typed](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
        if (auto* f = qobject_cast<TfrmWQM005TB*>(&d)) {
            f->edTxnId->setText(typed);
            f->btnPayNow->click();
            // The parent kills the till while the screen still waits on the service.
            QElapsedTimer waited;
            waited.start();
            while (f->isVisible() && waited.elapsed() < 30000) {
                QCoreApplication::processEvents();
                QThread::msleep(5);
            }
        }
        if (d.isVisible())
            d.done(QDialog::Rejected);
        return d.result();
    });
    TfrmWQM005TB screen;
    screen.xAmount = h.TotalIncl;
    screen.xTxTp = h.TxTp;
    ui::execModal(screen);
    QTextStream(stdout) << "ended " << screen.xReturn << '\n';
    ui::setModalHandler(nullptr);
    sfg_SetTillData(nullptr);
    return 0;
}
