// The Chat 4 Change screen: one Chat 4 Change voucher of a supplier for an amount.
#include "vas/prepaid/screens/WQM074T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/TillEditKit.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"

#include <QCoreApplication>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM074T");
// Both sessions authenticate with this type: the supplier list in FormShow and the voucher in
// Call_Requests.
const QString kTransType = QStringLiteral("C4C_Voucher");
const QString kSlipNotPrinted = QStringLiteral("The voucher was issued, but its slip did not print:\r%1");
const QString kDone = QStringLiteral("Direct top-up (Chat 4 Change) transaction completed successfully.");

} // namespace

// The Make... helpers of the base class run before the form and the connections below, because
// those use edAmount, btnSelect and btnProceed.
TfrmWQM074T::TfrmWQM074T(QWidget* parent)
    : TVasTopupScreen(sacc_Client(), kUnit, QStringLiteral("302B"), QStringLiteral("sacc"), parent)
{
    setObjectName(QStringLiteral("frmWQM074T"));
    setWindowTitle(QStringLiteral("Direct Voucher Topup [Chat 4 Change]"));
    QLabel* heading = MakeHeading(QStringLiteral("DIRECT VOUCHER TOPUP [CHAT 4 CHANGE]"));
    auto* panelTitle = new QLabel(QStringLiteral("D I R E C T  V O U C H E R  S A L E"), this);
    panelTitle->setObjectName(QStringLiteral("lblSaleTitle"));

    // The grid starts with one blank row, the state FillSupplierGrid looks for when it places the
    // first supplier.
    grdSupplier = new QTableWidget(1, 2, this);
    grdSupplier->setObjectName(QStringLiteral("grdSupplier"));
    grdSupplier->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Description")});
    grdSupplier->setColumnWidth(0, 104);
    grdSupplier->setColumnWidth(1, 217);
    grdSupplier->horizontalHeader()->setStretchLastSection(true);
    grdSupplier->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdSupplier->setSelectionMode(QAbstractItemView::SingleSelection);
    grdSupplier->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSupplier->setMinimumHeight(220);
    grdSupplier->installEventFilter(this);
    m_grid = grdSupplier;

    QLayout* nav = MakeGridNavigation();
    MakeAmountField();
    MakeSaleButtons();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Amount"), edAmount);
    auto* left = new QVBoxLayout;
    left->addWidget(panelTitle);
    left->addWidget(grdSupplier, 1);
    left->addLayout(nav);
    left->addLayout(form);
    LayOutTopupScreen(heading, left);

    connect(btnSelect, &QPushButton::clicked, this, &TfrmWQM074T::btnSelectClick);
    // A click on a row does the same as the Select button; the lambda drops the row and column
    // that cellClicked passes.
    connect(grdSupplier, &QTableWidget::cellClicked, this, [this] { btnSelectClick(); });
    connect(btnProceed, &QPushButton::clicked, this, &TfrmWQM074T::btnProceedClick);
}

// Enter in the supplier grid acts as Select. Returning true keeps the key from the table; every
// other event goes on to the base class.
bool TfrmWQM074T::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdSupplier && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnSelectClick();
            return true;
        }
    }
    return TVasTopupScreen::eventFilter(watched, event);
}

// Runs before the modal loop. One link carries the whole opening in a fixed order: connect,
// authenticate, list, disconnect. The first step that fails is reported under its own routine
// name, the screen is rejected, and svas_RunChat4Change then skips the modal loop.
bool TfrmWQM074T::FormShow()
{
    TSysAeonChat4Change& c = sacc_Client();
    if (!OpenCommon()) {
        reject();
        return false;
    }
    const auto fail = [&](const char* routine) {
        ReportError(c.LastErrorText, QString::fromLatin1(routine), false);
        reject();
        return false;
    };
    if (!c.Connect())
        return fail("FormShow.sacc_Connect");
    c.Reference = kVasListReference;
    if (!c.AuthenticationRequest(kTransType))
        return fail("FormShow.sacc_AuthenticationRequest");
    if (!c.ListSuppliers())
        return fail("FormShow.sacc_ListSuppliers");
    if (!c.Disconnect())
        return fail("FormShow.sacc_Disconnect");
    // The link is already closed here, so the grid is filled from the reply kept in LastReply; no
    // other request may come between ListSuppliers and this call.
    FillSupplierGrid();
    grdSupplier->setFocus();
    return true;
}

// Shows what could be read even when the reply is incomplete: the suppliers parsed so far stay in
// the grid, the reason is reported, and the result is still true.
bool TfrmWQM074T::FillSupplierGrid()
{
    QList<TVasSupplier> suppliers;
    QString reason;
    const bool whole = svas_ReadSuppliers(sacc_Client().LastReply, suppliers, reason);
    grdSupplier->setUpdatesEnabled(false);
    sfg_ClearGrid(grdSupplier, false, 0);
    for (const TVasSupplier& s : std::as_const(suppliers)) {
        // The first supplier takes the blank row, later ones add a row at the end. With three
        // suppliers the row count goes 1, 2, 3 and they land in rows 0, 1 and 2. This needs
        // sfg_ClearGrid to leave one blank row, since with no rows the index would be -1.
        const QTableWidgetItem* first = grdSupplier->item(0, 0);
        if (first && !first->text().trimmed().isEmpty())
            grdSupplier->insertRow(grdSupplier->rowCount());
        const int row = grdSupplier->rowCount() - 1;
        grdSupplier->setItem(row, 0, new QTableWidgetItem(s.Code));
        grdSupplier->setItem(row, 1, new QTableWidgetItem(s.Name));
    }
    grdSupplier->setUpdatesEnabled(true);
    if (!whole)
        ReportError(reason, QStringLiteral("FillSupplierGrid"), true);
    return true;
}

void TfrmWQM074T::btnSelectClick()
{
    // currentRow is -1 when no row is current, and qMax turns that into row 0. Only the focus
    // moves here; btnProceedClick reads the supplier from the grid itself.
    const QTableWidgetItem* code = grdSupplier->item(qMax(0, grdSupplier->currentRow()), 0);
    if (code && !code->text().isEmpty())
        edAmount->setFocus();
    else
        sfg_ShowInformation(QStringLiteral("There is no supplier to choose: the list is empty."));
}

// Checks supplier and amount, loads them into the shared client, asks the cashier and starts the
// sale. The flow later comes back through FillHeader, SaleLine and Call_Requests, which read the
// client fields set here. Each early exit before the sale enables the buttons again.
void TfrmWQM074T::btnProceedClick()
{
    if (!m_saleEnabled)
        return;
    TSysAeonChat4Change& c = sacc_Client();
    log(QStringLiteral("Starting proceed action for top-up sale"));
    EnableSaleButtons(false);
    // A sale already sold but not yet stored goes straight back to the flow. Grid, amount and
    // question are skipped, and so is ClearVoucherFields, which would empty the voucher that still
    // has to be stored.
    if (m_flow->stage() == TVasSaleStage::Sold) {
        RunConfirmedSale(kDone);
        return;
    }
    const int row = grdSupplier->currentRow();
    // No current row and a missing cell both give an empty text, so the single test on the code
    // below covers both.
    const auto cell = [&](int col) {
        const QTableWidgetItem* item = row < 0 ? nullptr : grdSupplier->item(row, col);
        return item ? item->text() : QString();
    };
    const QString code = cell(0);
    const QString name = cell(1);
    if (code.isEmpty()) {
        ReportError(QStringLiteral("Supplier code is required. Please select a valid product."),
                    QStringLiteral("btnProceedClick"), false);
        EnableSaleButtons(true);
        return;
    }
    sTotalIncl = amount();
    // Pending events, clicks included, are delivered here; that is why the sale buttons were
    // disabled before this point.
    QCoreApplication::processEvents();
    if (sTotalIncl == 0) {
        ReportError(kTopupAmountRequired, QStringLiteral("btnProceedClick"), false);
        EnableSaleButtons(true);
        edAmount->setFocus();
        return;
    }
    c.SupplierCode = code;
    c.SupplierName = name;
    c.Amount = sTotalIncl;
    c.ProductCode = QStringLiteral("0");
    // Format 'g' drops trailing zeros: supplier ABC with 50.00 gives "ABC-50", with 12.50
    // "ABC-12.5". The sale line and the header's UField2 both take this name.
    c.ProductName = name + QLatin1Char('-') + QString::number(sTotalIncl, 'g', 15);
    if (!sfg_AskYesNo(QStringLiteral("Direct Topup (Chat 4 Change)"),
                      QStringLiteral("Confirm processing sale with amount %1?").arg(moneyText(sTotalIncl)))) {
        log(QStringLiteral("User cancelled sale processing"));
        EnableSaleButtons(true);
        return;
    }
    // Voucher fields left from an earlier sale are emptied only after the cashier said yes and
    // before the new request fills them.
    c.ClearVoucherFields();
    RunConfirmedSale(kDone);
}

void TfrmWQM074T::ConfigurePolicy(TVasSalePolicy& policy) const
{
    policy.KeepSupervisor = true;
    policy.PoleTotalLabel = QStringLiteral(" Total Due: ");
    policy.SuccessMessage = kDone;
}

void TfrmWQM074T::FillHeader()
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.UField1 = QStringLiteral("BluLabel Chat4Change");
    h.UField2 = sacc_Client().ProductName;
    h.UField4 = QStringLiteral("Pinned");
}

// Reads the product fields that btnProceedClick has put into the client, so it is valid only after
// that step.
TVasSaleLine TfrmWQM074T::SaleLine() const
{
    const TSysAeonChat4Change& c = sacc_Client();
    return TopupSaleLine(c.ProductName, c.ProductCode);
}

// Asks for the voucher of one sale line on a link of its own, as FormShow closed the one for the
// list. Every failure ends in RefuseLine, success in StoreAnswer, whose result tells the flow
// whether the line was stored.
bool TfrmWQM074T::Call_Requests(TVasSaleFlow& f, const QSqlRecord& line)
{
    TSysAeonChat4Change& c = sacc_Client();
    const TTopupRequest request = RequestOfLine(f, line);
    const QString& description = request.description;
    const double total = request.total;
    const QString& reference = request.reference;

    // Stays NotSent when connecting or authenticating fails, so RefuseLine can tell that case from
    // a request that went out through LedgerSender.
    TVasLedgerOutcome outcome = TVasLedgerOutcome::NotSent;
    TVasLedgerEntry entry;
    if (!c.Connect())
        return RefuseLine(f, line, QStringLiteral("Failed to connect to top-up service: ") + c.LastErrorText,
                          QStringLiteral("Call_Requests.sacc_Connect"), outcome, entry, false);
    log(QStringLiteral("Connected to top-up service successfully"));
    SetRequestFields(c, request);

    bool result = false;
    const QString refused =
        QStringLiteral("Unable to process Chat 4 Change Voucher top-up for item \"%1\": ").arg(description);
    if (!c.AuthenticationRequest(kTransType)) {
        RefuseLine(f, line, refused + c.LastErrorText, QStringLiteral("Call_Requests.sacc_AuthenticationRequest"),
                   outcome, entry, false);
    } else if (!c.GetAirtimeTopupRequest(LedgerSender(f, line, reference, total, outcome, entry))) {
        // The request can fail although an answer with event code 0 came in. Answered with code 0
        // gives true; Answered with another code, or no answer at all, gives false. RefuseLine
        // gets this so that such a line is not taken for a plain refusal.
        const bool answeredAsSold = outcome == TVasLedgerOutcome::Answered && c.EventCode == 0;
        RefuseLine(f, line, refused + c.LastErrorText, QStringLiteral("Call_Requests.sacc_GetAirtimeTopupRequest"),
                   outcome, entry, answeredAsSold);
    } else {
        // A slip that did not print only warns: the voucher is issued, so its answer must still be
        // stored below.
        if (!c.LastSlipError.isEmpty())
            sfg_ShowWarning(kSlipNotPrinted.arg(c.LastSlipError));
        result = StoreAnswer(f, line, entry, c.Ref, reference, c.TransRef);
    }
    // The outcome of the line is settled by now; a failed disconnect leaves result as it is and
    // just goes unlogged.
    if (c.Disconnect())
        log(QStringLiteral("Disconnected from top-up service successfully"));
    return result;
}

void svas_RunChat4Change()
{
    TfrmWQM074T screen;
    if (screen.FormShow())
        ui::execModal(screen);
}

} // namespace till
