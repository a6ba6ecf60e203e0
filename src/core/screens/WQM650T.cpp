// The supervisor key re-print screen: the supervisors with a key and one key's slip.
#include "core/screens/WQM650T.h"

#include "core/DataUTIL.h"
#include "core/SupervisorAuth.h"
#include "core/SupervisorKey.h"
#include "core/SupervisorKeySlip.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// Lists the supervisors who have a key and prints the slip for the selected one. BuildGrid reads
// the users at each showing and stores each key as hidden data on the row's first cell. PrintKey
// takes it from there, so no second read is needed, and prints only after the key has passed a
// numeric test and a decode test. A refused key is reported in the status bar, a failed print in a
// warning box.
const QString kUnit = QStringLiteral("WQM650T");
// Item data role under which the key is kept. The grid paints only the display role, so the key
// does not appear in a cell.
constexpr int kKeyRole = Qt::UserRole + 1;
} // namespace

TfrmWQM650T::TfrmWQM650T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM650T"));
    setWindowTitle(QStringLiteral("Reprint Supervisor Keys "));
    setModal(true);
    resize(640, 480);

    grdUsers = new QTableWidget(0, 3, this);
    grdUsers->setObjectName(QStringLiteral("grdUsers"));
    grdUsers->setHorizontalHeaderLabels(
        {QStringLiteral("User Code"), QStringLiteral("User Name"), QStringLiteral("Supervisor")});
    grdUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole rows and one at a time, because PrintKey works on the current row and prints a single
    // slip.
    grdUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    grdUsers->verticalHeader()->hide();
    grdUsers->horizontalHeader()->setStretchLastSection(true);

    btnClose = new QPushButton(QStringLiteral("  Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnPrintKey = new QPushButton(QStringLiteral("Print Key"), this);
    btnPrintKey->setObjectName(QStringLiteral("btnPrintKey"));
    btnPrintKey->setShortcut(Qt::Key_F5);
    // Without this, Enter could press Print Key as the dialog's default button and send a slip to
    // the printer.
    for (QPushButton* b : {btnClose, btnPrintKey}) {
        b->setMinimumSize(140, 48);
        b->setAutoDefault(false);
    }
    ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    ui::setKeyPicture(btnPrintKey, QStringLiteral("F5"));

    m_status = new ui::TillStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->addPanel(kUnit, 90);
    m_status->addPanel();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClose);
    buttons->addStretch();
    buttons->addWidget(btnPrintKey);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(grdUsers, 1);
    outer->addLayout(buttons);
    outer->addWidget(m_status);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPrintKey, &QPushButton::clicked, this, &TfrmWQM650T::PrintKey);
}

// The grid is rebuilt at each showing. When the read fails, the close is queued so that it runs
// after the show event, not in the middle of it.
void TfrmWQM650T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!BuildGrid())
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
}

bool TfrmWQM650T::BuildGrid()
{
    // A user whose SuperCardNo is NULL drops out here, as a comparison with NULL is not true in
    // SQL. Keys containing the text SUPER are left out by the LIKE pattern.
    TillQuery q(
        QStringLiteral("SELECT UserCode, UserName, Supervisor, SuperCardNo, UserID FROM SysUser"
                       " WHERE Supervisor = ? AND SuperCardNo NOT LIKE ? AND SuperCardNo > ? ORDER BY UserCode"),
        {QStringLiteral("Y"), QStringLiteral("%SUPER%"), QStringLiteral("")});
    // Emptied before the query is tested, so a failed read can't leave rows of an earlier showing
    // behind.
    grdUsers->setRowCount(0);
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("650T-001"),
                            QStringLiteral("SQL Error reading object \"SysUser\". Reason: ") + q.error(), kUnit,
                            QStringLiteral("BuildGrid"));
        return false;
    }
    while (q.next()) {
        // A key of blanks only is no key.
        if (q.str(QStringLiteral("SuperCardNo")).trimmed().isEmpty())
            continue;
        // The old row count is the index of the new last row: with three rows present, the new one
        // gets index 3.
        const int row = grdUsers->rowCount();
        grdUsers->insertRow(row);
        auto* code = new QTableWidgetItem(q.str(QStringLiteral("UserCode")));
        // Stored as read, with any surrounding blanks; PrintKey trims it before use.
        code->setData(kKeyRole, q.str(QStringLiteral("SuperCardNo")));
        grdUsers->setItem(row, 0, code);
        grdUsers->setItem(row, 1, new QTableWidgetItem(q.str(QStringLiteral("UserName"))));
        auto* supervisor = new QTableWidgetItem;
        // ItemIsUserCheckable is left out on purpose of display: the box shows its state but a
        // click can't change it. The grid's NoEditTriggers alone would not prevent that.
        supervisor->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        supervisor->setCheckState(q.str(QStringLiteral("Supervisor")) == QLatin1String("Y") ? Qt::Checked
                                                                                            : Qt::Unchecked);
        grdUsers->setItem(row, 2, supervisor);
    }
    // Selects the first supervisor so that F5 works at once. With an empty grid there is no
    // current row, and PrintKey returns without doing anything.
    if (grdUsers->rowCount() > 0)
        grdUsers->setCurrentCell(0, 0);
    grdUsers->setFocus();
    return true;
}

// The checks run in order and each one stops the routine, so nothing reaches the printer until
// both have passed.
void TfrmWQM650T::PrintKey()
{
    const int row = grdUsers->currentRow();
    if (row < 0 || !grdUsers->item(row, 0))
        return;
    const QString userCode = grdUsers->item(row, 0)->text();
    const QString userName = grdUsers->item(row, 1) ? grdUsers->item(row, 1)->text() : QString();
    const QString key = grdUsers->item(row, 0)->data(kKeyRole).toString().trimmed();
    // Removes the message about a previously chosen key, which would otherwise seem to belong to
    // this one.
    sfg_StatusBarReset(m_status, 1);
    // A key that converts to 0 is treated as not numeric, and the decode step is not tried.
    if (sfg_SafeStrToFloat(key) == 0) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kKeyNotNumeric, m_status, 1);
        return;
    }
    // Here the key is only tested; the slip gets the key text itself. The reason for a refusal is
    // read from the global error text straight away, before another call can replace it.
    if (!st_Decode_SupervisorKey(key)) {
        sfg_StatusBarMessage(QStringLiteral("Error"), Glob().LastErrorText, m_status, 1);
        return;
    }
    if (!ssk_PrintSupervisorKey(userCode, userName, key))
        sfg_ShowWarning(Glob().LastErrorText);
}

} // namespace till
