// The document import screen: quotes, orders and invoices brought into the sale.
#include "sales/screens/WQM002TD.h"

#include <QAbstractButton>

#include "core/DataUTIL.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/TillEditKit.h"
#include "documents/vtDocDetails.h"
#include "documents/vtDocHeader.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/ShutKeys.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "sales/ImportDocument.h"
#include "tender/card/screens/CardScreens.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
using H = DocHeaderCol;
using L = DocLineCol;

// Runs the dialog that stages documents and hands a chosen one to the sale. A typed number becomes
// a waiting header row plus a trigger for the till server, or, for an invoice found on this till,
// a full copy staged as ready. BuildGrid lists the staging rows and restarts timerDocCheck, so the
// list refreshes itself until the dialog ends. The handlers that act on a listed row stop that
// timer first and must rebuild, resume or close before they return. Database changes are collected
// in an SqlBatch and run together, and sDocType holds the request type chosen last.
const QString kUnit = QStringLiteral("WQM002TD");
const QString kNumberLabel = QStringLiteral("Scan / Enter Document No.");
const QString kReadyOnly = QStringLiteral("Only documents with status marked as READY can be imported!");
// Shown in two places: on the status bar when the dialog opens for a sale, and as the answer to F5
// while the invoice action is disabled.
const QString kInvoicesOnReturns = QStringLiteral("Invoices can only be imported when doing a return!");
const QString kNoDocumentChosen =
    QStringLiteral("Choose a requested document in the list first (F2 to F5 request one by its number).");
const QString kHeaderRefused = QStringLiteral("Error Generatong HEADER SQL : ");
const QString kTriggerRefused = QStringLiteral("Error Generating Trigger \r");
// Check_LocalInvoices looks for these two types only, so a return held on this till is not found
// as an invoice.
const QStringList kInvoiceTypes{QStringLiteral("POSCSH"), QStringLiteral("POSASL")};

// One kind of request: type is the letter chooseType keeps in sDocType, label is the prompt beside
// the number field, and requestTxTp is the type written to the staging row and the trigger.
struct RequestType {
    const char* type;
    const char* label;
    const char* requestTxTp;
};
const RequestType kTypes[] = {
    {"Q", "Scan / Enter the Quote No.", "IMPQOT"},
    {"O", "Scan / Enter the Order No.", "IMPORD"},
    {"J", "Scan / Enter the Job Card No.", "IMPJOB"},
    {"I", "Scan / Enter the Invoice No.", "IMPINV"},
};
// Gives null for a letter that is not in the table, including the empty sDocType left by
// resetNumberField. Callers check for null and do nothing.
const RequestType* typeOf(const QString& type)
{
    for (const RequestType& t : kTypes)
        if (type == QLatin1String(t.type))
            return &t;
    return nullptr;
}

// The stored TxTp as the "TxTp" and "Doc.Type" columns show it. An invoice request not answered
// yet shows as an invoice under its request type.
std::pair<QString, QString> mapped(const QString& stored)
{
    const QString t = stored.trimmed().toUpper();
    if (t == QLatin1String("DEBQOT") || t == QLatin1String("IMPQOT"))
        return {QStringLiteral("DEBQOT"), QStringLiteral("Quote")};
    if (t == QLatin1String("DEBSOR") || t == QLatin1String("IMPORD"))
        return {QStringLiteral("DEBSOR"), QStringLiteral("Order")};
    if (t == QLatin1String("WKSJOB") || t == QLatin1String("IMPJOB"))
        return {QStringLiteral("WKSJOB"), QStringLiteral("JobCard")};
    // The stored type is passed on as it is, so POSCSH and POSASL stay apart in the TxTp column
    // that the import and delete handlers read back.
    if (t == QLatin1String("POSCSH") || t == QLatin1String("POSASL") || t == QLatin1String("IMPINV"))
        return {t, QStringLiteral("Invoice")};
    // An unknown type gives two blanks. BuildGrid still lists such a row, with its type cells
    // empty.
    return {QString(), QString()};
}

// The request type that asks for a document of the shown type again.
QString requestTypeOf(const QString& shown)
{
    // Works from the value in the TxTp column. DEBQOT leads back to IMPQOT, while IMPINV leads to
    // itself because mapped leaves an unanswered invoice request under that type.
    const QString t = shown.trimmed().toUpper();
    if (t == QLatin1String("DEBQOT"))
        return QStringLiteral("IMPQOT");
    if (t == QLatin1String("DEBSOR"))
        return QStringLiteral("IMPORD");
    if (t == QLatin1String("WKSJOB"))
        return QStringLiteral("IMPJOB");
    if (t == QLatin1String("POSCSH") || t == QLatin1String("POSASL") || t == QLatin1String("IMPINV"))
        return QStringLiteral("IMPINV");
    return QString();
}

// A shown row's staging rows: under its document type and under the type that requested it,
// which the till-server program may not have replaced yet.
void deleteStaged(const QString& shownTxTp, const QString& docNo, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    QStringList types{shownTxTp};
    const QString request = requestTypeOf(shownTxTp);
    // A quote shown as DEBQOT is deleted under DEBQOT and IMPQOT. A row shown as IMPINV is its own
    // request type, so the list keeps one entry instead of a duplicate.
    if (!request.isEmpty() && request != shownTxTp)
        types << request;
    const SqlInList in = sfg_QuotedList(types, int(types.size()) - 1);
    // Header and lines go in the same batch, so a document does not leave lines behind when its
    // header is removed.
    for (const char* table : {"ImportHeader", "ImportDetails"}) {
        SqlStatement s(QStringLiteral("DELETE FROM %1 WHERE CO = ? AND Branch = ? AND DocNo = ? AND TxTp IN (%2)")
                           .arg(QString::fromLatin1(table), in.sql));
        // Values are bound in the order of the question marks: company, branch and number first,
        // then the types, because the IN list ends the statement.
        s.bind(g.SessionCO).bind(g.SessionBranch).bind(docNo);
        in.bindTo(s);
        batch.add(s);
    }
}

// Text for the Status column. A code other than 0, 2 or 5 gives a blank cell, and statusColour
// gives no background for it either. A new code needs an entry in both functions.
QString statusText(const QString& status)
{
    if (status == QLatin1String("0"))
        return QStringLiteral("Waiting");
    if (status == QLatin1String("2"))
        return QStringLiteral("ERROR");
    if (status == QLatin1String("5"))
        return QStringLiteral("READY");
    return QString();
}
QString statusColour(const QString& status)
{
    if (status == QLatin1String("0"))
        return QStringLiteral("#FFFFF0");
    if (status == QLatin1String("2"))
        return QStringLiteral("#FFB0B0");
    if (status == QLatin1String("5"))
        return QStringLiteral("#F2F9F2");
    return QString();
}
} // namespace

// Builds the widgets and connections once. What depends on the sale, such as the invoice button
// and the emptied staging tables, is set in showEvent, because xTxTp is filled in after
// construction.
TfrmWQM002TD::TfrmWQM002TD(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM002TD"));
    setWindowTitle(QStringLiteral("Import Document Function"));
    setModal(true);
    resize(1000, 620);

    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Document Import Request"), this);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16pt;"));
    outer->addWidget(heading);

    auto* requests = new QGroupBox(QStringLiteral("[ IMPORT REQUEST ]"), this);
    auto* rl = new QHBoxLayout(requests);
    // Shared maker for the dialog's buttons. The object name is set as well as the caption, so a
    // button can be found by name whatever its text.
    auto button = [this](const QString& name, const QString& caption, QWidget* parent) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(name);
        b->setMinimumSize(120, 44);
        return b;
    };
    btnQuote = button(QStringLiteral("btnQuote"), QStringLiteral("Quote"), requests);
    btnOrder = button(QStringLiteral("btnOrder"), QStringLiteral("Order"), requests);
    btnJobCard = button(QStringLiteral("btnJobCard"), QStringLiteral("Job Card"), requests);
    btnInvoice = button(QStringLiteral("btnInvoice"), QStringLiteral("Invoice"), requests);
    for (QPushButton* b : {btnQuote, btnOrder, btnJobCard, btnInvoice})
        rl->addWidget(b);
    outer->addWidget(requests);

    auto* numberRow = new QHBoxLayout;
    lblDocNo = new QLabel(kNumberLabel, this);
    lblDocNo->setObjectName(QStringLiteral("lblDocNo"));
    edDocNo = new QLineEdit(this);
    edDocNo->setObjectName(QStringLiteral("edDocNo"));
    edDocNo->setMaxLength(25);
    btnKeypad = button(QStringLiteral("btnKeypad"), QStringLiteral("Keypad"), this);
    numberRow->addWidget(lblDocNo);
    numberRow->addWidget(edDocNo, 1);
    numberRow->addWidget(btnKeypad);
    outer->addLayout(numberRow);

    outer->addWidget(new QLabel(QStringLiteral("[ Documents Awaiting Import ]"), this));
    // Starts with one row, and BuildGrid counts on a row being there for its first record. The
    // header labels below must stay in the order of the Column enum, since cells are written and
    // read by those indexes.
    grdDocs = new QTableWidget(1, ColumnCount, this);
    grdDocs->setObjectName(QStringLiteral("grdDocs"));
    grdDocs->setHorizontalHeaderLabels({QStringLiteral("Doc.Type"), QStringLiteral("Doc.No."),
                                        QStringLiteral("Account"), QStringLiteral("Customer Name"),
                                        QStringLiteral("Amount"), QStringLiteral("Status"), QStringLiteral("TxTp"),
                                        QStringLiteral("Status Code"), QStringLiteral("RecID")});
    grdDocs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDocs->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDocs->setSelectionMode(QAbstractItemView::SingleSelection);
    grdDocs->verticalHeader()->hide();
    outer->addWidget(grdDocs, 1);

    auto* actions = new QHBoxLayout;
    btnImportDocument = button(QStringLiteral("btnImportDocument"), QStringLiteral("Import Document"), this);
    btnResendRequest = button(QStringLiteral("btnResendRequest"), QStringLiteral("Resend Request"), this);
    btnDeleteLine = button(QStringLiteral("btnDeleteLine"), QStringLiteral("Delete Line"), this);
    btnClose = button(QStringLiteral("btnClose"), QStringLiteral("Close"), this);
    for (QPushButton* b : {btnImportDocument, btnResendRequest, btnDeleteLine, btnClose})
        actions->addWidget(b);
    outer->addLayout(actions);

    StatusBar = new ui::TillStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->addPanel(kUnit, 90);
    StatusBar->addPanel();
    outer->addWidget(StatusBar);
    // Push buttons in a QDialog are auto-default, so Return in the number field could press one of
    // them as well as running edDocNoEntered.
    sfg_NoDefaultButtons(this);

    timerDocCheck = new ui::TillTimer(this);

    // Keys are the actions' shortcuts; a disabled action's key does nothing.
    auto key = [this](const QKeySequence& seq, QPushButton* b) {
        // The action belongs to the dialog and has window scope, so the key works wherever the
        // focus is inside it, also while the number is being typed.
        auto* a = new QAction(b->text(), this);
        a->setShortcut(seq);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, b, [b] {
            if (b->isEnabled())
                b->click();
        });
        return a;
    };
    key(Qt::Key_F2, btnQuote);
    key(Qt::Key_F3, btnOrder);
    key(Qt::Key_F4, btnJobCard);
    // The only action kept in a member, because showEvent switches it with the kind of sale. The
    // handler below answers F5 while it is disabled.
    acInvoice = key(Qt::Key_F5, btnInvoice);
    key(Qt::Key_F7, btnResendRequest);
    key(Qt::Key_F8, btnDeleteLine);
    key(Qt::Key_F9, btnImportDocument);
    // F5 on a sale says what the status bar says, as a key must answer.
    (new ui::ShutKeys(this))
        ->add(
            QKeySequence(Qt::Key_F5), [this] { return !acInvoice->isEnabled(); },
            [] { sfg_ShowInformation(kInvoicesOnReturns); });

    connect(btnQuote, &QPushButton::clicked, this, [this] { chooseType(QStringLiteral("Q")); });
    connect(btnOrder, &QPushButton::clicked, this, [this] { chooseType(QStringLiteral("O")); });
    connect(btnJobCard, &QPushButton::clicked, this, [this] { chooseType(QStringLiteral("J")); });
    connect(btnInvoice, &QPushButton::clicked, this, [this] { chooseType(QStringLiteral("I")); });
    connect(edDocNo, &QLineEdit::returnPressed, this, &TfrmWQM002TD::edDocNoEntered);
    connect(btnKeypad, &QPushButton::clicked, this, [this] {
        QVariant value = edDocNo->text();
        // An accepted keypad entry is put in the field and then takes the same path as Return, so
        // the length check and the local invoice lookup apply to it too.
        if (tender_GetCardNumber(value, lblDocNo->text(), TEditType::Text, 0, this)) {
            edDocNo->setText(value.toString());
            edDocNoEntered();
        }
    });
    connect(btnResendRequest, &QPushButton::clicked, this, &TfrmWQM002TD::btnLineRequestClick);
    connect(btnDeleteLine, &QPushButton::clicked, this, &TfrmWQM002TD::btnDeleteLineClick);
    connect(btnImportDocument, &QPushButton::clicked, this, &TfrmWQM002TD::btnImportDocumentClick);
    // QDialog::reject ends in done, so Close and Esc stop the timer in the same way as a finished
    // import.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(timerDocCheck, &ui::TillTimer::OnTimer, this, &TfrmWQM002TD::timerDocCheckTimer);
}

// POSCSR and POSART are the two types that allow invoices. Any other type, an empty one included,
// counts as a sale.
bool TfrmWQM002TD::isReturn() const
{
    const QString t = xTxTp.trimmed();
    return t == QLatin1String("POSCSR") || t == QLatin1String("POSART");
}

void TfrmWQM002TD::message(const QString& kind, const QString& text) { sfg_StatusBarMessage(kind, text, StatusBar, 1); }

// Prepares the dialog at showing: the number field is reset, invoices are allowed or barred by
// xTxTp, the interval is read and the staging tables are emptied. The list is built only if the
// emptying worked.
void TfrmWQM002TD::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Opening.
    resetNumberField();
    xReturn = QStringLiteral("START");
    if (ui::isKeyboardLayout()) {
        const std::pair<QPushButton*, const char*> pictures[] = {
            {btnQuote, "F2"},         {btnOrder, "F3"},      {btnJobCard, "F4"},        {btnInvoice, "F5"},
            {btnResendRequest, "F7"}, {btnDeleteLine, "F8"}, {btnImportDocument, "F9"}, {btnClose, "ESC"}};
        for (const auto& [b, k] : pictures)
            ui::setKeyPicture(b, QString::fromLatin1(k));
    }
    // Button and action are switched together. With only the button disabled, F5 would do nothing
    // at all, since the explanation depends on the action being disabled.
    btnInvoice->setEnabled(isReturn());
    acInvoice->setEnabled(isReturn());
    if (!isReturn())
        message(QStringLiteral("Msg"), kInvoicesOnReturns);
    // The row buttons stay hidden until BuildGrid has read the list without an error.
    for (QPushButton* b : {btnImportDocument, btnResendRequest, btnDeleteLine})
        b->hide();
    timerDocCheck->stop();
    bool seconds = false;
    // The setting is text in seconds. "15" gives 15000 ms, while an empty, non-numeric, zero or
    // negative value falls back to 10 seconds, which keeps the timer from firing without pause.
    int s = Glob().ServerCheckSeconds.trimmed().toInt(&seconds);
    if (!seconds || s <= 0)
        s = 10;
    timerDocCheck->setInterval(s * 1000);

    // Staged documents live while the screen is open.
    SqlBatch batch;
    // There is no WHERE, so rows of other companies and branches go too, although the later
    // queries and deletes filter by company and branch.
    batch.add(SqlStatement(QStringLiteral("DELETE FROM ImportHeader")));
    batch.add(SqlStatement(QStringLiteral("DELETE FROM ImportDetails")));
    m_polling = tData().til_ExecSQL(batch, true);
    if (m_polling)
        BuildGrid();
}

// Every way of closing that goes through QDialog ends here. The timer is stopped first, so no tick
// queries the database for a dialog that is closed.
void TfrmWQM002TD::done(int result)
{
    timerDocCheck->stop();
    QDialog::done(result);
}

// Hides the number entry and forgets the chosen type. It runs at opening and after a request has
// been stored, so the cashier must choose a type again before entering the next number.
void TfrmWQM002TD::resetNumberField()
{
    edDocNo->clear();
    edDocNo->hide();
    lblDocNo->hide();
    btnKeypad->hide();
    lblDocNo->setText(kNumberLabel);
    sDocType.clear();
}

// Shows the number entry with the prompt for the chosen type. Nothing is written until the number
// is confirmed, and choosing another type meanwhile keeps the text already typed.
void TfrmWQM002TD::chooseType(const QString& type)
{
    const RequestType* t = typeOf(type);
    if (!t)
        return;
    sDocType = type;
    lblDocNo->setText(QString::fromLatin1(t->label));
    lblDocNo->show();
    edDocNo->show();
    btnKeypad->show();
    edDocNo->setFocus();
}

// Reads the staging headers again and refills the grid. The timer is stopped at the start and
// restarted only after success, so a failing query does not raise its error box again at each
// tick.
bool TfrmWQM002TD::BuildGrid()
{
    const SysGlobals& g = Glob();
    timerDocCheck->stop();
    sfg_ClearGrid(grdDocs, false, 1);
    sfg_SetCursor(QStringLiteral("BUSY"));
    // Documents already marked as imported are left out. Waiting, failed and ready ones stay in
    // the list, ordered by stored type and number.
    TillQuery q(QStringLiteral("SELECT RecID, TxTp, DocNo, Account, Name, TotalIncl, Status FROM ImportHeader "
                               "WHERE CO = ? AND Branch = ? AND Status <> ? ORDER BY TxTp, DocNo"),
                {g.SessionCO, g.SessionBranch, kStagedImported});
    if (!q.open()) {
        sfg_SetCursor(QStringLiteral("RESET"));
        sfg_ShowSystemError(QStringLiteral("999999"),
                            QStringLiteral("SQL Error on Table: ImportHeader :-\r") + q.error(), kUnit,
                            QStringLiteral("BuildGrid"));
        return false;
    }
    bool first = true;
    while (q.next()) {
        // The first record uses the row the grid already has, and later ones add a row. Three
        // documents therefore fill rows 0, 1 and 2 with no blank row at the end.
        if (!first)
            grdDocs->insertRow(grdDocs->rowCount());
        first = false;
        const int r = grdDocs->rowCount() - 1;
        const QString status = q.str(QStringLiteral("Status")).trimmed();
        const auto [txTp, docType] = mapped(q.str(QStringLiteral("TxTp")));
        // The order must match the Column enum. The state is stored twice: as text for the cashier
        // in ColStatus, and as the raw code in ColStatusCode, which the import compares with
        // kStagedReady. A row in state 2 shows NOT FOUND in place of the customer name.
        const QString cells[ColumnCount] = {
            docType,
            q.str(QStringLiteral("DocNo")),
            q.str(QStringLiteral("Account")),
            status == QLatin1String("2") ? QStringLiteral("NOT FOUND") : q.str(QStringLiteral("Name")),
            QString::asprintf("%.2f", q.toDbl(QStringLiteral("TotalIncl"))),
            statusText(status),
            txTp,
            q.str(QStringLiteral("Status")),
            q.str(QStringLiteral("RecID")),
        };
        const QString colour = statusColour(status);
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == ColDocType)
                item->setTextAlignment(Qt::AlignCenter);
            if (c == ColStatus)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (!colour.isEmpty())
                item->setBackground(QColor(colour));
            grdDocs->setItem(r, c, item);
        }
    }
    // A rebuild puts the selection back on the first row, so the handlers must read their row
    // after stopping the timer.
    grdDocs->setCurrentCell(0, 0);
    for (QPushButton* b : {btnImportDocument, btnResendRequest, btnDeleteLine})
        b->show();
    // The wait starts after the list is filled, so a slow query cannot run into the next tick.
    timerDocCheck->start();
    sfg_SetCursor(QStringLiteral("RESET"));
    return true;
}

// One tick gives one rebuild, and BuildGrid itself starts the next wait. If it fails, polling
// rests until an action of the cashier starts it again.
void TfrmWQM002TD::timerDocCheckTimer()
{
    timerDocCheck->stop();
    BuildGrid();
}

// For handlers that stopped the timer and leave without a rebuild. Nothing is started when
// showEvent could not empty the staging tables, because the list was then never built.
void TfrmWQM002TD::resumePolling()
{
    if (m_polling)
        timerDocCheck->start();
}

int TfrmWQM002TD::selectedRow() const { return grdDocs->currentRow(); }

QString TfrmWQM002TD::cell(int row, int column) const
{
    // No selection gives row -1, and a cell never filled has no item. Both come back as empty
    // text, which the handlers treat as no document chosen.
    const QTableWidgetItem* item = row >= 0 ? grdDocs->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

// Adds a waiting header row for the request to the batch. Nothing reaches the database until the
// caller runs the batch, so false here leaves the stored data as it was.
bool TfrmWQM002TD::requestRow(const QString& requestTxTp, const QString& docNo, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const QString today = sfg_DateString();
    const QString now = sfg_TimeString().left(8);
    TDocHeader r(tData());
    r.Prepare();
    r.zDocTable = QStringLiteral("IMP");
    r.set(H::CO, g.SessionCO);
    r.set(H::Branch, g.SessionBranch);
    r.set(H::TxTp, requestTxTp);
    r.set(H::DocNo, docNo);
    r.set(H::TranDate, today);
    r.set(H::DTODate, today);
    r.set(H::TranTime, now);
    r.set(H::DTOTime, now);
    r.set(H::DTOUser, g.SessionUserCode);
    r.set(H::DTOMacID, g.MachineName);
    // Code 0 is listed as Waiting. The row keeps its place in the list under the request type
    // until its answer arrives.
    r.set(H::Status, QStringLiteral("0"));
    const QString result = r.GenerateSQL();
    // GenerateSQL answers "0" for success. Any other text is the reason, shown on the status bar.
    if (result != QLatin1String("0")) {
        message(QStringLiteral("Error"), kHeaderRefused + result);
        return false;
    }
    batch.add(r.zReturnSQL);
    return true;
}

// Takes the number from Return or the keypad. An invoice held on this till is staged at once;
// anything else becomes a request row and a trigger in one batch. The field is cleared only after
// the batch has run, so after an error the number is still there to try again.
void TfrmWQM002TD::edDocNoEntered()
{
    sfg_StatusBarReset(StatusBar, 1);
    const QString docNo = edDocNo->text();
    if (docNo.trimmed().isEmpty()) {
        edDocNo->setFocus();
        return;
    }
    // Fewer than three characters are refused, not counting blanks at the ends: "12" is too short,
    // "123" goes through.
    if (docNo.trimmed().size() <= 2) {
        message(QStringLiteral("Error"), QStringLiteral("Length of Documents INVALID"));
        edDocNo->setFocus();
        return;
    }
    const RequestType* type = typeOf(sDocType);
    if (!type)
        return;
    SqlBatch batch;

    QString invoiceTxTp;
    // Only invoices are looked up here. Quotes, orders and job cards go straight to the server
    // request.
    if (sDocType == QLatin1String("I") && Check_LocalInvoices(docNo, invoiceTxTp)) {
        // This till sold it: staged READY at once, nothing to request.
        if (!copyLocalInvoice(docNo, invoiceTxTp, batch) || !tData().til_ExecSQL(batch, true))
            return;
        resetNumberField();
        BuildGrid();
        return;
    }

    // The trigger record is shared, so it is cleared before being filled; values from an earlier
    // request could otherwise go along with this one.
    svt_Clear();
    TTriggerRequest& trigger = TriggerRequest();
    trigger.TxTp = QString::fromLatin1(type->requestTxTp);
    trigger.DocNo = docNo;
    if (!requestRow(trigger.TxTp, docNo, batch)) {
        edDocNo->setFocus();
        return;
    }
    // The trigger joins the batch that already holds the request row, so the list does not show a
    // request that was never sent.
    if (!svt_Build(batch)) {
        sfg_ShowSystemError(QStringLiteral("999999"), kTriggerRefused + trigger.ErrorMessage, kUnit,
                            QStringLiteral("edDocNoKeyPress"));
        return;
    }
    if (!tData().til_ExecSQL(batch, true))
        return;
    resetNumberField();
    BuildGrid();
}

// True only when this till has both the header and at least one line of the invoice. On a database
// error it shows the message and returns false, and the caller then goes on to ask the server.
bool TfrmWQM002TD::Check_LocalInvoices(const QString& docNo, QString& txTp)
{
    const SysGlobals& g = Glob();
    const SqlInList in = sfg_QuotedList(kInvoiceTypes, 1);
    SqlStatement hs(
        QStringLiteral("SELECT TxTp FROM DOCHeader WHERE CO = ? AND SourceBranch = ? AND TxTp IN (%1) AND DocNo = ? "
                       "ORDER BY RecID LIMIT 1")
            .arg(in.sql));
    // The binding order follows the statement: company, branch, the invoice types, then the
    // number.
    hs.bind(g.SessionCO).bind(g.SessionBranch);
    in.bindTo(hs);
    hs.bind(docNo);
    TillQuery h(hs);
    if (!h.open()) {
        sfg_ShowSystemError(QStringLiteral("02DT-001"),
                            QStringLiteral("SQL Error on Table: DOCHeader :-\r") + h.error(), kUnit,
                            QStringLiteral("Check_LocalInvoices"));
        return false;
    }
    if (!h.next())
        return false;
    txTp = h.str(QStringLiteral("TxTp"));
    TillQuery l(
        QStringLiteral(
            "SELECT RecID FROM DOCDetails WHERE CO = ? AND SourceBranch = ? AND TxTp = ? AND DocNo = ? LIMIT 1"),
        {g.SessionCO, g.SessionBranch, txTp, docNo});
    if (!l.open()) {
        sfg_ShowSystemError(QStringLiteral("02DT-002"),
                            QStringLiteral("SQL Error on Table: DOCDetails :-\r") + l.error(), kUnit,
                            QStringLiteral("Check_LocalInvoices"));
        return false;
    }
    // A header without lines does not count as found, so such an invoice is requested from the
    // server instead of being staged empty.
    return l.next();
}

// Adds to the batch the statements that stage a sold invoice: delete the earlier copy, insert the
// header, insert the lines. The caller runs the batch, so a refusal halfway changes nothing.
bool TfrmWQM002TD::copyLocalInvoice(const QString& docNo, const QString& txTp, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    TillQuery h(QStringLiteral("SELECT * FROM DOCHeader WHERE CO = ? AND SourceBranch = ? AND TxTp = ? AND DocNo = ? "
                               "ORDER BY RecID LIMIT 1"),
                {g.SessionCO, g.SessionBranch, txTp, docNo});
    TillQuery l(QStringLiteral("SELECT * FROM DOCDetails WHERE CO = ? AND SourceBranch = ? AND TxTp = ? AND DocNo = ? "
                               "ORDER BY LineNo, RecID"),
                {g.SessionCO, g.SessionBranch, txTp, docNo});
    if (!h.open() || !h.next() || !l.open()) {
        sfg_ShowSystemError(QStringLiteral("02DT-002"),
                            QStringLiteral("SQL Error on Table: DOCDetails :-\r") + h.error() + l.error(), kUnit,
                            QStringLiteral("Check_LocalInvoices"));
        return false;
    }
    // An earlier staging of the invoice is replaced whole.
    deleteStaged(txTp, docNo, batch);

    TDocHeader header(tData());
    header.Prepare();
    header.zDocTable = QStringLiteral("IMP");
    header.copyFrom(h.record());
    // The invoice was found by SourceBranch, but the staging list filters on Branch, so the
    // session's branch is written here and on the lines below.
    header.set(H::Branch, g.SessionBranch);
    // Marked ready at once, since there is no server answer to wait for. The import button accepts
    // this state only.
    header.set(H::Status, kStagedReady);
    for (H c : {H::EMail, H::InUsePick, H::DocOrigin, H::DocOriginRef})
        header.set(c, QString());
    const QString result = header.GenerateSQL();
    if (result != QLatin1String("0")) {
        message(QStringLiteral("Error"), kHeaderRefused + result);
        return false;
    }
    batch.add(header.zReturnSQL);

    // Line by line: an item on two lines stays two lines.
    static const L kNotCopied[] = {
        L::SizeItem,     L::SizeCode,     L::FabricItem,   L::DelMthd,       L::CCYCode,
        L::CCYRateDate,  L::CCYRate,      L::CCYPriceExcl, L::CCYPriceIncl,  L::CCYTotalExcl,
        L::CCYTotalIncl, L::CCYTax,       L::Text3,        L::Text4,         L::ImportTxTp,
        L::ImportDocNo,  L::ImportRecID,  L::DispatchID,   L::TovikDiscExcl, L::TovikDiscIncl,
        L::LineNotes,    L::DispatchItem, L::PORequest,    L::POReqNo,       L::POReqQty};
    // The line record has no staging table, so its values go into an insert of their own.
    TDocDetails blank;
    // A freshly prepared record supplies the starting value of the fields that are not copied, so
    // each is reset to what a new line would hold.
    blank.Prepare();
    while (l.next()) {
        TDocDetails line;
        line.Prepare();
        line.copyFrom(l.record());
        line.set(L::Branch, g.SessionBranch);
        for (L c : kNotCopied)
            line.set(c, blank.value(c));
        SqlInsert insert(QStringLiteral("ImportDetails"));
        // Writes every column of the line record by name, so ImportDetails needs a column for each
        // of them. A column added to the record must be added to that table too.
        for (int i = 0; i < line.columnCount(); ++i)
            insert.set(QString::fromLatin1(line.column(i).name), line.valueAt(i));
        batch.add(insert);
    }
    return true;
}

// Asks the server again for the selected document: the staged copy is deleted and a new waiting
// row and trigger take its place. Until the final batch runs, an early return leaves the old copy
// untouched.
void TfrmWQM002TD::btnLineRequestClick()
{
    timerDocCheck->stop();
    const int r = selectedRow();
    const QString docType = cell(r, ColDocType);
    const QString docNo = cell(r, ColDocNo);
    const QString txTp = cell(r, ColTxTp);
    // F7 and F8 work through their buttons even while these are hidden, so the handlers must cope
    // with an empty list.
    if (docNo.trimmed().isEmpty()) {
        sfg_ShowInformation(kNoDocumentChosen);
        resumePolling();
        return;
    }
    if (!sfg_AskYesNo(QStringLiteral("Request Download"), QStringLiteral("Re-Send Download Request for : \r") +
                                                              docType + QLatin1Char(' ') + docNo +
                                                              QStringLiteral(" ?"))) {
        resumePolling();
        return;
    }
    // The trigger and the request are built before anything is deleted; all commit together.
    svt_Clear();
    TTriggerRequest& trigger = TriggerRequest();
    // The grid shows the document type, but the server is asked by request type: a DEBSOR row is
    // requested again as IMPORD.
    trigger.TxTp = requestTypeOf(txTp);
    trigger.DocNo = docNo;
    SqlBatch request;
    if (!svt_Build(request)) {
        sfg_ShowSystemError(QStringLiteral("999999"), kTriggerRefused + trigger.ErrorMessage, kUnit,
                            QStringLiteral("btnLineRequestClick"));
        resumePolling();
        return;
    }
    if (!requestRow(trigger.TxTp, docNo, request)) {
        resumePolling();
        return;
    }
    SqlBatch batch;
    // Deletes first, then the new request. The delete also covers the request type, so in the
    // other order it would remove the row just added.
    deleteStaged(txTp, docNo, batch);
    batch.append(request);
    if (tData().til_ExecSQL(batch, true))
        BuildGrid();
    else
        resumePolling();
}

// Removes the selected document from both staging tables after a question. The grid is not rebuilt
// here, so the row stays visible until the next tick reads the list again.
void TfrmWQM002TD::btnDeleteLineClick()
{
    timerDocCheck->stop();
    const int r = selectedRow();
    const QString docNo = cell(r, ColDocNo);
    if (docNo.trimmed().isEmpty()) {
        sfg_ShowInformation(kNoDocumentChosen);
        resumePolling();
        return;
    }
    if (sfg_AskYesNo(QStringLiteral("DELETE LINE"),
                     QStringLiteral("Delete Document ") + docNo + QStringLiteral(" ?"))) {
        SqlBatch batch;
        deleteStaged(cell(r, ColTxTp), docNo, batch);
        tData().til_ExecSQL(batch, true);
    }
    resumePolling();
}

// Imports the selected document if it is ready and then closes the dialog, whether the import
// succeeded or not. A document that is not ready, or a No to the question, keeps the dialog open
// and polling.
void TfrmWQM002TD::btnImportDocumentClick()
{
    // The row number is used again after the import to write the result, so no rebuild may move
    // the rows in between.
    timerDocCheck->stop();
    const int r = selectedRow();
    const QString docNo = cell(r, ColDocNo);
    const QString account = cell(r, ColAccount);
    const QString txTp = cell(r, ColTxTp);
    const QString statusCode = cell(r, ColStatusCode);
    // With no document in the list the code is empty, so this check also covers the empty row.
    if (statusCode.trimmed() != kStagedReady) {
        message(QStringLiteral("Warn"), kReadyOnly);
        resumePolling();
        return;
    }
    if (!sfg_AskYesNo(QStringLiteral("Info"), QStringLiteral("Import Document No: ") + docNo + QStringLiteral("?"))) {
        resumePolling();
        return;
    }
    sfg_StatusBarReset(StatusBar, 1);
    // The shared import record takes the type and number in and brings ReasonText back when the
    // import fails.
    TDocumentImport& imp = DocumentImport();
    imp.RequestTxTp = txTp;
    imp.RequestDocNo = docNo;
    if (simd_ImportDocument()) {
        grdDocs->item(r, ColStatus)->setText(QStringLiteral("Imported"));
        // Notes the document in the session's list with its type, number, account and till number,
        // only after a successful import.
        Glob().ImportedDocList.append({txTp, docNo, account, Glob().SessionTillNo});
    } else {
        grdDocs->item(r, ColStatus)->setText(imp.ReasonText);
        // The dialog closes right after this, taking the status cell with it, so a reason is also
        // shown in a box of its own.
        if (!imp.ReasonText.trimmed().isEmpty())
            sfg_ShowWarning(QStringLiteral("The document was not imported:\r") + imp.ReasonText);
    }
    done(QDialog::Accepted);
}

} // namespace till
