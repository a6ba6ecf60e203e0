// The refresh screen: requests to refresh local data from the server.
#include "core/screens/WQM640T.h"

#include "core/DataUTIL.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

// Offers one button for each entry of a fixed table, and each button queues a request to refresh
// one kind of local data. A click runs Write_Trigger, which first looks for a waiting request of
// the same code, then fills the shared TriggerRequest(), builds its insert and executes it. The
// button's confirmation appears only when Write_Trigger returns true. The shared request also
// carries the error text when a step fails.
const QString kUnit = QStringLiteral("WQM640T");

// One row describes one button completely, so a new refresh option needs only a new row, with a
// code and a key not used by another row.
struct Refresh {
    const char* caption;
    // The key that really triggers the button; keyName is only the text given to its key picture,
    // so the two must be changed together.
    Qt::Key key;
    const char* keyName;
    // Serves three purposes: the end of the button's object name, the code tested for a waiting
    // request, and the TxTp of the request written.
    const char* code;
    // Stored with the request as Description1, whereas posted is only shown to the user.
    const char* description;
    const char* posted;
};

// The order sets the place on the screen, filling two columns from left to right.
const Refresh kRefreshes[] = {
    {" System Settings", Qt::Key_F1, "F1", "SETSYS", "System Settings", "System Setting Refresh Posted"},
    {"  Point of Sale Data", Qt::Key_F2, "F2", "SETPOS", "Point of Sale Data", "Point of Sale Data Request Posted"},
    {"  Vouchers", Qt::Key_F3, "F3", "SETVCS", "Vouchers Refresh", "Vouchers Refresh Request Posted"},
    {"  Debtors Master Data", Qt::Key_F4, "F4", "SETDEB", "Debtors Master Data",
     "Debtors Master Data Refresh Request Posted"},
    {"  Stock Master && Pricing", Qt::Key_F5, "F5", "SETSTM", "Stock Master Data",
     "Stock Master Refresh Request Posted"},
    {"  Promotions", Qt::Key_F6, "F6", "SETSTX", "Stock : Promotions", "Promotions Refresh Request Posted"},
    {"  Stock Master Files", Qt::Key_F7, "F7", "SETSTF", "Stock : Master Files ",
     "Stock Master Files Refresh Request Posted"},
    {"  Price Changes", Qt::Key_F8, "F8", "SETSTP", "Stock : Selling Price Changes",
     "Selling Price Change Refresh Request Posted"},
    {"  FULL Stock Data Refresh", Qt::Key_F9, "F9", "SETSTD", "Stock : Full Stock Data ",
     "Full Stock Data Refresh Request Posted"},
    {"Card Devices", Qt::Key_F10, "F10", "SETCRD", "Card Devices", "Card Devices Refresh Posted"},
};

} // namespace

TfrmWQM640T::TfrmWQM640T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM640T"));
    setWindowTitle(QStringLiteral("Refresh Local Data from the Server"));
    setModal(true);
    resize(720, 560);

    auto* panel = new QGroupBox(QStringLiteral("Till Data Refresh Options"), this);
    auto* grid = new QGridLayout(panel);
    int i = 0;
    for (const Refresh& r : kRefreshes) {
        // The caption's doubled ampersand shows as one.
        auto* b = new QPushButton(QString::fromLatin1(r.caption), panel);
        // The name is the lookup key for button(): the code "SETPOS" gives "btnSETPOS".
        b->setObjectName(QStringLiteral("btn") + QString::fromLatin1(r.code));
        b->setShortcut(r.key);
        b->setMinimumSize(260, 48);
        // Keeps Enter from pressing a refresh button by default; a request goes out only on a
        // deliberate click or key.
        b->setAutoDefault(false);
        ui::setKeyPicture(b, QString::fromLatin1(r.keyName));
        const QString code = QString::fromLatin1(r.code);
        const QString description = QString::fromLatin1(r.description);
        const QString posted = QString::fromLatin1(r.posted);
        // The strings are captured by value, so each handler keeps its own row's texts after the
        // loop has moved on. The posted message also appears when an equal request was already
        // waiting, because Write_Trigger counts that as success.
        connect(b, &QPushButton::clicked, this, [this, code, description, posted] {
            if (Write_Trigger(code, description))
                sfg_ShowMessage(posted);
        });
        // Index 5, the Promotions button, lands in row 2, column 1; the last one, index 9, in row
        // 4, column 1.
        grid->addWidget(b, i / 2, i % 2);
        ++i;
    }

    auto* note = new QLabel(
        QStringLiteral("Please Note: Refreshing your Till Data will send a request the Local Till Service.\n"
                       "If the Service is not connected to the Main Server, your request will be placed in the queue \n"
                       "and once connection is restored, the till data will be downloaded"),
        this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumSize(140, 48);
    btnClose->setAutoDefault(false);
    // Only a picture is set, as QDialog already rejects on Escape.
    ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(panel);
    outer->addWidget(note);
    outer->addStretch();
    outer->addLayout(buttons);
}

// Returns null for a code that has no button.
QPushButton* TfrmWQM640T::button(const QString& refreshCode) const
{
    return findChild<QPushButton*>(QStringLiteral("btn") + refreshCode);
}

bool TfrmWQM640T::Write_Trigger(const QString& refreshCode, const QString& description)
{
    SysGlobals& g = Glob();
    const QString routine = QStringLiteral("Write_Trigger");
    bool pending = false;
    // The test comes before the shared request is touched. If it can't be made, nothing is queued,
    // since a second request of the same kind might result.
    if (!svt_IsPending(refreshCode, pending)) {
        const QString text = QStringLiteral("Failed to check if trigger exists. Reason: ") + g.LastErrorText;
        TriggerRequest().ErrorMessage = text;
        sfg_ShowSystemError(QStringLiteral("640T-001"), text, kUnit, routine);
        return false;
    }
    // One waiting request is enough, so repeated clicks add no further rows until it has been
    // dealt with.
    if (pending)
        return true;

    // The request object is shared, so it is emptied first; otherwise values from an earlier
    // request could go out with this one.
    svt_Clear();
    TTriggerRequest& r = TriggerRequest();
    r.TxTp = refreshCode;
    // A refresh request uses general columns for its own data: the till number travels in Account
    // and the cash-up number, as text, in StockCode.
    r.Account = g.SessionTillNo;
    r.StockCode = QString::number(g.SessionCashupNo);
    r.Description1 = description;
    SqlBatch batch;
    if (!svt_Build(batch)) {
        // The reason is read from ErrorMessage before the next assignment replaces it with the
        // full text.
        const QString text =
            QStringLiteral("Failed create insert SQL command for object \"SvrTrig\". Reason: ") + r.ErrorMessage;
        r.ErrorMessage = text;
        sfg_ShowSystemError(QStringLiteral("640T-002"), text, kUnit, routine);
        return false;
    }
    // The outcome of the write is the result. On false this method shows no message of its own,
    // and the button leaves out its confirmation.
    return tData().til_ExecSQL(batch, true);
}

} // namespace till
