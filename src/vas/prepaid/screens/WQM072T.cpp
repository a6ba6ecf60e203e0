/*
 * Lets the cashier find a bill payment product and passes the choice to a payment screen. The
 * first show checks the till's setup and loads the product list; provider keys, searches and
 * refreshes each build a filter and go through the same load and fill. Choosing a row copies its
 * cells into m_bills, looks up the transaction type by provider ID, and calls the installed
 * TBillPaymentScreens. Those screens must be installed with svas_SetBillPaymentScreens()
 * beforehand, or the cashier only gets a message that the screen is not available.
 */
#include "vas/prepaid/screens/WQM072T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "vas/prepaid/screens/WQM072TI.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// Holds the one pointer that the setter and the getter below share. It is returned by reference so
// the setter can assign it, and it starts as null.
TBillPaymentScreens*& installedScreens()
{
    static TBillPaymentScreens* screens = nullptr;
    return screens;
}
} // namespace

// Only the pointer is kept, so the caller still owns the object and must keep it alive while it is
// installed. A later call replaces it, and null removes it.
void svas_SetBillPaymentScreens(TBillPaymentScreens* screens) { installedScreens() = screens; }
TBillPaymentScreens* svas_BillPaymentScreens() { return installedScreens(); }

namespace bluelabel {

namespace {
const QString kUnit = QStringLiteral("WQM072T");
const QString kListError = QStringLiteral("SQL Error on Table: STKBluProducts :-\r%1");
const QString kNoCashAccount = QStringLiteral("The Default CASH Account is NOT defined for this User");
const QString kNoStockCode = QStringLiteral("Default Stock Code for Bills NOT Defined");
const QString kBadPortText = QStringLiteral("The switch port \"%1\" (BRANCH parameter 103) is not a port number: "
                                            "bill payments cannot reach the switch until it is set.");
const QString kNotAvailable = QStringLiteral("The %1 screen is not available in this build.");
// One width for each of the six product columns, in grid order; the constructor's loop reads
// exactly six.
const int kWidths[] = {140, 275, 76, 95, 128, 90};

// Ties a provider ID to its transaction type. A null screen marks a provider that is known but has
// no payment screen.
struct ProviderScreen {
    const char* providerID;
    const char* transType;
    const char* screen; // the payment screen's caption; null: none
};
// Every provider number in sbp_ProviderKeys() needs a row here, otherwise its products can be
// listed but choosing one does nothing. IDs are matched whole, so the order of the rows does not
// matter.
const ProviderScreen kScreens[] = {
    {"171", "VASSyntellFinePayment", "Offline Till : Syntell Traffic Fine Payment"},
    {"170", "VASSyntellAccountPayment", "Offline Till : Syntell Account Payment"},
    {"169", "VASSAPOAccountPayment", "Offline Till : SAPO Account Payment"},
    {"167", "VASPayAtFinePayment", "Offline Till : PAY@ Traffic Fine Payment"},
    {"166", "VASPayAtAccountPayment", "PAY@ ACCOUNT PAYMENT REQUEST"},
    {"168", "VASPayAtInsurance", nullptr},
    {"198", "BluBillPayment", "Offline Till : Bill Account Payment"},
};

// Returns a pointer into the constant table, which stays valid, or null for an unknown ID. The
// match is on exact text, so "0171" does not find "171".
const ProviderScreen* screenFor(const QString& providerID)
{
    for (const ProviderScreen& s : kScreens)
        if (providerID == QLatin1String(s.providerID))
            return &s;
    return nullptr;
}
} // namespace

// The position in this list counts as well as the key. FormShow() labels button i with F(i + 2),
// and the buttons call providerKey() with the same index, so entries must stay in F2 to F8 order
// without gaps.
const QList<TBillProviderKey>& sbp_ProviderKeys()
{
    static const QList<TBillProviderKey> keys = {
        {Qt::Key_F2, QStringLiteral("Syntell Traffic Fine Payments"), QStringLiteral("SyntellFinePayment"), 171,
         QStringLiteral("Syntell Traffic Fines"), true},
        {Qt::Key_F3, QStringLiteral("Syntell Account Payments"), QStringLiteral("SyntellAccountPayment"), 170,
         QStringLiteral("Syntell Account Payment"), true},
        {Qt::Key_F4, QStringLiteral("S. A Post Office Payments"), QStringLiteral("SapoAcountPayment"), 169,
         QStringLiteral("SAPO Account Payment"), true},
        {Qt::Key_F5, QStringLiteral("PAY@ Traffic Fine Payments"), QStringLiteral("PayAtAcountPayment"), 167,
         QStringLiteral("Pay@ Fine Payment"), true},
        {Qt::Key_F6, QStringLiteral("PAY@ Insurance Policy Payments"), QStringLiteral("PayAtIPPayment"), 168,
         QStringLiteral("Pay@ Insurance Payment"), false},
        {Qt::Key_F7, QStringLiteral("PAY@ Account Payments"), QStringLiteral("PayAtAcountPayment"), 166,
         QStringLiteral("Pay@ Account Payment"), true},
        {Qt::Key_F8, QStringLiteral("Bill Payments"), QStringLiteral("GetSubscriberBillInfo"), 198,
         QStringLiteral("Blu Bill Payment"), true},
    };
    return keys;
}

// On false both outputs are left untouched. "168" returns true with VASPayAtInsurance and
// hasScreen false, which lets the caller record the type without opening anything.
bool sbp_TransTypeFor(const QString& providerID, QString& transType, bool& hasScreen)
{
    const ProviderScreen* s = screenFor(providerID);
    if (!s)
        return false;
    transType = QLatin1String(s->transType);
    hasScreen = s->screen != nullptr;
    return true;
}

TfrmWQM072T::TfrmWQM072T(QWidget* parent, TSysAeonBills& bills) : QDialog(parent), m_bills(bills)
{
    setObjectName(QStringLiteral("frmWQM072T"));
    setWindowTitle(QStringLiteral("Offline Till : Blue Label Bill Payments"));
    auto* layout = new QHBoxLayout(this);

    auto* keys = new QVBoxLayout;
    const QList<TBillProviderKey>& providerKeys = sbp_ProviderKeys();
    for (int i = 0; i < providerKeys.size(); ++i) {
        const TBillProviderKey& k = providerKeys.at(i);
        auto* b = new QPushButton(k.caption, this);
        // Without this, Enter pressed elsewhere in the dialog could click a button. Refusing focus
        // below keeps it in the product grid, where typed text is read as a search.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        // An unreachable provider still gets a button, hidden and disabled, so that indexes into
        // providerButtons and sbp_ProviderKeys() stay the same. It gets no shortcut.
        b->setVisible(k.reachable);
        b->setEnabled(k.reachable);
        keys->addWidget(b);
        providerButtons << b;
        connect(b, &QPushButton::clicked, this, [this, i] { providerKey(i); });
        if (k.reachable) {
            auto* s = new QShortcut(QKeySequence(k.key), this);
            connect(s, &QShortcut::activated, this, [this, i] { providerKey(i); });
        }
    }
    keys->addStretch();
    layout->addLayout(keys);

    auto* centre = new QVBoxLayout;
    grdProducts = new QTableWidget(1, 6, this);
    grdProducts->setObjectName(QStringLiteral("grdProducts"));
    grdProducts->setHorizontalHeaderLabels({QStringLiteral("Provider"), QStringLiteral("Product Name"),
                                            QStringLiteral("Provider ID"), QStringLiteral("Category"),
                                            QStringLiteral("Region"), QStringLiteral("Product ID")});
    for (int c = 0; c < 6; ++c)
        grdProducts->setColumnWidth(c, kWidths[c]);
    grdProducts->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdProducts->setSelectionMode(QAbstractItemView::SingleSelection);
    grdProducts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdProducts->verticalHeader()->hide();
    grdProducts->installEventFilter(this);
    connect(grdProducts, &QTableWidget::cellDoubleClicked, this, [this] { SelectPaymentForm(); });
    centre->addWidget(grdProducts);
    // Shows the text typed over the grid. Its visibility also tells btnCloseClick() that such a
    // search is under way.
    lblSearchFooter = new QLabel(this);
    lblSearchFooter->hide();
    centre->addWidget(lblSearchFooter);

    pnlSearch = new QWidget(this);
    auto* search = new QGridLayout(pnlSearch);
    edSearch = new QLineEdit(pnlSearch);
    search->addWidget(edSearch, 0, 0, 1, 4);
    btnSearchProvider = new QPushButton(QStringLiteral("Provider"), pnlSearch);
    btnSearchDesc = new QPushButton(QStringLiteral("Product Name"), pnlSearch);
    btnSearchBarcode = new QPushButton(QStringLiteral("Product ID"), pnlSearch);
    btnSearchCLose = new QPushButton(QStringLiteral("Exit Search"), pnlSearch);
    int col = 0;
    for (QPushButton* b : {btnSearchProvider, btnSearchDesc, btnSearchBarcode, btnSearchCLose}) {
        b->setAutoDefault(false);
        search->addWidget(b, 1, col++);
    }
    keyboard = new TTouchKeyboard(pnlSearch);
    search->addWidget(keyboard, 2, 0, 1, 4);
    pnlSearch->hide();
    centre->addWidget(pnlSearch);
    connect(btnSearchProvider, &QPushButton::clicked, this,
            [this] { searchBy(TBluProductFilter::Search::ProviderName); });
    connect(btnSearchDesc, &QPushButton::clicked, this, [this] { searchBy(TBluProductFilter::Search::ProductName); });
    connect(btnSearchBarcode, &QPushButton::clicked, this, [this] { searchBy(TBluProductFilter::Search::ProductID); });
    connect(btnSearchCLose, &QPushButton::clicked, this, &TfrmWQM072T::btnSearchCLoseClick);

    auto* scroll = new QHBoxLayout;
    btnGridTop = new QPushButton(QStringLiteral("Top"), this);
    btnGridPrev = new QPushButton(QStringLiteral("Up"), this);
    btnGridNext = new QPushButton(QStringLiteral("Down"), this);
    btnGridBottom = new QPushButton(QStringLiteral("Bottom"), this);
    for (QPushButton* b : {btnGridTop, btnGridPrev, btnGridNext, btnGridBottom}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        scroll->addWidget(b);
    }
    connect(btnGridTop, &QPushButton::clicked, this, [this] { goToRow(0); });
    // The row asked for may fall outside the list; goToRow() brings it back into range.
    connect(btnGridPrev, &QPushButton::clicked, this, [this] { goToRow(grdProducts->currentRow() - 1); });
    connect(btnGridNext, &QPushButton::clicked, this, [this] { goToRow(grdProducts->currentRow() + 1); });
    connect(btnGridBottom, &QPushButton::clicked, this, [this] { goToRow(grdProducts->rowCount() - 1); });
    centre->addLayout(scroll);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->addPanel(QString(), 120);
    StatusBar1->addPanel();
    centre->addWidget(StatusBar1);
    layout->addLayout(centre, 1);

    auto* actions = new QVBoxLayout;
    btnSearch = new QPushButton(QStringLiteral("Search Product"), this);
    btnRestore = new QPushButton(QStringLiteral("Restore View"), this);
    btnRefreshStock = new QPushButton(QStringLiteral("Refresh Products"), this);
    btnSelect = new QPushButton(QStringLiteral("Select Product"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {btnSearch, btnRestore, btnRefreshStock, btnSelect, btnClose}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        actions->addWidget(b);
    }
    actions->addStretch();
    layout->addLayout(actions);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmWQM072T::btnSearchClick);
    connect(btnRestore, &QPushButton::clicked, this, &TfrmWQM072T::btnRestoreClick);
    connect(btnRefreshStock, &QPushButton::clicked, this, &TfrmWQM072T::btnRefreshStockClick);
    connect(btnSelect, &QPushButton::clicked, this, &TfrmWQM072T::SelectPaymentForm);
    connect(btnClose, &QPushButton::clicked, this, &TfrmWQM072T::btnCloseClick);
    // Restore has two sequences, and the button picture set in FormShow() shows the second,
    // CTRL-N.
    const std::pair<QKeySequence, void (TfrmWQM072T::*)()> shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_S), &TfrmWQM072T::btnSearchClick},
        {QKeySequence(Qt::CTRL | Qt::Key_R), &TfrmWQM072T::btnRestoreClick},
        // The key its picture shows.
        {QKeySequence(Qt::CTRL | Qt::Key_N), &TfrmWQM072T::btnRestoreClick},
        {QKeySequence(Qt::CTRL | Qt::Key_L), &TfrmWQM072T::btnRefreshStockClick},
    };
    for (const auto& [sequence, slot] : shortcuts)
        connect(new QShortcut(sequence, this), &QShortcut::activated, this, slot);

    // Opening the lookup is held in a callable, so it can be replaced. If it is empty,
    // btnRefreshStockClick() goes straight to the reload.
    RunLookupScreen = [this] {
        TfrmWQM072TI lookup(this);
        ui::execModal(lookup);
    };
    resize(1100, 640);
}

// A dialog gets a show event each time it is shown, but the opening steps must run once. The flag
// is set before FormShow() so that a show event arriving while one of its messages is open cannot
// start them again.
void TfrmWQM072T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

// A missing cash account or an empty BRANCH parameter 107 ends the opening before any product is
// read. The dialog stays open with its single blank row.
void TfrmWQM072T::FormShow()
{
    if (ui::isKeyboardLayout()) {
        // Index 0 gives F2 and index 6 gives F8, matching the keys in sbp_ProviderKeys().
        for (int i = 0; i < providerButtons.size(); ++i)
            ui::setKeyPicture(providerButtons.at(i), QStringLiteral("F%1").arg(i + 2));
        ui::setKeyPicture(btnRefreshStock, QStringLiteral("CTRL-L"));
        ui::setKeyPicture(btnRestore, QStringLiteral("CTRL-N"));
        ui::setKeyPicture(btnSearch, QStringLiteral("CTRL+S"));
        ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    }
    const QString routine = QStringLiteral("FormShow");
    if (Glob().DefaultCashAccount.trimmed().isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("072T-01"), kNoCashAccount, kUnit, routine);
        return;
    }
    if (sfg_GetTillParam(QStringLiteral("BRANCH"), 107).trimmed().isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("072T-02"), kNoStockCode, kUnit, routine);
        return;
    }
    m_bills.LoadSettings();
    bool ok = false;
    const int port = m_bills.Port.toInt(&ok);
    // Text that is not a number fails through ok, and a number such as 70000 fails the range test.
    // Either way this is only a warning, and the product list is still loaded.
    if (!ok || port < 1 || port > 65535)
        sfg_ShowWarning(kBadPortText.arg(m_bills.Port));
    Load_Provider_Products();
}

// Puts the products in the grid and leaves the first row current with the focus on the grid, ready
// for Enter or typing. The column order here is what SelectPaymentForm() and the typed search rely
// on.
void TfrmWQM072T::fill(const QList<TBluProduct>& rows)
{
    // Old items go first. With no products one row remains, and without this it would still show a
    // product from the previous list that could be chosen.
    grdProducts->clearContents();
    // An empty list keeps one blank row whose cells have no items, so code that reads a cell must
    // allow for a null item.
    grdProducts->setRowCount(qMax(1, int(rows.size())));
    for (int r = 0; r < rows.size(); ++r) {
        const TBluProduct& p = rows.at(r);
        const QString values[] = {p.ProviderName, p.ProductName, QString::number(p.ProviderID),
                                  p.Category,     p.Region,      QString::number(p.ProductID)};
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(values[c]);
            if (c == 2)
                item->setTextAlignment(Qt::AlignCenter);
            grdProducts->setItem(r, c, item);
        }
    }
    grdProducts->setCurrentCell(0, 0);
    grdProducts->setEnabled(true);
    grdProducts->setFocus();
}

// Every way of changing the list ends here. On a failed read the grid is emptied before the error
// is shown, so products from the earlier filter cannot be picked. Provider reads are reported
// under a different code from the other reads.
void TfrmWQM072T::Load_Provider_Products(const TBluProductFilter& filter)
{
    QList<TBluProduct> rows;
    QString error;
    if (!sbp_ReadProducts(filter, rows, error)) {
        fill({});
        sfg_ShowSystemError(filter.byProvider ? QStringLiteral("999999") : QStringLiteral("072T-03"),
                            kListError.arg(error), kUnit, QStringLiteral("Load_Provider_Products"));
        return;
    }
    fill(rows);
}

// Runs for both the button and its function key, with the index into sbp_ProviderKeys(). It
// records the event type for the later lookup and then lists that provider's products.
void TfrmWQM072T::providerKey(int index)
{
    const TBillProviderKey& k = sbp_ProviderKeys().at(index);
    if (!k.reachable)
        return;
    m_bills.BillLookupEventType = k.eventType;
    // Only the F2 provider sets the till number; the other keys leave BillTillID as it was.
    if (k.key == Qt::Key_F2)
        m_bills.BillTillID = Glob().SessionTillNo;
    TBluProductFilter f;
    f.byProvider = true;
    f.providerID = k.providerID;
    f.providerName = k.providerName;
    Load_Provider_Products(f);
}

void TfrmWQM072T::btnSearchClick()
{
    pnlSearch->show();
    edSearch->setFocus();
}

// Blank text leaves the panel open and the list unchanged. Otherwise a fresh filter is built, so a
// provider chosen earlier does not narrow the search, and the load moves the focus back to the
// grid.
void TfrmWQM072T::searchBy(TBluProductFilter::Search search)
{
    const QString text = edSearch->text().trimmed();
    if (text.isEmpty())
        return;
    pnlSearch->hide();
    TBluProductFilter f;
    f.search = search;
    f.text = text;
    Load_Provider_Products(f);
}

void TfrmWQM072T::btnSearchCLoseClick()
{
    pnlSearch->hide();
    grdProducts->setFocus();
}

// The list is read again however the lookup ended, and with the default filter, so an earlier
// provider choice or search is dropped.
void TfrmWQM072T::btnRefreshStockClick()
{
    if (RunLookupScreen)
        RunLookupScreen();
    Load_Provider_Products();
}

void TfrmWQM072T::goToRow(int row)
{
    if (grdProducts->rowCount() == 0)
        return;
    // Keeps the move inside the list. With 10 rows, Up from row 0 asks for -1 and gets 0, and Down
    // from row 9 asks for 10 and gets 9.
    row = qBound(0, row, grdProducts->rowCount() - 1);
    grdProducts->setCurrentCell(row, 0);
    grdProducts->scrollToItem(grdProducts->item(row, 0), QAbstractItemView::PositionAtTop);
    grdProducts->setFocus();
}

// Copies the current row into m_bills, then decides by provider ID whether a payment screen
// follows. Columns 2, 5 and 1 are the provider ID, product ID and product name as fill() lays them
// out.
void TfrmWQM072T::SelectPaymentForm()
{
    const int row = grdProducts->currentRow();
    const auto cell = [&](int c) {
        // Gives empty text when there is no current row or the cell has no item, as on the blank
        // row of an empty list.
        const QTableWidgetItem* item = row < 0 ? nullptr : grdProducts->item(row, c);
        return item ? item->text() : QString();
    };
    m_bills.BillProviderID = cell(2);
    m_bills.BillProductID = cell(5);
    m_bills.BillProductName = cell(1);
    m_bills.BillTerminalID = Glob().CardTerminal.DeviceID;
    QString transType;
    bool hasScreen = false;
    // A provider that is not in the table ends here without a message, and so does the blank row.
    // By now the IDs in m_bills have already been overwritten, but BillTransType keeps its earlier
    // value.
    if (!sbp_TransTypeFor(m_bills.BillProviderID, transType, hasScreen))
        return;
    m_bills.BillTransType = transType;
    if (hasScreen)
        ShowPaymentForm(m_bills.BillProviderID);
}

// Call this only for a provider whose table entry has a screen, as SelectPaymentForm() does. The
// fallback message reads that entry's caption without testing for null.
void TfrmWQM072T::ShowPaymentForm(const QString& providerID)
{
    const TBillPickSelection selection{m_bills.BillProviderID, m_bills.BillProductID, m_bills.BillProductName,
                                       m_bills.BillTerminalID};
    TBillPaymentScreens* screens = svas_BillPaymentScreens();
    // The same message covers both cases: no screens installed, and an installed set that returns
    // false for this provider.
    if (!screens || !screens->ShowPaymentForm(providerID, selection, this))
        sfg_ShowMessage(kNotAvailable.arg(QLatin1String(screenFor(providerID)->screen)));
}

// Works in two steps. While a typed search is showing, the first call only ends it and clears its
// text; the next one closes the dialog.
void TfrmWQM072T::btnCloseClick()
{
    if (lblSearchFooter->isVisible()) {
        lblSearchFooter->hide();
        m_typed.clear();
        sfg_StatusBarReset(StatusBar1, 1);
        grdProducts->setFocus();
        return;
    }
    QDialog::reject();
}

// Enter chooses the row; typed text finds the first product whose name starts with it.
bool TfrmWQM072T::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == grdProducts && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            SelectPaymentForm();
            return true;
        }
        // Backspace with nothing typed is not a printable character either, so it falls through to
        // the normal handling.
        if (k->key() == Qt::Key_Backspace && !m_typed.isEmpty()) {
            m_typed.chop(1);
        } else if (!k->text().isEmpty() && k->text().at(0).isPrint() &&
                   !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            m_typed += k->text();
        } else {
            return QDialog::eventFilter(watched, e);
        }
        lblSearchFooter->setText(QStringLiteral("Search: %1").arg(m_typed));
        lblSearchFooter->setVisible(!m_typed.isEmpty());
        // The whole text is matched again from the top after each key, ignoring case. With
        // "Airtime", "City Power" and "City Water", typing "city w" picks the third row, and
        // deleting back to "city" returns to the second. When nothing matches, the current row
        // stays.
        for (int r = 0; r < grdProducts->rowCount(); ++r) {
            const QTableWidgetItem* item = grdProducts->item(r, 1);
            if (item && item->text().startsWith(m_typed, Qt::CaseInsensitive)) {
                grdProducts->setCurrentCell(r, 0);
                break;
            }
        }
        // The key is used up here, otherwise the grid's own keyboard search would also move the
        // row.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace bluelabel
} // namespace till
