// "Zuridude requests kept for support": the records and their settling.
#include "wallets/loyalty/screens/LoyaltyKept.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "wallets/loyalty/Cashback.h"
#include "wallets/loyalty/LoyaltyPayload.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

// Builds the widgets only. The table stays empty until LoadRows is called, which the opener must
// do before showing the dialog.
TfrmLoyaltyKept::TfrmLoyaltyKept(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLoyaltyKept"));
    setWindowTitle(kKeptCaption);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Whether Zuridude took these is not known to the till. A supervisor "
                                              "settles each with Zuridude and the customer."),
                               this);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    grdRequests = new QTableWidget(this);
    grdRequests->setObjectName(QStringLiteral("grdRequests"));
    grdRequests->setColumnCount(7);
    grdRequests->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Sale"),
                                            QStringLiteral("Request"), QStringLiteral("Card"), QStringLiteral("Amount"),
                                            QStringLiteral("State")});
    grdRequests->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdRequests->setSelectionMode(QAbstractItemView::SingleSelection);
    grdRequests->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdRequests->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grdRequests, 1);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    layout->addWidget(lblStatus);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSettled = new QPushButton(QStringLiteral("Settled with Zuridude"), this);
    btnSettled->setObjectName(QStringLiteral("btnSettled"));
    buttons->addWidget(btnSettled);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnSettled, &QPushButton::clicked, this, [this] { btnSettledClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Table rows and m_rows share their index, and currentRow is -1 when no cell is current, so
    // both ends are checked.
    connect(grdRequests, &QTableWidget::currentCellChanged, this, [this] {
        btnSettled->setEnabled(grdRequests->currentRow() >= 0 && grdRequests->currentRow() < m_rows.size());
    });
    resize(900, 380);
}

bool TfrmLoyaltyKept::LoadRows()
{
    const bool read = slp_ReadKeptForSupport(m_rows);
    // After a failed read no earlier record may stay on screen, where it could still be selected
    // and settled. fill() then shows an empty table with the button disabled, and the reason goes
    // into lblStatus.
    if (!read)
        m_rows.clear();
    fill();
    if (!read)
        lblStatus->setText(Glob().LastErrorText);
    return read;
}

// Table row r must show m_rows.at(r), because btnSettledClick uses the current row as an index
// into the list. Sorting the table on its own would settle the wrong record.
void TfrmLoyaltyKept::fill()
{
    grdRequests->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TInFlightRequest& row = m_rows.at(r);
        const QString card =
            row.MemberCard.trimmed().isEmpty() ? kCardNotRecorded : slc_MaskedCard(row.MemberCard.trimmed());
        // The transaction id names the sale, unless it is blank or the request is an "RR". With id
        // "A1" and TempDocNo "T7", an "RR" shows T7 and other types show A1.
        const QString sale = row.TransactionID.trimmed().isEmpty() || row.TranType == QLatin1String("RR")
                                 ? row.TempDocNo
                                 : row.TransactionID;
        const QStringList cells = {
            row.ReqDate,           row.ReqTime, sale,
            row.TranType,          card,        QString::number(sfg_RoundValue(2, row.Amount), 'f', 2),
            slp_KeptStateText(row)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            // Only the last cell, the state, carries the record's message as a tooltip.
            if (c == cells.size() - 1)
                item->setToolTip(row.Message);
            // The table takes ownership of the item and deletes the one it replaces, so refilling
            // does not leak.
            grdRequests->setItem(r, c, item);
        }
    }
    if (!m_rows.isEmpty())
        grdRequests->selectRow(0);
    // Set directly, because selecting row 0 sends no change signal when the current cell is
    // already there.
    btnSettled->setEnabled(!m_rows.isEmpty());
}

// Public, so it can be called without the button, and the row is checked again. When the settling
// does not go through, the list stays as it is and the reason appears both in the dialog and as a
// warning.
void TfrmLoyaltyKept::btnSettledClick()
{
    const int r = grdRequests->currentRow();
    if (r < 0 || r >= m_rows.size())
        return;
    if (!slp_SettleKeptAuthorised(m_rows.at(r))) {
        lblStatus->setText(Glob().LastErrorText);
        sfg_ShowWarning(Glob().LastErrorText);
        return;
    }
    // Read again rather than removing one row, so the table follows the stored records. This
    // replaces m_rows, and references into it are no longer valid afterwards.
    LoadRows();
    lblStatus->setText(QStringLiteral("Settled."));
}

// Reads once to decide whether to open at all, and the dialog then reads its own rows. A failed
// read only warns and returns, so the member authentication that calls this goes on.
void sls_ShowKeptForSupport()
{
    QList<TInFlightRequest> rows;
    if (!slp_ReadKeptForSupport(rows)) {
        sfg_ShowWarning(Glob().LastErrorText);
        return;
    }
    if (rows.isEmpty())
        return;
    TfrmLoyaltyKept list;
    list.LoadRows();
    ui::execModal(list);
}

} // namespace till
