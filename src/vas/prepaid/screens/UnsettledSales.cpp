// "Unsettled value-added-service sales": the ledger's rows and their settlement.
#include "vas/prepaid/screens/UnsettledSales.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "tender/screens/WQM003T.h"
#include "vas/prepaid/flow/VasSaleFlow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// Lists the ledger rows of sales that were not stored and lets a supervisor settle them one at a
// time. A read puts the rows in m_rows, and the grid shows them in the same order, so the grid's
// current row is also the index into m_rows. The state of that row decides which settlements are
// offered, and each success reads the ledger again. The list opens only when the ledger holds rows
// or, once opened, reports its own failed read. A separate runner opens the tender screen and
// hands back its result.
QString statusText(const QString& status)
{
    if (status == kVasLedgerConfirmed)
        return QStringLiteral("Sold by the switch");
    if (status == kVasLedgerRefused)
        return QStringLiteral("Refused by the switch");
    if (status == kVasLedgerUnknown)
        return QStringLiteral("No answer: ask the provider");
    if (status == kVasLedgerTendered)
        return QStringLiteral("Tendered, nothing sent to the switch");
    // Recorded before it left and never marked: the till ended before the request went or
    // before its answer came.
    return QStringLiteral("May not have been sent: ask the provider");
}

// Only a request the switch may have sold can be handed over or found sold.
bool maySell(const QString& status) { return status != kVasLedgerRefused && status != kVasLedgerTendered; }

// The ledger's own text wins, even for a tendered row. Without it the request's client and event
// stand in, and trimming drops the blank left when one of them is empty.
QString soldText(const TVasLedgerRow& row)
{
    if (!row.Sold.isEmpty())
        return row.Sold;
    if (row.Status == kVasLedgerTendered)
        return QStringLiteral("Nothing sold yet");
    return (row.Client + QLatin1Char(' ') + row.Event).trimmed();
}
} // namespace

// Builds the widgets without reading the ledger, so LoadRows must run before the dialog is shown.
TfrmVASUnsettled::TfrmVASUnsettled(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVASUnsettled"));
    setWindowTitle(kVasUnsettledCaption);
    auto* layout = new QVBoxLayout(this);
    auto* heading =
        new QLabel(QStringLiteral("These sales were not stored. A supervisor settles each with the provider "
                                  "and the customer."),
                   this);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    grdRequests = new QTableWidget(this);
    grdRequests->setObjectName(QStringLiteral("grdRequests"));
    grdRequests->setColumnCount(9);
    grdRequests->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Sale"),
                                            QStringLiteral("Sold"), QStringLiteral("Request"), QStringLiteral("Amount"),
                                            QStringLiteral("State"), QStringLiteral("Tendered"),
                                            QStringLiteral("Switch references")});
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
    const auto settleButton = [&](const QString& caption, const char* name, TVasSettlement how) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        // The slot outlives this constructor, so it holds its own copy of how; the outer lambda's
        // references end with the constructor.
        connect(b, &QPushButton::clicked, this, [this, how] { btnSettleClick(how); });
        return b;
    };
    buttons->addStretch(1);
    btnRefunded = settleButton(QStringLiteral("Settled: refunded"), "btnRefunded", TVasSettlement::Refunded);
    btnHandedOver = settleButton(QStringLiteral("Settled: handed over"), "btnHandedOver", TVasSettlement::HandedOver);
    btnSoldAfter = settleButton(QStringLiteral("Settled: sold after all"), "btnSoldAfter", TVasSettlement::SoldAfter);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(grdRequests, &QTableWidget::currentCellChanged, this, [this] { enableSettlement(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(1000, 420);
}

bool TfrmVASUnsettled::LoadRows()
{
    if (!svl_ReadRows(m_rows)) {
        // Old rows are dropped on a failed read, so that nobody can settle an entry from an
        // outdated list.
        m_rows.clear();
        fill();
        lblStatus->setText(Glob().LastErrorText);
        return false;
    }
    fill();
    return true;
}

void TfrmVASUnsettled::fill()
{
    grdRequests->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TVasLedgerRow& row = m_rows.at(r);
        // The order must match the nine header labels set in the constructor. An amount of 12.5
        // shows as "12.50".
        const QStringList cells = {row.ReqDate,
                                   row.ReqTime,
                                   row.TempDocNo,
                                   soldText(row),
                                   (row.Client + QLatin1Char(' ') + row.Event).trimmed(),
                                   QString::number(row.Amount, 'f', 2),
                                   statusText(row.Status),
                                   row.TenderText,
                                   row.References};
        for (int c = 0; c < cells.size(); ++c)
            grdRequests->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    if (!m_rows.isEmpty())
        grdRequests->selectRow(0);
    // Needed besides the currentCellChanged connection: after a reload row 0 may still be the
    // current cell while holding another sale, and with no change of cell no signal comes. With no
    // rows it disables all three settlement buttons.
    enableSettlement();
}

void TfrmVASUnsettled::enableSettlement()
{
    const int r = grdRequests->currentRow();
    const bool row = r >= 0 && r < m_rows.size();
    btnRefunded->setEnabled(row);
    btnHandedOver->setEnabled(row && maySell(m_rows.at(r).Status));
    btnSoldAfter->setEnabled(row && maySell(m_rows.at(r).Status));
}

void TfrmVASUnsettled::btnSettleClick(TVasSettlement how)
{
    const int r = grdRequests->currentRow();
    // The method is public and can be called without its button, so it repeats the checks that
    // enableSettlement expresses by disabling buttons. A refund passes for every state.
    if (r < 0 || r >= m_rows.size())
        return;
    if (how != TVasSettlement::Refunded && !maySell(m_rows.at(r).Status))
        return;
    // On failure the rows and the selection stay as they were, so the same settlement can be tried
    // again.
    if (!svl_SettleAuthorised(m_rows.at(r), how)) {
        lblStatus->setText(Glob().LastErrorText);
        sfg_ShowWarning(Glob().LastErrorText);
        return;
    }
    // Set before the reload on purpose: a successful LoadRows leaves this text standing, while a
    // failed one replaces it with the reason.
    lblStatus->setText(QStringLiteral("Settled: ") + svl_SettlementText(how).toLower() + QLatin1Char('.'));
    LoadRows();
}

void svas_ShowUnsettledSales()
{
    QList<TVasLedgerRow> rows;
    // This first read only decides whether to open the list. A failed read warns and returns, so
    // the caller can carry on to its own screen.
    if (!svl_ReadRows(rows)) {
        sfg_ShowWarning(Glob().LastErrorText);
        return;
    }
    if (rows.isEmpty())
        return;
    TfrmVASUnsettled list;
    list.LoadRows();
    ui::execModal(list);
}

std::function<QString()> svas_TenderRunner()
{
    // Each call builds a fresh tender screen, so nothing carries over between sales. xReturn goes
    // in as "START" and is read back after the modal run ends.
    return [] {
        TfrmWQM003T tender;
        tender.xReturn = QStringLiteral("START");
        ui::execModal(tender);
        return tender.xReturn;
    };
}

} // namespace till
