// The park import screen: an open park of the branch brought into the sale.
#include "sales/screens/WQM011T.h"

#include <QAbstractButton>

#include "core/DataUTIL.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SysPrtParkSale.h"
#include "sales/ParkSale.h"
#include "tender/card/screens/CardScreens.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

namespace {
// Names the screen in the first status bar panel and in each error report it raises.
const QString kUnit = QStringLiteral("WQM011T");
const QString kScanLabel = QStringLiteral("SCAN / ENTER PARK SALE");
// The order of these headings is the column order of the grid. BuildGrid() fills the cells in the
// same order, and ImportSale() and Reprint() read them back by index: 0 for the type, 1 for the
// park number, 3 for the account. Moving a column means changing all of these places.
const QStringList kHeadings{QStringLiteral("Txan.Type"), QStringLiteral("Park No."), QStringLiteral("Date"),
                            QStringLiteral("Account"),   QStringLiteral("Name"),     QStringLiteral("Total Incl.")};

// ",0.00;-,0.00": thousands separated, two decimals.
QString money(double value)
{
    // The C locale leaves out group separators by default, so the number options are reset to get
    // them back: 1234.5 becomes "1,234.50" and -1234.5 becomes "-1,234.50".
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(value, 'f', 2);
}
} // namespace

TfrmWQM011T::TfrmWQM011T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM011T"));
    setWindowTitle(QStringLiteral("Import a Park Sale"));
    setModal(true);
    resize(860, 560);

    auto* outer = new QVBoxLayout(this);
    auto* scanRow = new QHBoxLayout;
    lblScan = new QLabel(kScanLabel, this);
    edScan = new QLineEdit(this);
    edScan->setObjectName(QStringLiteral("edScan"));
    // The limit holds for text set by code as well as for typing, so a longer value coming back
    // from Keyboard() is cut at 25 characters.
    edScan->setMaxLength(25);
    btnKeyboard = new QPushButton(QStringLiteral("Keyboard"), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    scanRow->addWidget(lblScan);
    scanRow->addWidget(edScan, 1);
    scanRow->addWidget(btnKeyboard);
    outer->addLayout(scanRow);

    grdParks = new QTableWidget(0, int(kHeadings.size()), this);
    grdParks->setObjectName(QStringLiteral("grdParks"));
    grdParks->setHorizontalHeaderLabels(kHeadings);
    grdParks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdParks->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdParks->setSelectionMode(QAbstractItemView::SingleSelection);
    grdParks->verticalHeader()->hide();
    grdParks->horizontalHeader()->setStretchLastSection(true);
    // Enter on the grid is caught in eventFilter(), which turns it into an import of the current
    // row.
    grdParks->installEventFilter(this);
    outer->addWidget(grdParks, 1);

    pnlDownload = new QWidget(this);
    pnlDownload->setObjectName(QStringLiteral("pnlDownload"));
    auto* dl = new QVBoxLayout(pnlDownload);
    lblDownload = new QLabel(pnlDownload);
    lblDownload->setObjectName(QStringLiteral("lblDownload"));
    lblWait = new QLabel(QStringLiteral("Please Wait....."), pnlDownload);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    dl->addWidget(lblDownload);
    dl->addWidget(lblWait);
    // Stays hidden until RequestDownload() has a document number to show.
    pnlDownload->hide();
    outer->addWidget(pnlDownload);

    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnReprint = new QPushButton(QStringLiteral("REPRINT"), this);
    btnReprint->setObjectName(QStringLiteral("btnReprint"));
    btnImport = new QPushButton(QStringLiteral("IMPORT SALE"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    for (QPushButton* b : {btnCancel, btnReprint, btnImport}) {
        b->setMinimumSize(140, 48);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);

    StatusBar = new ui::TillStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->addPanel(kUnit, 80);
    // This is panel 1, the one ScanEntered() resets; panel 0 keeps the screen name.
    StatusBar->addPanel();
    outer->addWidget(StatusBar);
    // A push button in a dialog is auto-default, so Enter in the scan field could also click one.
    // The call stands after the last button has been created so that it can reach all four.
    sfg_NoDefaultButtons(this);

    Timer_Download = new ui::TillTimer(this);
    Timer_Download->setInterval(kPollMs);

    btnReprint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM011T::Cancel);
    connect(btnReprint, &QPushButton::clicked, this, &TfrmWQM011T::Reprint);
    connect(btnImport, &QPushButton::clicked, this, &TfrmWQM011T::ImportSale);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM011T::Keyboard);
    connect(edScan, &QLineEdit::returnPressed, this, &TfrmWQM011T::ScanEntered);
    connect(grdParks, &QTableWidget::cellDoubleClicked, this, &TfrmWQM011T::ImportSale);
    connect(Timer_Download, &ui::TillTimer::OnTimer, this, &TfrmWQM011T::Timer_DownloadTimer);
}

void TfrmWQM011T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The result fields are reset on each show, so a dialog object shown again does not hand back
    // the park of its previous run.
    xReturn = QStringLiteral("START");
    xTxTp.clear();
    xDocNo.clear();
    xAccount.clear();
    sWaitTimer = kPolls;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnReprint, QStringLiteral("CTRL-P"));
        ui::setKeyPicture(btnImport, QStringLiteral("ENTER"));
    }
    if (!BuildGrid()) {
        // Closing is queued so that it happens after the show event has finished. It goes through
        // done() and not Cancel(), so xReturn is still "START" when the list could not be read.
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
        return;
    }
    edScan->setFocus();
}

bool TfrmWQM011T::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == grdParks && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Both the main and the keypad Enter count. Returning true ends the event here, so the
        // table does not handle the same key press again.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ImportSale();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}


bool TfrmWQM011T::BuildGrid()
{
    const SysGlobals& g = Glob();
    sfg_SetCursor(QStringLiteral("BUSY"));
    grdParks->setRowCount(0);
    // The text is built once, on the first call. It ends in "NOT " because the claim condition is
    // appended directly after it: a park whose claim is held is left out of the list, and the
    // shared number order closes the statement.
    static const QString list =
        QStringLiteral("SELECT TxTp, DocNo, Account, Name, TranDate, TotalIncl FROM POSParkHeader "
                       "WHERE CO = ? AND Branch = ? AND Status = ? AND NOT ") +
        kParkClaimHeld + kParkNumberOrder;
    TillQuery q(list, {g.SessionCO, g.SessionBranch, kParkStatusOpen});
    const bool ok = q.open();
    if (ok) {
        while (q.next()) {
            const int r = grdParks->rowCount();
            grdParks->insertRow(r);
            const QStringList cells{q.str(QStringLiteral("TxTp")),     q.str(QStringLiteral("DocNo")),
                                    q.str(QStringLiteral("TranDate")), q.str(QStringLiteral("Account")),
                                    q.str(QStringLiteral("Name")),     money(q.toDbl(QStringLiteral("TotalIncl")))};
            for (int c = 0; c < cells.size(); ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                // Column 5 is the total, the one column aligned to the right.
                if (c == 5)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                grdParks->setItem(r, c, item);
            }
        }
        // With the first row made current, Enter or IMPORT SALE works at once, without a selection
        // by the user.
        if (grdParks->rowCount() > 0)
            grdParks->setCurrentCell(0, 0);
    }
    // The cursor is restored before the error box below opens, so the user does not answer it
    // under a busy cursor.
    sfg_SetCursor(QStringLiteral("RESET"));
    if (!ok)
        sfg_ShowSystemError(QStringLiteral("011T-01"),
                            QStringLiteral("SQL Error on Table: POSParkHeader :-\r") + q.error(), kUnit,
                            QStringLiteral("BuildGrid"));
    return ok;
}

void TfrmWQM011T::ImportSale()
{
    // A download poll may still be running. It is stopped first, because a later tick could
    // replace the chosen park with the scanned one.
    Timer_Download->stop();
    const int r = grdParks->currentRow();
    if (r < 0 || r >= grdParks->rowCount())
        return;
    xTxTp = grdParks->item(r, 0)->text();
    xDocNo = grdParks->item(r, 1)->text();
    xAccount = grdParks->item(r, 3)->text();
    xReturn = QStringLiteral("OK");
    done(QDialog::Accepted);
}

void TfrmWQM011T::ScanEntered()
{
    sfg_StatusBarReset(StatusBar, 1);
    const QString text = edScan->text();
    // Enter on an empty field moves to the grid, where the next Enter imports the current row. Two
    // presses therefore take the top park when nothing was scanned.
    if (text.trimmed().isEmpty()) {
        grdParks->setFocus();
        return;
    }
    sDocNo = text;
    edScan->clear();
    RequestDownload();
}

void TfrmWQM011T::RequestDownload()
{
    lblDownload->setText(QStringLiteral("Downloading Document : ") + sDocNo);
    lblWait->setText(QStringLiteral("Please Wait....."));
    pnlDownload->show();
    // Each request gets the full number of polls, whatever an earlier scan has used up. The timer
    // runs only if the trigger was sent, and the first look at the table comes one interval later.
    sWaitTimer = kPolls;
    if (SendDownloadTrigger())
        Timer_Download->start();
}

bool TfrmWQM011T::SendDownloadTrigger()
{
    SqlBatch batch;
    // The request is a shared object, so it is cleared before this document's type and number go
    // in, and svt_Build() follows last to turn it into the batch. When the build fails, nothing is
    // executed.
    svt_Clear();
    TTriggerRequest& r = TriggerRequest();
    r.TxTp = QStringLiteral("POSIPS");
    r.DocNo = sDocNo;
    if (!svt_Build(batch)) {
        sfg_ShowSystemError(QStringLiteral("999999"), QStringLiteral("Error Generating Trigger \r") + r.ErrorMessage,
                            kUnit, QStringLiteral("SendDownloadTrigger"));
        return false;
    }
    return tData().til_ExecSQL(batch, true);
}

void TfrmWQM011T::Timer_DownloadTimer()
{
    // The timer is stopped for the length of the handler, so no second tick can arrive while the
    // query or an error box is open. It is started again only if the park is not there yet and
    // polls remain.
    Timer_Download->stop();
    const SysGlobals& g = Glob();
    // Should several rows carry the number, the one with the lowest RecID is taken.
    TillQuery q(QStringLiteral("SELECT TxTp, DocNo, Account FROM POSParkHeader WHERE CO = ? AND Branch = ? AND DocNo = "
                               "? ORDER BY RecID LIMIT 1"),
                {g.SessionCO, g.SessionBranch, sDocNo});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("011T-02"),
                            QStringLiteral("SQL Error on Table: POSParkHeader :-\r") + q.error(), kUnit,
                            QStringLiteral("Timer_DownloadTimer"));
        // A failed query does not end the wait. It falls through to the countdown and uses up one
        // poll like a park that has not arrived.
        xReturn = QStringLiteral("ERROR");
    } else if (q.next()) {
        xTxTp = q.str(QStringLiteral("TxTp"));
        xDocNo = q.str(QStringLiteral("DocNo"));
        xAccount = q.str(QStringLiteral("Account"));
        xReturn = QStringLiteral("OK");
        done(QDialog::Accepted);
        return;
    }
    // Counting starts at 10: nine misses bring it down to 1 and restart the timer, the tenth
    // brings it to 0 and gives up, about ten seconds after the request.
    if (--sWaitTimer > 0) {
        Timer_Download->start();
        return;
    }
    lblWait->setText(QStringLiteral("FAILED TO DOWNLOAD"));
    // A local event loop keeps the window painting for half a second so that the failure text can
    // be read, while clicks and keys are held back until it ends.
    QEventLoop pause;
    QTimer::singleShot(500, &pause, &QEventLoop::quit);
    pause.exec(QEventLoop::ExcludeUserInputEvents);
    xReturn = QStringLiteral("CANCEL");
    done(QDialog::Rejected);
}

void TfrmWQM011T::Reprint()
{
    const int r = grdParks->currentRow();
    if (r < 0 || r >= grdParks->rowCount())
        return;
    // Column 1 holds the park number. Printing leaves the dialog open and the result fields
    // untouched.
    const QString parkNo = grdParks->item(r, 1)->text();
    if (parkNo.trimmed().isEmpty())
        return;
    if (!spss_PrintParkSale(QStringLiteral("1"), parkNo))
        sfg_ShowWarning(Glob().LastErrorText);
}

void TfrmWQM011T::Cancel()
{
    // The override of reject() leads here, so Escape and closing the window give the same result
    // as the button. It must end in done(): calling reject() would come straight back to this
    // method.
    Timer_Download->stop();
    xReturn = QStringLiteral("CANCEL");
    xTxTp.clear();
    xDocNo.clear();
    xAccount.clear();
    done(QDialog::Rejected);
}

void TfrmWQM011T::Keyboard()
{
    if (!edScan->hasFocus())
        edScan->setFocus();
    // The value goes in with the text typed so far and comes back changed by the entry dialog. If
    // that is abandoned or returns nothing, the field stays as it was; otherwise the flow
    // continues as if Enter had been pressed.
    QVariant value = edScan->text();
    if (tender_GetCardNumber(value, lblScan->text(), TEditType::Text, 0, this) && !value.toString().isEmpty()) {
        edScan->setText(value.toString());
        ScanEntered();
    }
}

} // namespace till
