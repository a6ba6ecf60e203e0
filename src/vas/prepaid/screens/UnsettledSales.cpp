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
QString statusText(const QString& status)
{
    if (status == kVasLedgerConfirmed)
        return QStringLiteral("Sold by the switch");
    if (status == kVasLedgerRefused)
        return QStringLiteral("Refused by the switch");
    if (status == kVasLedgerUnknown)
        return QStringLiteral("No answer: ask the provider");
    return QStringLiteral("Sent, not marked: ask the provider");
}
} // namespace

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
    grdRequests->setColumnCount(8);
    grdRequests->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Sale"),
                                            QStringLiteral("Request"), QStringLiteral("Amount"),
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
    btnSettle = new QPushButton(QStringLiteral("Settle"), this);
    btnSettle->setObjectName(QStringLiteral("btnSettle"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch(1);
    buttons->addWidget(btnSettle);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnSettle, &QPushButton::clicked, this, &TfrmVASUnsettled::btnSettleClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 420);
}

bool TfrmVASUnsettled::LoadRows()
{
    if (!svl_ReadRows(m_rows)) {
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
        const QStringList cells = {row.ReqDate,
                                   row.ReqTime,
                                   row.TempDocNo,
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
    btnSettle->setEnabled(!m_rows.isEmpty());
}

void TfrmVASUnsettled::btnSettleClick()
{
    const int r = grdRequests->currentRow();
    if (r < 0 || r >= m_rows.size())
        return;
    if (!svl_SettleAuthorised(m_rows.at(r))) {
        lblStatus->setText(Glob().LastErrorText);
        sfg_ShowWarning(Glob().LastErrorText);
        return;
    }
    lblStatus->setText(QStringLiteral("Settled."));
    LoadRows();
}

void svas_ShowUnsettledSales()
{
    QList<TVasLedgerRow> rows;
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
    return [] {
        TfrmWQM003T tender;
        tender.xReturn = QStringLiteral("START");
        ui::execModal(tender);
        return tender.xReturn;
    };
}

} // namespace till
