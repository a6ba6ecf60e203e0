// The direct top-up screen: pinless airtime or a data bundle to a customer's cellphone.
#include "vas/prepaid/screens/WQM073T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/TillEditKit.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"

#include <QComboBox>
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
const QString kUnit = QStringLiteral("WQM073T");
enum Column { ColType, ColDescription, ColAmount, ColCode, ColTop5 };

} // namespace

// Builds the network list once, on the first call, and hands out the same list afterwards. The
// combo box is filled from it in order, so a combo index is also an index into this list, which
// cmbNetworkChange relies on.
const QList<TVasNetwork>& svas_TopupNetworks()
{
    static const QList<TVasNetwork> networks = [] {
        const QStringList entries = {
            QStringLiteral("Vodacom"),        QStringLiteral("Cell C"),        QStringLiteral("MTN"),
            QStringLiteral("Neotel"),         QStringLiteral("Telkom Mobile"), QStringLiteral("Vodacom Bundles"),
            QStringLiteral("Cell C Bundles"), QStringLiteral("MTN Bundles"),   QStringLiteral("Telkom Mobile Bundles"),
            QStringLiteral("Virgin Mobile")};
        QList<TVasNetwork> list;
        // remove() edits in place, so it works on a copy of the entry. "Cell C Bundles" gives
        // "CellCBundles" with the bundle flag true, and "Cell C" gives "CellC" with it false.
        for (const QString& e : entries)
            list << TVasNetwork{e, QString(e).remove(QLatin1Char(' ')),
                                e.contains(QLatin1String("Bundles"), Qt::CaseInsensitive)};
        return list;
    }();
    return networks;
}

TfrmWQM073T::TfrmWQM073T(QWidget* parent)
    : TVasTopupScreen(sadt_Client(), kUnit, QStringLiteral("302A"), QStringLiteral("sadt"), parent)
{
    setObjectName(QStringLiteral("frmWQM073T"));
    setWindowTitle(QStringLiteral("Offline Till : Direct Voucher Topup [Airtime/Data Bundles]"));
    QLabel* heading = MakeHeading(QStringLiteral("DIRECT VOUCHER TOPUP [AIRTIME/DATA BUNDLES]"));

    cmbNetwork = new QComboBox(this);
    cmbNetwork->setObjectName(QStringLiteral("cmbNetwork"));
    for (const TVasNetwork& n : svas_TopupNetworks())
        cmbNetwork->addItem(n.Entry);
    // Adding the first entry selects it, so the index goes back to -1 to make the cashier choose.
    // The change signal is connected further down, so this does not run cmbNetworkChange.
    cmbNetwork->setCurrentIndex(-1);
    cmbNetwork->installEventFilter(this);

    grdProducts = new QTableWidget(1, 5, this);
    grdProducts->setObjectName(QStringLiteral("grdProducts"));
    grdProducts->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("Description"),
                                            QStringLiteral("Amount"), QStringLiteral("Product Code"),
                                            QStringLiteral("Top 5.")});
    grdProducts->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdProducts->setSelectionMode(QAbstractItemView::SingleSelection);
    grdProducts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdProducts->horizontalHeader()->setSectionResizeMode(ColDescription, QHeaderView::Stretch);
    grdProducts->setMinimumHeight(220);
    grdProducts->installEventFilter(this);
    m_grid = grdProducts;

    QLayout* nav = MakeGridNavigation();

    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblProductCode = new QLabel(this);
    lblProductCode->setObjectName(QStringLiteral("lblProductCode"));
    edPhoneNumber = new QLineEdit(this);
    edPhoneNumber->setObjectName(QStringLiteral("edPhoneNumber"));
    edPhoneNumber->setMaxLength(45);
    edPhoneNumber->setPlaceholderText(QStringLiteral("Cellphone #"));
    edPhoneNumber->setToolTip(QStringLiteral("Cellphone Number"));
    edPhoneNumber->installEventFilter(this);
    MakeAmountField();
    edAmount->installEventFilter(this);

    MakeSaleButtons();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Network Providers"), cmbNetwork);
    form->addRow(QStringLiteral("Product"), lblDescription);
    form->addRow(QStringLiteral("Product Code"), lblProductCode);
    form->addRow(QStringLiteral("Mobile"), edPhoneNumber);
    form->addRow(QStringLiteral("Amount"), edAmount);
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(grdProducts, 1);
    left->addLayout(nav);
    LayOutTopupScreen(heading, left);

    connect(cmbNetwork, &QComboBox::currentIndexChanged, this, [this] { cmbNetworkChange(); });
    connect(btnSelect, &QPushButton::clicked, this, &TfrmWQM073T::btnSelectClick);
    connect(grdProducts, &QTableWidget::cellDoubleClicked, this, [this] { btnSelectClick(); });
    connect(btnProceed, &QPushButton::clicked, this, &TfrmWQM073T::btnProceedClick);
}

// Makes Enter drive the screen: in the grid it picks the product, and in the network, phone and
// amount fields it moves the focus on. Returning true consumes the key, so the dialog does not
// also take it as a press of its default button.
bool TfrmWQM073T::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == grdProducts) {
                btnSelectClick();
                return true;
            }
            if (watched == cmbNetwork || watched == edPhoneNumber || watched == edAmount) {
                focusNextChild();
                return true;
            }
        }
    }
    return TVasTopupScreen::eventFilter(watched, event);
}

bool TfrmWQM073T::FormShow()
{
    if (!OpenCommon()) {
        reject();
        return false;
    }
    // The grid stays disabled until cmbNetworkChange has loaded a bundle list, and btnSelectClick
    // ignores a disabled grid.
    grdProducts->setEnabled(false);
    cmbNetwork->setFocus();
    return true;
}

// Judged by the client's TransType, not by the combo box: "MTNBundles" gives true and "MTN" false.
// Call_Requests therefore needs TransType to be as cmbNetworkChange set it.
bool TfrmWQM073T::bundleMode() const
{
    return sadt_Client().TransType.contains(QLatin1String("Bundle"), Qt::CaseInsensitive);
}

// Sets the client's TransType from the chosen entry and prepares one of two kinds of sale. Airtime
// needs no list, so the amount is opened for typing and the switch is not called. A bundle network
// connects, authenticates, fetches its product list and disconnects before the grid is filled; a
// failed step is reported and ends the method there.
void TfrmWQM073T::cmbNetworkChange()
{
    TSysAeonDirectTopup& c = sadt_Client();
    const int index = cmbNetwork->currentIndex();
    c.TransType = index < 0 ? QString() : cmbNetwork->currentText().remove(QLatin1Char(' '));
    QCoreApplication::processEvents();
    if (index < 0)
        return;
    sfg_ClearGrid(grdProducts, false, 0);
    if (!svas_TopupNetworks().at(index).Bundles) {
        // Airtime has no product to pick, so the code is "0" and the network's name serves as the
        // description btnProceedClick insists on.
        lblProductCode->setText(QStringLiteral("0"));
        lblDescription->setText(cmbNetwork->currentText());
        grdProducts->setEnabled(false);
        edPhoneNumber->setFocus();
        // An earlier bundle choice may have locked the amount, so this undoes what btnSelectClick
        // did to the field: read-only, focus and colour.
        edAmount->setReadOnly(false);
        edAmount->setFocusPolicy(Qt::StrongFocus);
        edAmount->setStyleSheet(QString());
        saveLog();
        return;
    }
    if (!c.Connect()) {
        ReportError(c.LastErrorText, QStringLiteral("cmbNetworkChange.sadt_Connect"), false);
        return;
    }
    c.Reference = kVasListReference;
    if (!c.AuthenticationRequest(c.TransType)) {
        ReportError(c.LastErrorText, QStringLiteral("cmbNetworkChange.sadt_AuthenticationRequest"), false);
        return;
    }
    if (!c.GetProductList()) {
        ReportError(c.LastErrorText, QStringLiteral("cmbNetworkChange.sadt_GetProductList"), false);
        return;
    }
    if (!c.Disconnect()) {
        ReportError(c.LastErrorText, QStringLiteral("cmbNetworkChange.sadt_Disconnect"), false);
        return;
    }
    lblProductCode->setText(QStringLiteral("0"));
    // The empty description makes btnProceedClick refuse the sale until a bundle is picked from
    // the new list.
    lblDescription->clear();
    grdProducts->setEnabled(true);
    FillProductGrid();
    saveLog();
}

// Depends on the client's LastReply still holding the product list. Bundles that
// svas_ReadCatalogue hands back are shown even when it returns false, and its reason is reported
// after them.
bool TfrmWQM073T::FillProductGrid()
{
    QList<TVasBundle> bundles;
    QString reason;
    const bool whole = svas_ReadCatalogue(sadt_Client().LastReply, bundles, reason);
    grdProducts->setUpdatesEnabled(false);
    sfg_ClearGrid(grdProducts, false, 0);
    for (const TVasBundle& b : std::as_const(bundles)) {
        const QTableWidgetItem* first = grdProducts->item(0, ColType);
        // The loop counts on the cleared grid keeping one blank row. The first bundle finds the
        // Type in row 0 empty and fills that row; once it is filled, later ones add a row, so
        // three bundles with a Type take rows 0, 1 and 2.
        if (first && !first->text().trimmed().isEmpty())
            grdProducts->insertRow(grdProducts->rowCount());
        const int row = grdProducts->rowCount() - 1;
        const QStringList cells = {b.Type, b.Description, QLocale(QLocale::English).toString(b.Amount, 'f', 2),
                                   b.ProductCode, b.Top5Seller};
        for (int col = 0; col < cells.size(); ++col)
            grdProducts->setItem(row, col, new QTableWidgetItem(cells.at(col)));
        grdProducts->item(row, ColAmount)->setData(Qt::UserRole, b.Amount);
        grdProducts->item(row, ColAmount)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    grdProducts->setUpdatesEnabled(true);
    if (!whole)
        ReportError(reason, QStringLiteral("FillProductGrid"), true);
    return true;
}

// Copies the chosen row into the sale fields and locks the amount, so the bundle's listed amount
// cannot be retyped.
void TfrmWQM073T::btnSelectClick()
{
    if (!grdProducts->isEnabled())
        return;
    // currentRow() is -1 when no row is current, and the first row is then taken. A blank row has
    // no items, which gives an empty description and 0.00, and btnProceedClick refuses the empty
    // description.
    const int row = qMax(0, grdProducts->currentRow());
    const auto cell = [&](int col) {
        const QTableWidgetItem* item = grdProducts->item(row, col);
        return item ? item->text() : QString();
    };
    lblDescription->setText(cell(ColDescription));
    const QTableWidgetItem* amountItem = grdProducts->item(row, ColAmount);
    edAmount->setText(QString::number(amountItem ? amountItem->data(Qt::UserRole).toDouble() : 0.0, 'f', 2));
    lblProductCode->setText(cell(ColCode));
    edAmount->setReadOnly(true);
    edAmount->setFocusPolicy(Qt::NoFocus);
    edAmount->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(255, 250, 230); }"));
    edPhoneNumber->setFocus();
}

// Checks the input, copies it into the client and starts the sale. The buttons are turned off
// first, so a second press cannot start another sale meanwhile; each early return after a failed
// check or a declined question must therefore turn them on again.
void TfrmWQM073T::btnProceedClick()
{
    if (!m_saleEnabled)
        return;
    TSysAeonDirectTopup& c = sadt_Client();
    log(QStringLiteral("Starting proceed action for top-up sale"));
    EnableSaleButtons(false);
    // A sale the switch confirmed waits to be completed again: nothing is asked or sent again.
    if (m_flow->stage() == TVasSaleStage::Sold) {
        RunConfirmedSale(QStringLiteral("Direct top-up transaction completed successfully"));
        return;
    }
    const QString phone = edPhoneNumber->text().trimmed();
    if (lblDescription->text().trimmed().isEmpty()) {
        ReportError(QStringLiteral("A Product Description is required. Please select a valid product."),
                    QStringLiteral("btnProceedClick"), false);
        EnableSaleButtons(true);
        grdProducts->setFocus();
        return;
    }
    if (phone.isEmpty()) {
        ReportError(QStringLiteral("Cellphone number is required. Please enter the customer's cellphone number."),
                    QStringLiteral("btnProceedClick"), false);
        EnableSaleButtons(true);
        edPhoneNumber->setFocus();
        return;
    }
    if (!sfg_IsValidPhone(phone)) {
        ReportError(QStringLiteral("Invalid cellphone number. Please enter a valid phone number."),
                    QStringLiteral("btnProceedClick"), false);
        EnableSaleButtons(true);
        edPhoneNumber->setFocus();
        return;
    }
    // SaleLine and FillHeader later read the name, code and phone number from the client, so these
    // must be set before RunConfirmedSale. The code stays "0" unless TransType names a bundle,
    // when the one picked in the grid replaces it.
    c.Amount = amount();
    c.PhoneNumber = edPhoneNumber->text();
    c.ProductCode = QStringLiteral("0");
    c.ProductName = lblDescription->text();
    log(QStringLiteral("Set transaction parameters: Amount=%1, Phone=%2")
            .arg(QString::number(c.Amount, 'f', 2), c.PhoneNumber));
    if (c.TransType.contains(QLatin1String("Bundles"), Qt::CaseInsensitive)) {
        c.ProductCode = lblProductCode->text();
        log(QStringLiteral("Using bundle product code: ") + c.ProductCode);
    }
    sTotalIncl = amount();
    QCoreApplication::processEvents();
    if (sTotalIncl == 0) {
        ReportError(kTopupAmountRequired, QStringLiteral("btnProceedClick"), false);
        EnableSaleButtons(true);
        edAmount->setFocus();
        return;
    }
    if (!sfg_AskYesNo(QStringLiteral("Direct Topup Cellphone"),
                      QStringLiteral("Confirm processing sale for %1 with amount %2?")
                          .arg(c.PhoneNumber, moneyText(sTotalIncl)))) {
        log(QStringLiteral("User cancelled sale processing"));
        EnableSaleButtons(true);
        return;
    }
    m_flow->SoldTo = QStringLiteral("to ") + c.PhoneNumber.trimmed();
    RunConfirmedSale(QStringLiteral("Direct top-up transaction completed successfully"));
}

void TfrmWQM073T::ConfigurePolicy(TVasSalePolicy& policy) const
{
    policy.SuccessMessage = QStringLiteral("Direct Voucher Topup transaction completed successfully.");
}

// The header is changed in place through a reference. The phone number comes from the client,
// where btnProceedClick put it, and not from the input field.
void TfrmWQM073T::FillHeader()
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.UField1 = QStringLiteral("BluLabel Direct Top-up");
    h.UField2 = lblDescription->text();
    h.UField3 = sadt_Client().PhoneNumber;
    h.UField4 = QStringLiteral("Pinless");
}

// Built from the client's fields, so airtime carries the network's name and code "0", and a bundle
// its description and product code.
TVasSaleLine TfrmWQM073T::SaleLine() const
{
    const TSysAeonDirectTopup& c = sadt_Client();
    return TopupSaleLine(c.ProductName, c.ProductCode);
}

// Sends one document line to the switch over a connection of its own. RequestOfLine takes the
// request from the line, and SetRequestFields puts it into the client before authentication.
// Failures go through RefuseLine with the ledger outcome reached so far, and a good answer goes to
// StoreAnswer, whose result is returned.
bool TfrmWQM073T::Call_Requests(TVasSaleFlow& f, const QSqlRecord& line)
{
    TSysAeonDirectTopup& c = sadt_Client();
    const TTopupRequest request = RequestOfLine(f, line);
    const QString recId = line.value(QStringLiteral("RecID")).toString();
    const QString& description = request.description;
    const double total = request.total;
    const QString& reference = request.reference;
    log(QStringLiteral("Retrieved line details: RecID=%1, StockCode=%2")
            .arg(recId, line.value(QStringLiteral("StockCode")).toString()));

    // Stays NotSent if connecting or authenticating fails, because LedgerSender is given it only
    // after both. RefuseLine can thus tell a request that was never made from one that was.
    TVasLedgerOutcome outcome = TVasLedgerOutcome::NotSent;
    TVasLedgerEntry entry;
    if (!c.Connect())
        return RefuseLine(f, line, QStringLiteral("Failed to connect to top-up service: ") + c.LastErrorText,
                          QStringLiteral("Call_Requests.sadt_Connect"), outcome, entry, false);
    log(QStringLiteral("Connected to top-up service successfully"));
    SetRequestFields(c, request);

    const bool bundle = bundleMode();
    const QString kind = bundle ? QStringLiteral("bundle") : QStringLiteral("airtime");
    const QString routine = bundle ? QStringLiteral("Call_Requests.sadt_DoBundleTopupRequest")
                                   : QStringLiteral("Call_Requests.sadt_GetAirtimeTopupRequest");
    bool ok = c.AuthenticationRequest(c.TransType);
    if (ok) {
        log(bundle ? QStringLiteral("Processing bundle top-up request")
                   : QStringLiteral("Processing airtime top-up request"));
        const TVasSender send = LedgerSender(f, line, reference, total, outcome, entry);
        ok = bundle ? c.DoBundleTopupRequest(send) : c.GetAirtimeTopupRequest(send);
    }
    bool result = false;
    if (!ok) {
        // The request can fail in the client although the switch answered with event code 0, and
        // RefuseLine is told of that case apart from a plain refusal. After a failed
        // authentication the outcome is still NotSent, so this is false.
        const bool answeredAsSold = outcome == TVasLedgerOutcome::Answered && c.EventCode == 0;
        RefuseLine(
            f, line,
            QStringLiteral("Unable to process %1 top-up for item \"%2\": %3").arg(kind, description, c.LastErrorText),
            routine, outcome, entry, answeredAsSold);
    } else {
        log(bundle ? QStringLiteral("Bundle top-up request completed successfully")
                   : QStringLiteral("Airtime top-up request completed successfully"));
        result = StoreAnswer(f, line, entry, c.Ref, reference, c.TransRef);
    }
    // The result is settled before the disconnect, so a failed disconnect leaves out the log line
    // but does not change what the caller gets.
    if (c.Disconnect())
        log(QStringLiteral("Disconnected from top-up service successfully"));
    return result;
}

// FormShow runs before the modal loop, so a failed opening returns to the caller without the
// screen being run.
void svas_RunDirectTopup()
{
    TfrmWQM073T screen;
    if (screen.FormShow())
        ui::execModal(screen);
}

} // namespace till
