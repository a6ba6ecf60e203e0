// The document re-print screen: stored documents of a date, viewed or printed again.
#include "print/screens/WQM600T.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SysPrintControl.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

namespace {
// What the list's keys say while no document is chosen (none listed).
const QString kChooseDocumentFirst = QStringLiteral("Choose a document in the list first.");
} // namespace

namespace {
const QString k600 = QStringLiteral("WQM600T");
const QString k601 = QStringLiteral("WQM601T");

// The locale is fixed, so 1234.5 reads 1,234.50 whatever regional settings the till has. It is
// static, so it is built on the first call and reused for the later cells.
QString money(double v)
{
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return grouped.toString(v, 'f', 2);
}

// One row ties a stored type code to its name in the list and to the opening words of its re-print
// question. The two lookups below scan the same table, so both stay in step.
struct TypeName {
    const char* txTp;
    const char* shown;
    const char* question;
};
// Codes are compared exactly, including case. The question texts end in a space because the
// document number is joined straight on.
const TypeName kTypes[] = {
    {"POSCSH", "Cash Sale", "Print CASH SALE : "},     {"POSASL", "Account Sale", "Print ACCOUNT SALE : "},
    {"POSCSR", "Cash Return", "Print CASH RETURN : "}, {"POSART", "Account Return", "Print ACCOUNT RETURN : "},
    {"DEBPMT", "Payment", "Print PAYMENT : "},         {"DEBPMR", "Payment.Reversal", "Print PAYMENT RETURN : "}};

// The button never takes the focus, so a click leaves it in the list or date field and the keys
// keep working there. The key passed in is only for the picture on the button; what the key does
// is decided in each dialog's keyPressEvent, so the two must be changed together.
QPushButton* addButton(QWidget* owner, QBoxLayout* box, const char* name, const QString& caption, const QString& key)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QLatin1String(name));
    b->setFocusPolicy(Qt::NoFocus);
    if (ui::isKeyboardLayout())
        ui::setKeyPicture(b, key);
    box->addWidget(b);
    return b;
}
} // namespace

// A code that is not in the table comes back unchanged, so its row in the list still shows a type:
// POSCSH gives "Cash Sale", an unlisted code gives itself.
QString sdv_TxTpName(const QString& txTp)
{
    for (const TypeName& t : kTypes)
        if (txTp == QLatin1String(t.txTp))
            return QLatin1String(t.shown);
    return txTp;
}

// POSASL with number 1234 gives "Print ACCOUNT SALE : 1234 ?". Unlike the name lookup, an unlisted
// code has no fallback and gives an empty string.
QString sdv_ReprintQuestion(const QString& txTp, const QString& docNo)
{
    for (const TypeName& t : kTypes)
        if (txTp == QLatin1String(t.txTp))
            return QLatin1String(t.question) + docNo + QStringLiteral(" ?");
    return {};
}

// ------------------------------------------------------------------ TfrmWQM600T

TfrmWQM600T::TfrmWQM600T(QWidget* parent) : QDialog(parent)
{
    // The constructor only builds the widgets and fills in a starting date. The documents are read
    // later, in the first show event, so an SQL error can close a dialog that is already on
    // screen.
    setObjectName(QStringLiteral("frmWQM600T"));
    setWindowTitle(QStringLiteral("View & Re-Print a Document"));
    resize(1000, 600);
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Transaction Date"), this));
    edTranDate = new QLineEdit(this);
    edTranDate->setObjectName(QStringLiteral("edTranDate"));
    edTranDate->setInputMask(QString());
    edTranDate->installEventFilter(this);
    top->addWidget(edTranDate);
    btnSelect = new QPushButton(QStringLiteral("Select"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    connect(btnSelect, &QPushButton::clicked, this, [this] { btnSelectClick(); });
    top->addWidget(btnSelect);
    top->addStretch();
    root->addLayout(top);
    // The keyboard layout picks the date with the keys alone.
    btnSelect->setVisible(!ui::isKeyboardLayout());

    cxGrid = new QTableWidget(0, 8, this);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    cxGrid->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Cashup No."), QStringLiteral("Doc.Type"),
                                       QStringLiteral("Doc.No"), QStringLiteral("Account"), QStringLiteral("Name"),
                                       QStringLiteral("Total (Excl)"), QStringLiteral("Total (Incl)")});
    cxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid->verticalHeader()->hide();
    // The filter sees the list's keys before the table does; otherwise the table would use letters
    // for its own search by typing.
    cxGrid->installEventFilter(this);
    root->addWidget(cxGrid, 1);

    auto* buttons = new QHBoxLayout;
    auto* close = addButton(this, buttons, "btnClose", QStringLiteral("  Close"), QStringLiteral("ESC"));
    auto* view = addButton(this, buttons, "btnView", QStringLiteral("View Document"), QStringLiteral("F2"));
    auto* reprint = addButton(this, buttons, "btnReprint", QStringLiteral("Re-Print Document"), QStringLiteral("F5"));
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    connect(view, &QPushButton::clicked, this, [this] { btnViewClick(); });
    connect(reprint, &QPushButton::clicked, this, [this] { btnReprintClick(); });
    buttons->addStretch();
    root->addLayout(buttons);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->addPanel(k600, 60);
    StatusBar1->addPanel(QString(), -1);
    // Index 1 is the panel that btnSelectClick names for its messages, so the order of the
    // addPanel calls matters.
    StatusBar1->setOwnerDrawn(1, true);
    root->addWidget(StatusBar1);
    // The first BuildGrid takes its date from this field, so the text has to be there before the
    // dialog is shown.
    edTranDate->setText(sfg_DateString(0));
}

// A dialog gets further show events, for instance when it is restored after being minimised. The
// flag limits the automatic read to the first one, so the row the user was on is not lost.
void TfrmWQM600T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    // A zero timer puts the close off until control is back in the event loop. Calling done() here
    // would end the dialog while it is still being shown.
    if (!BuildGrid())
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
}

// False means the query failed and the error was already reported; a date without documents is a
// success with an empty list. The old rows are cleared only after the query has opened, so after a
// failure they are still there.
bool TfrmWQM600T::BuildGrid()
{
    const SysGlobals& g = Glob();
    sfg_SetCursor(QStringLiteral("SQL"));
    // Only the session's own company and branch are read. The highest RecID comes first, so that
    // document becomes row 0, which is selected at the end.
    TillQuery q(
        QStringLiteral("SELECT TranDate, TxTp, DocNo, Account, Name, CashupNumber, TotalExcl, TotalIncl FROM DOCHeader "
                       "WHERE CO = ? AND Branch = ? AND TranDate = ? ORDER BY RecID DESC"),
        {g.SessionCO, g.DebtorBranch, edTranDate->text()});
    const bool ok = q.open();
    // The cursor is reset before the result is tested, so the error message does not appear under
    // the SQL cursor and neither path can leave it set.
    sfg_SetCursor(QStringLiteral("RESET"));
    if (!ok) {
        sfg_ShowSystemError(QStringLiteral("600T-001"),
                            QStringLiteral("SQL Error reading object \"DOCHeader\". Reason: ") + q.error(), k600,
                            QStringLiteral("BuildGrid"));
        return false;
    }
    cxGrid->setRowCount(0);
    while (q.next()) {
        const int row = cxGrid->rowCount();
        cxGrid->insertRow(row);
        const QString txTp = q.str(QStringLiteral("TxTp"));
        // The order must match the header labels, and other code relies on the positions: viewing
        // and re-printing read the type from column 2 and the number from column 3, and columns 6
        // and 7 are aligned as amounts.
        const QString cells[8] = {q.str(QStringLiteral("TranDate")),
                                  q.str(QStringLiteral("CashupNumber")),
                                  sdv_TxTpName(txTp),
                                  q.str(QStringLiteral("DocNo")),
                                  q.str(QStringLiteral("Account")),
                                  q.str(QStringLiteral("Name")),
                                  money(q.toDbl(QStringLiteral("TotalExcl"))),
                                  money(q.toDbl(QStringLiteral("TotalIncl")))};
        for (int c = 0; c < 8; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c >= 6)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The cell shows the readable name, so the raw code is kept beside it as user data.
            // Viewing and re-printing need the code, since the name would not match TxTp in the
            // tables.
            if (c == 2)
                item->setData(Qt::UserRole, txTp);
            cxGrid->setItem(row, c, item);
        }
    }
    // The focus goes where the next key is useful: with no rows, to the date with its text
    // selected so that typing replaces it; with rows, to the first document, so F2 and F5 have a
    // current row at once.
    if (cxGrid->rowCount() == 0) {
        edTranDate->selectAll();
        edTranDate->setFocus();
    } else {
        cxGrid->setCurrentCell(0, 0);
        cxGrid->setFocus();
    }
    return true;
}

// The Select button and Enter in the date field both end up here. A blank date is refused before
// the query, so the list on screen stays as it was.
void TfrmWQM600T::btnSelectClick()
{
    const QString day = edTranDate->text().trimmed();
    if (day.isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("Enter the date of the documents."), StatusBar1,
                             1);
        return;
    }
    // A day without documents says so: the empty list alone reads as a key not taken.
    if (BuildGrid() && cxGrid->rowCount() == 0)
        sfg_StatusBarMessage(QStringLiteral("Info"), QStringLiteral("No document was stored on %1.").arg(day),
                             StatusBar1, 1);
}

void TfrmWQM600T::btnViewClick()
{
    // The current row is -1 when no cell is current, as in an empty list. Without this test the
    // item lookups below would return null and be dereferenced.
    const int row = cxGrid->currentRow();
    if (row < 0) {
        sfg_ShowInformation(kChooseDocumentFirst);
        return;
    }
    TfrmWQM601T view(this);
    // Both key values must be set before the dialog is shown, because its first show event reads
    // the document with them. The type is the stored code from the user data, not the text in the
    // cell.
    view.xTxTp = cxGrid->item(row, 2)->data(Qt::UserRole).toString();
    view.xDocNo = cxGrid->item(row, 3)->text();
    ui::execModal(view);
}

// Asks first and then prints, so answering no leaves the print control's fields untouched. The
// document is named by type code and number, the same pair the view dialog uses.
void TfrmWQM600T::btnReprintClick()
{
    const int row = cxGrid->currentRow();
    if (row < 0) {
        sfg_ShowInformation(kChooseDocumentFirst);
        return;
    }
    const QString txTp = cxGrid->item(row, 2)->data(Qt::UserRole).toString();
    const QString docNo = cxGrid->item(row, 3)->text();
    if (!sfg_AskYesNo(QStringLiteral("RE-Print Slip"), sdv_ReprintQuestion(txTp, docNo)))
        return;
    // The call to sp_PrintControl takes no arguments: the document and the re-print mark are
    // handed over in this object, so they must be set before it.
    TPrintControl& c = PrintCtl();
    c.PrintTxTp = txTp;
    c.PrintDocNo = docNo;
    c.PrintIsReprint = true;
    const bool ok = sp_PrintControl();
    // The object outlives this call, so the mark is taken off before the result is looked at.
    // Otherwise a failed re-print could leave the next ordinary print marked as a re-print.
    c.PrintIsReprint = false;
    if (!ok)
        sfg_ShowWarning(Glob().LastErrorText);
}

// Keys arrive here when the focused widget has not used them. The event filter lets Escape, F2 and
// F5 through from the list for that reason.
void TfrmWQM600T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_F2:
        btnViewClick();
        return;
    case Qt::Key_F5:
        btnReprintClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

// Returning true consumes the key, so neither the watched widget nor the dialog sees it. For the
// date field this keeps Enter from also reaching QDialog, which would press its default button. In
// an empty list the row test fails and keys take their normal course.
bool TfrmWQM600T::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (watched == edTranDate && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            btnSelectClick();
            return true;
        }
        // Any key but the screen's own in a list with rows views the document.
        if (watched == cxGrid && cxGrid->rowCount() > 0 && k->key() != Qt::Key_Escape && k->key() != Qt::Key_F2 &&
            k->key() != Qt::Key_F5 && k->key() != Qt::Key_Up && k->key() != Qt::Key_Down &&
            k->key() != Qt::Key_PageUp && k->key() != Qt::Key_PageDown && k->key() != Qt::Key_Home &&
            k->key() != Qt::Key_End) {
            // Enter or a letter opens the document this way. A new shortcut in keyPressEvent must
            // also be excluded in the condition above, or it would open the document while the
            // list has the focus.
            btnViewClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// ------------------------------------------------------------------ TfrmWQM601T

TfrmWQM601T::TfrmWQM601T(QWidget* parent) : QDialog(parent)
{
    // The dialog starts with empty fields. Each one is known by its object name, which ExtractData
    // uses to fill it, so renaming a field here means changing the name there too.
    setObjectName(QStringLiteral("frmWQM601T"));
    setWindowTitle(QStringLiteral("View Document"));
    resize(900, 600);
    auto* root = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    field("edAccount", QStringLiteral("Account No."), head);
    field("edName", QString(), head);
    field("edDocNo", QStringLiteral("Document No."), head);
    field("edTxTp", QStringLiteral("Transaction Type"), head);
    root->addLayout(head);

    // The heading page is added first and becomes index 0, the lines page becomes index 1. The
    // button handlers and linesPageShown use these numbers, so the order of the addWidget calls
    // must stay.
    pages = new QStackedWidget(this);
    auto* heading = new QWidget(pages);
    auto* cols = new QHBoxLayout(heading);
    // Adds one titled column to the heading page and returns its form for the caller to fill. The
    // stretch pushes the rows to the top, so columns with different numbers of fields line up.
    auto section = [&](const QString& title) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(title, heading));
        auto* form = new QFormLayout;
        box->addLayout(form);
        box->addStretch();
        cols->addLayout(box);
        return form;
    };
    QFormLayout* totals = section(QStringLiteral("[ Document Totals ]"));
    field("edTotalExcl", QStringLiteral("Total Excl."), totals);
    field("edTotalVAT", QStringLiteral("Total VAT"), totals);
    field("edTotalIncl", QStringLiteral("Total Incl."), totals);
    field("edTotalTaxable", QStringLiteral("Taxable Sales"), totals);
    field("edTotalExempt", QStringLiteral("Exempt Sales"), totals);
    QFormLayout* tenders = section(QStringLiteral("[ Tendered Values ]"));
    field("edCash", QStringLiteral("CASH"), tenders);
    field("edCheques", QStringLiteral("Cheques"), tenders);
    field("edCreditCards", QStringLiteral("Credit Cards"), tenders);
    field("edVouchers", QStringLiteral("Vouchers"), tenders);
    field("edTransfers", QStringLiteral("Transfers"), tenders);
    field("edTendered", QStringLiteral("Tendered"), tenders);
    field("edChange", QStringLiteral("Change"), tenders);
    field("edRoundUp", QStringLiteral("Round Up"), tenders);
    field("edRoundDown", QStringLiteral("Round Down"), tenders);
    QFormLayout* values = section(QStringLiteral("[ Document Values ]"));
    field("edTillNo", QStringLiteral("Till No."), values);
    field("edReference", QStringLiteral("Reference"), values);
    field("edTranDate", QStringLiteral("Doc.Date/Time"), values);
    field("edTranTime", QString(), values);
    field("edDetails", QStringLiteral("Details"), values);
    field("edAP", QStringLiteral("Period(AP)"), values);
    field("edSalesRep", QStringLiteral("Sales Rep."), values);
    pages->addWidget(heading);

    auto* linesPage = new QWidget(pages);
    auto* linesBox = new QHBoxLayout(linesPage);
    cxLines = new QTableWidget(0, 5, linesPage);
    cxLines->setObjectName(QStringLiteral("cxLines"));
    cxLines->setHorizontalHeaderLabels({QStringLiteral("Stock Code"), QStringLiteral("Link Code"),
                                        QStringLiteral("Description #1"), QStringLiteral("Price Incl."),
                                        QStringLiteral("Line Total (Incl)")});
    cxLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxLines->verticalHeader()->hide();
    linesBox->addWidget(cxLines, 1);
    auto* scroll = new QVBoxLayout;
    for (const char* name : {"btnTop", "btnUp", "btnDown", "btnBottom"}) {
        auto* b = new QPushButton(linesPage); // the grid scrolls with its own keys
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        scroll->addWidget(b);
    }
    scroll->addStretch();
    linesBox->addLayout(scroll);
    pages->addWidget(linesPage);
    root->addWidget(pages, 1);

    auto* buttons = new QHBoxLayout;
    auto* close = addButton(this, buttons, "btnClose", QStringLiteral("  Close"), QStringLiteral("ESC"));
    // These two are kept as members because just one should show at a time. The choice is first
    // made when ExtractData calls btnHeadingClick.
    btnLines = addButton(this, buttons, "btnLines", QStringLiteral("View Detail Lines"), QStringLiteral("F1"));
    btnHeading = addButton(this, buttons, "btnHeading", QStringLiteral("Back to Heading"), QStringLiteral("F2"));
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnLines, &QPushButton::clicked, this, [this] { btnLinesClick(); });
    connect(btnHeading, &QPushButton::clicked, this, [this] { btnHeadingClick(); });
    buttons->addStretch();
    root->addLayout(buttons);
}

// The new field belongs to the dialog or to a widget inside it once the layout takes it over, so
// it is deleted with the dialog. Most callers ignore the returned pointer and the field is found
// again by name.
QLineEdit* TfrmWQM601T::field(const char* name, const QString& caption, QFormLayout* form)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    form->addRow(caption, e);
    return e;
}

// The search covers all levels below the dialog, so fields on the heading page are found too. An
// unknown name gives an empty string, which looks the same as an empty field.
QString TfrmWQM601T::fieldText(const QString& name) const
{
    const auto* e = findChild<QLineEdit*>(name);
    return e ? e->text() : QString();
}

bool TfrmWQM601T::linesPageShown() const { return pages->currentIndex() == 1; }

void TfrmWQM601T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    // The read waits for the first show because xTxTp and xDocNo are filled in after construction.
    // The flag keeps later show events from reading again and jumping back to the heading page.
    m_shown = true;
    // Only an SQL failure closes the dialog. A document that is no longer found counts as success,
    // so the user sees empty fields.
    if (!ExtractData())
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
}

// Reads the header into the named fields and then the detail rows into the table, with two queries
// over the same company, branch, type and number. A false result means an error was already shown,
// and the caller only has to close.
bool TfrmWQM601T::ExtractData()
{
    const SysGlobals& g = Glob();
    // This comes before the queries, so the page and the two buttons agree even when the function
    // returns early.
    btnHeadingClick();
    TillQuery h(QStringLiteral("SELECT * FROM DOCHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?"),
                {g.SessionCO, g.DebtorBranch, xTxTp, xDocNo});
    if (!h.open()) {
        sfg_ShowSystemError(QStringLiteral("601T-001"),
                            QStringLiteral("SQL Error reading object \"DOCHeader\". Reason: ") + h.error(), k601,
                            QStringLiteral("ExtractData"));
        return false;
    }
    if (!h.next())
        return true; // the document went: the screen stays empty
    // A name without a matching field is skipped silently, so a misspelt name shows up only as a
    // field that stays empty.
    auto set = [this](const char* name, const QString& text) {
        if (auto* e = findChild<QLineEdit*>(QLatin1String(name)))
            e->setText(text);
    };
    // Reads from the header row the query stands on, so it may be used only after next() has
    // succeeded. Amounts here have no thousands separator: 1234.5 gives 1234.50, while the detail
    // lines show 1,234.50.
    auto amount = [&h](const char* column) { return QString::number(h.toDbl(QLatin1String(column)), 'f', 2); };
    set("edAccount", h.str(QStringLiteral("Account")));
    set("edName", h.str(QStringLiteral("Name")));
    set("edDocNo", h.str(QStringLiteral("DocNo")));
    QString desc;
    // The description comes back through the second argument. It is looked up by code, not taken
    // from the table that names types in the list, so the two screens may word a type differently.
    sld_GetTxTpDesc(xTxTp, desc);
    set("edTxTp", desc);
    set("edTillNo", h.str(QStringLiteral("TillNo")));
    set("edTranDate", h.str(QStringLiteral("TranDate")));
    set("edTranTime", h.str(QStringLiteral("TranTime")));
    set("edAP", QString::number(h.toInt(QStringLiteral("AP"))));
    set("edSalesRep", h.str(QStringLiteral("SalesRep")));
    set("edReference", h.str(QStringLiteral("Reference")));
    // Pairs each field with its column, since some names differ: edChange is filled from
    // TenderChange and edRoundUp from RoundingUP. The pairs are matched by name, so their order is
    // free.
    const std::pair<const char*, const char*> money[] = {{"edCash", "Cash"},
                                                         {"edCheques", "Cheques"},
                                                         {"edCreditCards", "CreditCards"},
                                                         {"edVouchers", "Vouchers"},
                                                         {"edTransfers", "Transfers"},
                                                         {"edTendered", "Tendered"},
                                                         {"edChange", "TenderChange"},
                                                         {"edRoundDown", "RoundingDown"},
                                                         {"edRoundUp", "RoundingUP"},
                                                         {"edTotalVAT", "TotalVAT"},
                                                         {"edTotalExcl", "TotalExcl"},
                                                         {"edTotalIncl", "TotalIncl"},
                                                         {"edTotalTaxable", "TotalTaxable"},
                                                         {"edTotalExempt", "TotalExempt"}};
    for (const auto& [name, column] : money)
        set(name, amount(column));

    // Sorting by RecID gives the lines a fixed order. A document without lines leaves the table
    // empty and still counts as read.
    TillQuery l(QStringLiteral(
                    "SELECT * FROM DOCDetails WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? ORDER BY RecID"),
                {g.SessionCO, g.DebtorBranch, xTxTp, xDocNo});
    if (!l.open()) {
        sfg_ShowSystemError(QStringLiteral("601T-002"),
                            QStringLiteral("SQL Error reading object \"DOCDetails\". Reason: ") + l.error(), k601,
                            QStringLiteral("ExtractData"));
        return false;
    }
    cxLines->setRowCount(0);
    while (l.next()) {
        const int row = cxLines->rowCount();
        cxLines->insertRow(row);
        // The order follows the table's header labels. The array above is also called money and
        // hides the function of that name, so the call has to be qualified with the namespace.
        const QString cells[5] = {l.str(QStringLiteral("StockCode")), l.str(QStringLiteral("LinkCode")),
                                  l.str(QStringLiteral("Description1")),
                                  ::till::money(l.toDbl(QStringLiteral("PriceIncl"))),
                                  ::till::money(l.toDbl(QStringLiteral("LineTotalIncl")))};
        for (int c = 0; c < 5; ++c)
            cxLines->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    return true;
}

// Works with btnHeadingClick as a pair: each switches the page, hides its own button and shows the
// other, so the visible button leads to the page not shown. Calling it again on the same page
// changes nothing.
void TfrmWQM601T::btnLinesClick()
{
    pages->setCurrentIndex(1);
    btnLines->hide();
    btnHeading->show();
}

void TfrmWQM601T::btnHeadingClick()
{
    pages->setCurrentIndex(0);
    btnHeading->hide();
    btnLines->show();
}

// The keys call the handlers directly rather than clicking the buttons, so F1 and F2 work even
// while the matching button is hidden.
void TfrmWQM601T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_F1:
        btnLinesClick();
        return;
    case Qt::Key_F2:
        btnHeadingClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

} // namespace till
