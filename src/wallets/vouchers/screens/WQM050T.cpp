/*
 * Shows the voucher register and turns its buttons and keys into calls on the unit object m_unit,
 * which holds the rows, the device state and the work itself. The unit reports back through
 * callbacks that write the status bar, open and close the wait window and redraw the devices. The
 * first show loads the unit and then draws devices and grid. Grid row r stands for m_unit.rows[r],
 * so after an action that may change the rows the grid has to be drawn again before the next
 * selection is used.
 */
#include "wallets/vouchers/screens/WQM050T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SysPrtVoucher.h"
#include "stock/NumberText.h"
#include "wallets/vouchers/screens/WQM051T.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QKeySequence>
#include <QPushButton>
#include <QHeaderView>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// One caption per value of the Column enum and in the same order, because the header labels are
// assigned by position.
const char* const kCaptions[] = {"Status", "Till No.", "Voucher No.", "Date", "Account", "Name", "Amount ", "Cashed"};

// The sign is put on by hand so the grouping sees only the magnitude: -1234.5 is formatted as
// 1234.5 with two decimals and then gets its minus.
QString amountText(double v)
{
    const QString plain = ssp_GroupedNumber(std::abs(v), 2);
    return v < 0 ? QStringLiteral("-") + plain : plain;
}
} // namespace

// Builds the widgets, then the unit's callbacks, then the signals. No data is read here; that
// waits for the first showEvent.
TfrmWQM050T::TfrmWQM050T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM050T"));
    setWindowTitle(QStringLiteral("Vouchers"));
    auto* outer = new QVBoxLayout(this);
    pnlDenominations = new TDispensablePanel(this);
    pnlDenominations->hide();
    outer->addWidget(pnlDenominations);

    auto* middle = new QHBoxLayout;
    cxGrid1 = new QTableWidget(0, kColumnCount, this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    QStringList captions;
    for (const char* c : kCaptions)
        captions << QString::fromLatin1(c);
    cxGrid1->setHorizontalHeaderLabels(captions);
    // Hidden but still filled by drawGrid, so the column numbers keep matching the enum.
    cxGrid1->setColumnHidden(colTillNo, true);
    // Every column in sight: the name takes what the others leave.
    cxGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call above, which sets the mode of all columns and would undo this one.
    cxGrid1->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    middle->addWidget(cxGrid1, 1);
    auto* nav = new QVBoxLayout;
    const auto navButton = [this, nav](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        nav->addWidget(b);
        return b;
    };
    btnGridTop = navButton("btnGridTop", QStringLiteral("|<"));
    btnGridPrev = navButton("btnGridPrev", QStringLiteral("<"));
    btnGridNext = navButton("btnGridNext", QStringLiteral(">"));
    btnGridBottom = navButton("btnGridBottom", QStringLiteral(">|"));
    nav->addStretch();
    middle->addLayout(nav);
    outer->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    // The doubled ampersand shows as a single one; alone it would mark a shortcut letter.
    btnNewVoucher = button("btnNewVoucher", QStringLiteral("Returns (Bottles && Crates)"));
    btnPrint = button("btnPrint", QStringLiteral("Re-Print Voucher"));
    btnCashDevice = button("btnCashDevice", QStringLiteral("Accept CASH into ATM"));
    btnCashVoucher = button("btnCashVoucher", QStringLiteral("Cash Voucher"));
    btnClose = button("btnClose", QStringLiteral("  Close"));
    // Stays hidden until drawDevices finds cashDeviceVisible set in the unit.
    btnCashDevice->hide();
    outer->addLayout(buttons);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Panel 0 keeps the unit's name; the status callbacks below write to panel 1.
    StatusBar1->addPanel(kVoucherRegisterUnit, 100);
    StatusBar1->addPanel(QString());
    outer->addWidget(StatusBar1);
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnNewVoucher, QStringLiteral("INS"));
        ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
        ui::setKeyPicture(btnPrint, QStringLiteral("F5"));
        ui::setKeyPicture(btnCashDevice, QStringLiteral("F6"));
        ui::setKeyPicture(btnCashVoucher, QStringLiteral("F7"));
    }

    // Fires once, 100 ms after showEvent starts it, so the inventory step runs from the event loop
    // and not inside the show event.
    tmInventoryOperation = new ui::TillTimer(this);
    tmInventoryOperation->setInterval(100);
    tmInventoryOperation->setSingleShot(true);
    connect(tmInventoryOperation, &ui::TillTimer::OnTimer, this, [this] {
        tmInventoryOperation->stop();
        m_unit.InventoryTimer();
        drawDevices();
    });

    // The callbacks capture this dialog. m_unit is a member of it, so they cannot outlive the
    // object they draw on.
    m_unit.status = [this](const QString& kind, const QString& text) {
        sfg_StatusBarMessage(kind, text, StatusBar1, 1);
    };
    m_unit.clearStatus = [this] { sfg_StatusBarReset(StatusBar1, 1); };
    m_unit.showWaitWindow = [this](const QString& text) { m_wait.show(text); };
    m_unit.closeWaitWindow = [this] { m_wait.close(); };
    // Redraws the devices only; whoever changes the rows must call drawGrid as well.
    m_unit.changed = [this] { drawDevices(); };

    connect(btnNewVoucher, &QPushButton::clicked, this, &TfrmWQM050T::btnNewVoucherClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmWQM050T::btnPrintClick);
    connect(btnCashVoucher, &QPushButton::clicked, this, &TfrmWQM050T::btnCashVoucherClick);
    connect(btnCashDevice, &QPushButton::clicked, this, &TfrmWQM050T::btnCashDeviceClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmWQM050T::btnCloseClick);
    connect(btnGridTop, &QPushButton::clicked, this, [this] { cxGrid1->selectRow(0); });
    connect(btnGridPrev, &QPushButton::clicked, this,
            [this] { cxGrid1->selectRow(std::max(0, cxGrid1->currentRow() - 1)); });
    // On the last of 5 rows this gives min(4, 5) = 4 and stays put. With no rows it gives -1,
    // which the table ignores.
    connect(btnGridNext, &QPushButton::clicked, this,
            [this] { cxGrid1->selectRow(std::min(cxGrid1->rowCount() - 1, cxGrid1->currentRow() + 1)); });
    connect(btnGridBottom, &QPushButton::clicked, this, [this] { cxGrid1->selectRow(cxGrid1->rowCount() - 1); });
    // Keys run the same slots as the buttons. Esc needs no entry here, since QDialog turns it into
    // reject(), which is overridden below.
    const auto key = [this](QKeySequence seq, void (TfrmWQM050T::*slot)()) {
        auto* s = new QShortcut(seq, this);
        connect(s, &QShortcut::activated, this, slot);
    };
    key(QKeySequence(Qt::Key_Insert), &TfrmWQM050T::btnNewVoucherClick);
    key(QKeySequence(Qt::Key_F5), &TfrmWQM050T::btnPrintClick);
    key(QKeySequence(Qt::Key_F7), &TfrmWQM050T::btnCashVoucherClick);
}

TfrmWQM050T::~TfrmWQM050T() = default;

void TfrmWQM050T::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it reappears; the flag keeps the load to the first one.
    if (m_shown)
        return;
    m_shown = true;
    const bool listed = m_unit.Show();
    drawDevices();
    if (m_unit.inventoryTimerOn)
        tmInventoryOperation->start();
    drawGrid();
    // Calls the base class directly, because the override would first ask m_unit.Close(), which
    // can refuse. The grid has been drawn by then even if the load failed.
    if (!listed)
        QDialog::reject();
}

void TfrmWQM050T::drawDevices()
{
    pnlDenominations->setVisible(m_unit.denominationsVisible);
    QList<TDispensableIndicator> indicators;
    // levels and kRecyclerLevelNames run in parallel: the same index gives a level and the name
    // its label is built from.
    for (size_t i = 0; i < kRecyclerLevelNames.size(); ++i) {
        const TRecyclerLevel& l = m_unit.levels[i];
        // A level is left out only if it has neither text nor a status. Empty text with status 0
        // is still shown, with a count of 0 from toInt().
        if (l.text.isEmpty() && l.status < 0)
            continue;
        indicators << TDispensableIndicator{QStringLiteral("lblWarn") + kRecyclerLevelNames[i], l.text.toInt(),
                                            l.status};
    }
    pnlDenominations->apply(indicators);
    btnCashDevice->setVisible(m_unit.cashDeviceVisible);
}

void TfrmWQM050T::drawGrid()
{
    // The selection is remembered by row number, not by voucher, so after a reload it can rest on
    // a different voucher.
    const int keep = cxGrid1->currentRow();
    cxGrid1->setRowCount(int(m_unit.rows.size()));
    for (int r = 0; r < m_unit.rows.size(); ++r) {
        const TVoucherRow& v = m_unit.rows.at(r);
        // Listed in Column order from colStatus to colTotalIncl, so the index is also the column.
        // The eighth column, colCashed, is a check box and is set apart below.
        const QString texts[] = {v.statusText(),         v.TillNo, v.VoucherNo, v.TranDate, v.Account, v.Name,
                                 amountText(v.TotalIncl)};
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (c == colTotalIncl)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces.
            cxGrid1->setItem(r, c, item);
        }
        auto* cashed = new QTableWidgetItem;
        cashed->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Y in either case, with or without blanks around it, counts as cashed; an empty or
        // different value leaves the box unchecked.
        cashed->setCheckState(v.Cashed.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0 ? Qt::Checked
                                                                                                       : Qt::Unchecked);
        cxGrid1->setItem(r, colCashed, cashed);
    }
    // The guard is needed because std::clamp is undefined when its upper bound, here -1 for an
    // empty grid, lies below the lower. With no earlier selection keep is -1 and row 0 is taken;
    // keep 7 with 5 rows left gives row 4.
    if (cxGrid1->rowCount() > 0)
        cxGrid1->selectRow(std::clamp(keep, 0, cxGrid1->rowCount() - 1));
    // The grid is as wide as its columns need (the name at its own width), up to the screen:
    // a narrower one hides the amount and the cashed mark to the right.
    QHeaderView* header = cxGrid1->horizontalHeader();
    // Starts with the width outside the cells: both frame edges, the row-number header and the
    // scroll bar, which is counted even when it is not showing.
    int needed = 2 * cxGrid1->frameWidth() + cxGrid1->verticalHeader()->sizeHint().width() +
                 cxGrid1->verticalScrollBar()->sizeHint().width();
    const QFontMetrics metrics(cxGrid1->font());
    for (int c = 0; c < kColumnCount; ++c) {
        if (cxGrid1->isColumnHidden(c))
            continue;
        // The wider of caption and longest text wins: a caption of 80 pixels and a text of 150
        // give max(80, 150 + 24) = 174.
        int widest = header->sectionSizeHint(c);
        for (int r = 0; r < cxGrid1->rowCount(); ++r)
            if (const QTableWidgetItem* item = cxGrid1->item(r, c))
                widest = std::max(widest, metrics.horizontalAdvance(item->text()) + 24); // margins, the check box
        needed += widest;
    }
    // On a screen with 1920 pixels available the grid's minimum width stops at 1720. Without a
    // screen no limit applies.
    const int room = screen() ? screen()->availableGeometry().width() - 200 : needed;
    // A screen that grows for its list stays where it stood centred, not grown off to one side.
    const QPoint centre = frameGeometry().center();
    // Size and centre are taken before the minimum width changes, as the layout may enlarge the
    // dialog.
    const QSize before = size();
    cxGrid1->setMinimumWidth(std::min(needed, room));
    if (isVisible() && layout()) {
        // Applies the new minimum at once; otherwise size() below would still give the old value
        // and the move would be skipped.
        layout()->activate();
        if (size() != before) {
            QRect placed = frameGeometry();
            placed.moveCenter(centre);
            move(placed.topLeft());
            ui::fitOnScreen(*this);
        }
    }
}

// Returns a pointer into m_unit.rows, good only until that list changes, or null when no row is
// current.
const TVoucherRow* TfrmWQM050T::selectedRow() const
{
    const int r = cxGrid1->currentRow();
    return r >= 0 && r < m_unit.rows.size() ? &m_unit.rows.at(r) : nullptr;
}

void TfrmWQM050T::btnNewVoucherClick()
{
    // The capture dialog works on the shared current document, so whatever the last one left is
    // cleared first. Till number and date are set after the clears, which would otherwise wipe
    // them.
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    CurrentDocument().Header.TillNo = Glob().SessionTillNo;
    CurrentDocument().Header.TranDate = sfg_DateString();
    {
        TfrmWQM051T capture(this);
        ui::execModal(capture);
    }
    // Runs after a cancelled capture too, since the dialog's result is not looked at.
    m_unit.BuildGrid();
    drawGrid();
}

void TfrmWQM050T::btnPrintClick()
{
    const TVoucherRow* row = selectedRow();
    if (!row)
        return;
    if (!sfg_AskYesNo(QStringLiteral("Re-Print"),
                      QStringLiteral("Re-Print Voucher: ") + row->VoucherNo + QStringLiteral(" ?")))
        return;
    TVoucherSlipRequest& r = VoucherSlipRequest();
    // The request is shared, so its fields are set just before printing. The till number is the
    // row's own, not this session's.
    r.DocTxTp = row->TxTp;
    r.DocNo = row->DocNo;
    r.TillNo = row->TillNo;
    if (!spv_PrintVoucher(QStringLiteral("R"), row->VoucherNo, QStringLiteral("N")))
        sfg_ShowWarning(Glob().LastErrorText);
}

void TfrmWQM050T::btnCashVoucherClick()
{
    const TVoucherRow* row = selectedRow();
    if (!row) {
        m_unit.clearStatus();
        return;
    }
    // Works on a copy, because row points into m_unit.rows and would dangle if the unit rebuilt
    // that list while paying out.
    const TVoucherRow copy = *row;
    m_unit.CashVoucher(copy);
    drawGrid();
    drawDevices();
}

void TfrmWQM050T::btnCashDeviceClick()
{
    // A reconnect is a supervisor's decision, as in the cash office.
    if (!sfg_AskSupervisor(QStringLiteral("TIL"), 0, QStringLiteral("N"), QStringLiteral("Device Cash")))
        return;
    m_unit.ActivateCashDevice();
    drawDevices();
}

void TfrmWQM050T::btnCloseClick()
{
    // The unit may refuse, and the dialog then stays open. The base class is called because
    // reject() leads back here and would recurse without end.
    if (m_unit.Close())
        QDialog::reject();
}

// Esc and the window's close button arrive here, so they pass the same check as the Close button.
void TfrmWQM050T::reject() { btnCloseClick(); }

void svr_RunVoucherRegister()
{
    TfrmWQM050T screen;
    ui::execModal(screen);
}

} // namespace till
