/*
 * Builds the shared form of a top-up screen, opens it and carries its one sale through a
 * TVasSaleFlow to the closing of the dialog. OpenCommon resets the counters, builds the flow with
 * hooks that call back into the screen, and loads the stock item and currency. RunConfirmedSale
 * then starts the flow, whose hooks ask for the total, the sale line and the requests. The derived
 * screen can build those requests from RequestOfLine, LedgerSender, StoreAnswer and RefuseLine.
 * The widgets must exist before OpenCommon runs, and accept, reject and close end in done, where
 * FormClose clears the document and drops the flow.
 */
#include "vas/prepaid/screens/VasTopupScreen.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/PoleDisplay.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/TillStatus.h"
#include "core/screens/TillEditKit.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/SysTempFiles.h"
#include "platform/ui/ModalHost.h"
#include "vas/prepaid/screens/UnsettledSales.h"

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableWidget>

namespace till {

namespace {
const QString kY = QStringLiteral("Y");
const QString kNoCashAccount = QStringLiteral("The Default CASH Account is NOT defined");
const QString kNoStockCode = QStringLiteral("The Default Stock Code for Blue Label Vouchers NOT Defined");

QString param(const char* code, int no) { return sfg_GetTillParam(QString::fromLatin1(code), no); }
} // namespace

// ---- the number pad ----

TVasNumPad::TVasNumPad(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TKNumPad"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    const QStringList keys = {
        QStringLiteral("BACK"), QStringLiteral("*"), QStringLiteral("-"), QStringLiteral("+"),
        QStringLiteral("7"),    QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
        QStringLiteral("5"),    QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
        QStringLiteral("3"),    QStringLiteral("0"), QStringLiteral("."), QStringLiteral("ENTER")};
    // Sixteen keys fill four rows of four in list order: "7" is at index 4, so it goes to row 1,
    // column 0, and "ENTER" at index 15 to row 3, column 3.
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        auto* b = new QPushButton(key == QLatin1String("BACK")    ? QStringLiteral("Back")
                                  : key == QLatin1String("ENTER") ? QStringLiteral("Enter")
                                                                  : key,
                                  this);
        b->setObjectName(QStringLiteral("btnKey") + key);
        // press types into the widget that has the focus, so a button that took it on a click
        // would receive its own key instead of the field.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(56, 48);
        connect(b, &QPushButton::clicked, this, [this, key] { press(key); });
        grid->addWidget(b, i / 4, i % 4);
    }
}

// Turns a pad key into a key press for the focused widget, so a field handles it like a key of the
// real keyboard, its validator included.
void TVasNumPad::press(const QString& key)
{
    // With no focus, or the focus in another window, the key is dropped, so the pad can't type
    // into a dialog lying over the screen.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window())
        return;
    int code = 0;
    QString text;
    if (key == QLatin1String("BACK"))
        code = Qt::Key_Backspace;
    else if (key == QLatin1String("ENTER"))
        code = Qt::Key_Return;
    else {
        // A line edit inserts the event's text, not its code, so both are needed. For these keys
        // Qt's code equals the character's: "7" gives 0x37, which is Qt::Key_7.
        text = key;
        code = key.at(0).unicode();
    }
    // sendEvent delivers before it returns, so the event can live on the stack; a posted event
    // would have to be on the heap.
    QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
}

// ---- the screen ----

TVasTopupScreen::TVasTopupScreen(TSysAeonMarkedClient& client, const QString& unit, const QString& errorPrefix,
                                 const QString& logPrefix, QWidget* parent)
    : QDialog(parent), m_client(client), m_unit(unit), m_errorPrefix(errorPrefix), m_logPrefix(logPrefix)
{
    setModal(true);
    RunTender = svas_TenderRunner();
    timerCheckServer = new ui::TillTimer(this);
    connect(timerCheckServer, &ui::TillTimer::OnTimer, this, &TVasTopupScreen::timerCheckServerTimer);
}

// Covers a screen that is destroyed without passing through done; m_closed keeps the clearing from
// running twice.
TVasTopupScreen::~TVasTopupScreen()
{
    if (!m_closed)
        FormClose();
}

// The two labels share one place in the bottom row and one shows at a time. Green shows until the
// first timer check has an answer.
void TVasTopupScreen::buildBottom(QWidget* panel)
{
    imgServerGreen = new QLabel(QStringLiteral("Server"), panel);
    imgServerGreen->setObjectName(QStringLiteral("imgServerGreen"));
    imgServerGreen->setStyleSheet(
        QStringLiteral("QLabel { background: rgb(0, 160, 0); color: white; padding: 2px 8px; }"));
    imgServerRed = new QLabel(QStringLiteral("Server"), panel);
    imgServerRed->setObjectName(QStringLiteral("imgServerRed"));
    imgServerRed->setStyleSheet(
        QStringLiteral("QLabel { background: rgb(200, 0, 0); color: white; padding: 2px 8px; }"));
    imgServerRed->hide();
}

QPushButton* TVasTopupScreen::TopupButton(const QString& text, const QString& name)
{
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setMinimumSize(120, 44);
    return b;
}

QLabel* TVasTopupScreen::MakeHeading(const QString& text)
{
    auto* heading = new QLabel(text, this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont big = heading->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    heading->setFont(big);
    return heading;
}

// Needs m_grid only when a button is clicked, so the grid may be made later. btnSelect gets no
// handler here, and the returned layout has no owner until the caller adds it to another.
QLayout* TVasTopupScreen::MakeGridNavigation()
{
    btnSelect = TopupButton(QStringLiteral("Select"), QStringLiteral("btnSelect"));
    btnSelect->setToolTip(QStringLiteral("Select Product"));
    auto* btnGridTop = TopupButton(QStringLiteral("Top"), QStringLiteral("btnGridTop"));
    auto* btnGridPrev = TopupButton(QStringLiteral("Up"), QStringLiteral("btnGridPrev"));
    auto* btnGridNext = TopupButton(QStringLiteral("Down"), QStringLiteral("btnGridNext"));
    auto* btnGridBottom = TopupButton(QStringLiteral("Bottom"), QStringLiteral("btnGridBottom"));
    connect(btnGridTop, &QPushButton::clicked, this, &TVasTopupScreen::btnGridTopClick);
    connect(btnGridPrev, &QPushButton::clicked, this, &TVasTopupScreen::btnGridPrevClick);
    connect(btnGridNext, &QPushButton::clicked, this, &TVasTopupScreen::btnGridNextClick);
    connect(btnGridBottom, &QPushButton::clicked, this, &TVasTopupScreen::btnGridBottomClick);
    auto* nav = new QHBoxLayout;
    for (QPushButton* b : {btnGridTop, btnGridPrev, btnGridNext, btnGridBottom, btnSelect})
        nav->addWidget(b);
    return nav;
}

QLineEdit* TVasTopupScreen::MakeAmountField()
{
    edAmount = new QLineEdit(QStringLiteral("0.00"), this);
    edAmount->setObjectName(QStringLiteral("edAmount"));
    auto* validator = new QDoubleValidator(0, 1e9, 2, edAmount);
    validator->setNotation(QDoubleValidator::StandardNotation);
    // The C locale fixes the decimal sign to ".", which is what the pad types and amount() parses,
    // whatever the language of the machine.
    validator->setLocale(QLocale::c());
    edAmount->setValidator(validator);
    return edAmount;
}

// Must run before LayOutTopupScreen, which places these three widgets, and before
// EnableSaleButtons, which uses both buttons unchecked. btnProceed gets no handler here.
void TVasTopupScreen::MakeSaleButtons()
{
    btnProceed = TopupButton(QStringLiteral("Complete Sale"), QStringLiteral("btnProceed"));
    btnClose = TopupButton(QStringLiteral("Cancel"), QStringLiteral("btnClose"));
    TKNumPad = new TVasNumPad(this);
}

// Installs the dialog's outer layout, so it is called once, after MakeSaleButtons.
void TVasTopupScreen::LayOutTopupScreen(QLabel* heading, QLayout* left)
{
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(TKNumPad, 0, Qt::AlignTop);
    auto* bottom = new QHBoxLayout;
    buildBottom(this);
    bottom->addWidget(imgServerGreen);
    bottom->addWidget(imgServerRed);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    bottom->addWidget(btnProceed);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(heading);
    outer->addLayout(body, 1);
    outer->addLayout(bottom);
    sfg_NoDefaultButtons(this);
    // reject leads to done, so Cancel clears the document like every other way out.
    connect(btnClose, &QPushButton::clicked, this, &TVasTopupScreen::reject);
}

// The counter goes up before the code is made, so the first report of an opening ends in 1. The
// flow's own reports draw from the same counter through NextNumber, which keeps one unbroken
// series.
void TVasTopupScreen::ReportError(const QString& message, const QString& routine, bool logged)
{
    ++sErrorCounter;
    const QString code = QStringLiteral("%1-%2").arg(m_errorPrefix).arg(sErrorCounter);
    sfg_ShowSystemError(code, message, m_unit, routine);
    if (logged)
        m_client.Log(message, TVasLevel::Error);
}

void TVasTopupScreen::EnableSaleButtons(bool enabled)
{
    // Kept beside the buttons' own state because keyPressEvent asks it before acting on Escape or
    // F10.
    m_saleEnabled = enabled;
    btnProceed->setEnabled(enabled);
    btnClose->setEnabled(enabled);
}

void TVasTopupScreen::timerCheckServerTimer()
{
    // Stopped while the check runs, so a slow answer can't meet a second check; the next interval
    // counts from the end of this one.
    timerCheckServer->stop();
    bool alive = false;
    if (!su_Check_Server(alive))
        return; // a failed read leaves the timer stopped
    imgServerGreen->setVisible(alive);
    imgServerRed->setVisible(!alive);
    timerCheckServer->start();
}

void TVasTopupScreen::log(const QString& text, TVasLevel level) { m_client.Log(text, level); }

// Writes all lines held in memory over the old content, so a second save repeats the first one's
// lines instead of appending. A file that can't be opened is passed over without a report.
void TVasTopupScreen::saveLog()
{
    if (m_client.LogFile.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_client.LogFile).absolutePath());
    QFile file(m_client.LogFile);
    if (sfg_OpenLogFile(file, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        file.write((m_client.LogLines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

double TVasTopupScreen::amount() const
{
    bool ok = false;
    // Grouping commas are taken out before parsing, so "1,250.50" gives 1250.5. An empty field
    // fails the parse and gives 0.
    const double v = QLocale::c().toDouble(edAmount->text().trimmed().remove(QLatin1Char(',')), &ok);
    return ok ? sfg_RoundValue(2, v) : 0.0;
}

QString TVasTopupScreen::moneyText(double value) const
{
    // The English locale fixes the separators whatever the machine uses: 1234.5 becomes "1,234.50"
    // after the symbol.
    return m_currencySymbol + QLatin1Char(' ') + QLocale(QLocale::English).toString(value, 'f', 2);
}

// The hooks hold this and read the fields when they are called, not now, so an amount entered
// after the opening still counts. The flow must therefore not outlive the screen; FormClose resets
// it.
void TVasTopupScreen::makeFlow()
{
    TVasSalePolicy policy = TVasSalePolicy::versionC();
    policy.UnitName = m_unit;
    policy.NextNumber = [this] { return QStringLiteral("%1-%2").arg(m_errorPrefix).arg(++sErrorCounter); };
    // Comes after the defaults above, so the derived screen can override them, and before the flow
    // is built from the policy.
    ConfigurePolicy(policy);
    TVasSaleHooks hooks;
    hooks.SaleTotal = [this] { return sTotalIncl; };
    hooks.Lines = [this] { return QList<TVasSaleLine>{SaleLine()}; };
    hooks.FillHeader = [this] { FillHeader(); };
    hooks.Call_Requests = [this](TVasSaleFlow& f, const QSqlRecord& line) { return Call_Requests(f, line); };
    // Looks RunTender up at the moment of the tender, so a runner put in place after the opening
    // is used. With none set, the answer is an empty string.
    hooks.RunTender = [this] { return RunTender ? RunTender() : QString(); };
    hooks.Report = [this](const QString& code, const QString& message, const QString& routine) {
        sfg_ShowSystemError(code, message, m_unit, routine);
        m_client.Log(message, TVasLevel::Error);
    };
    hooks.Log = [this](const QString& text, int level) { m_client.Log(text, TVasLevel(level)); };
    // After the tender, before the switch: the change on the pole.
    hooks.RequestsStarting = [this] {
        sChange = CurrentDocument().Header.TenderChange;
        // Rounded before the test, so a remainder such as 0.004 from floating-point sums doesn't
        // show as change.
        if (sfg_RoundValue(2, sChange) == 0)
            return;
        // The label takes 11 characters and the number 8, together the 19 of the line: 5.5 is
        // shown as "    5.50". Amounts up to 99999.99 keep that width.
        sld_PoleDisplay(
            sfg_PadRight(QStringLiteral(" Change  : ") + QString::asprintf("%8.2f", sChange), QLatin1Char(' '), 19),
            sfg_CentreText(QStringLiteral(" THANK YOU"), 19));
        log(QStringLiteral("Displayed change amount: ") + QString::number(sChange, 'f', 2));
    };
    m_flow = std::make_unique<TVasSaleFlow>(policy, hooks);
    m_flow->LinkCode.clear();
}

// Expects btnSelect, btnProceed and btnClose to exist, as the keyboard layout puts key pictures on
// them. On false the flow and the timer are already set up, so the caller still has to close the
// screen for FormClose to stop them.
bool TVasTopupScreen::OpenCommon()
{
    SysGlobals& g = Glob();
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnSelect, QStringLiteral("ENTER"));
        ui::setKeyPicture(btnProceed, QStringLiteral("F10"));
        ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    }
    timerCheckServer->setInterval(su_ServerCheckSeconds() * 1000);
    timerCheckServer->start();
    sErrorCounter = 0;
    sTotalIncl = 0;
    // The client is held by reference and may arrive with a log name already set. A name that
    // contains this screen's prefix and a dash is kept; any other is replaced.
    if (m_client.LogFile.isEmpty() || !m_client.LogFile.contains(m_logPrefix + QLatin1Char('-')))
        m_client.NewLogFile();
    m_client.LoadSettings();
    // Must come before the stock code is handed to m_flow below, and after the counter is back at
    // 0, since the flow numbers its reports from it.
    makeFlow();

    if (g.DefaultCashAccount.trimmed().isEmpty()) {
        ReportError(kNoCashAccount, QStringLiteral("FormShow"), false);
        return false;
    }
    sStockCode = param("BRANCH", 107).trimmed();
    if (sStockCode.isEmpty()) {
        ReportError(kNoStockCode, QStringLiteral("FormShow"), false);
        return false;
    }
    m_flow->StockCode = sStockCode;
    if (!m_flow->GetStockData(sStockCode))
        return false;

    QString currency = param("CO", 32).trimmed();
    if (currency.isEmpty())
        currency = sfg_CurrencySymbol();
    QString name;
    // The code itself serves as the symbol unless the lookup succeeds and leaves a non-blank text
    // in DocBufStr[1]. The buffer is read after the lookup, as its earlier content could belong to
    // something else.
    m_currencySymbol = currency;
    if (sld_GetCCYName(currency, name) && !g.DocBufStr[1].trimmed().isEmpty())
        m_currencySymbol = g.DocBufStr[1].trimmed();
    svas_ShowUnsettledSales();
    return true;
}

// Needs the flow that OpenCommon built. After accept or reject has run, m_flow is null, so nothing
// may use the flow behind those calls.
void TVasTopupScreen::RunConfirmedSale(const QString& successLog)
{
    if (m_flow->Confirm()) {
        log(successLog);
        // Must precede accept: closing clears the client's log lines, and a later save would have
        // nothing to write.
        saveLog();
        EnableSaleButtons(true);
        accept();
        return;
    }
    EnableSaleButtons(true);
    // A sale the switch confirmed whose completion failed waits here for "complete again"; a
    // sale that never got its working document leaves the screen open.
    if (m_flow->stage() == TVasSaleStage::Sold || m_flow->TempDocNo.isEmpty())
        return;
    reject();
}

// The returned sender keeps f, outcome and entry by reference, so the caller's variables must live
// until the last request is sent. The line, reference and total are copies. Each request
// overwrites outcome, which the caller can then pass to RefuseLine.
TVasSender TVasTopupScreen::LedgerSender(TVasSaleFlow& f, const QSqlRecord& line, const QString& reference,
                                         double total, TVasLedgerOutcome& outcome, TVasLedgerEntry& entry)
{
    return [this, &f, line, reference, total, &outcome, &entry](const TVasRequest& request) {
        TVasExchange step;
        outcome = f.Sell(m_client, line, request.eventType, reference, total, request, step, &entry);
        // For this outcome the step's reason is filled from the client's last error, so whoever
        // reads the step has a text to show.
        if (outcome == TVasLedgerOutcome::NotRecorded)
            step.reason = m_client.LastErrorText;
        return step;
    };
}

// Returns false in every case, so a Call_Requests can end with its result. The report comes last,
// after the delete was tried, and is made even when the delete failed.
bool TVasTopupScreen::RefuseLine(TVasSaleFlow& f, const QSqlRecord& line, const QString& message,
                                 const QString& routine, TVasLedgerOutcome outcome, const TVasLedgerEntry& entry,
                                 bool answeredAsSold)
{
    const qint64 recId = line.value(QStringLiteral("RecID")).toLongLong();
    SqlBatch remove;
    remove.add(QStringLiteral("DELETE FROM TempDetails WHERE RecID = ?"), {recId});
    bool removed = false;
    // A clear refusal with a ledger key hands the delete to svl_Refuse, to go with the mark.
    // Without an answer or without a key there is nothing to mark as refused, and the delete runs
    // alone below.
    if (outcome == TVasLedgerOutcome::Answered && !answeredAsSold && !entry.Key.isEmpty()) {
        removed = svl_Refuse(entry, remove, m_client.LastErrorText);
    } else {
        // A reply that said sold but could not be read whole is never taken as refused.
        if (outcome == TVasLedgerOutcome::Answered && answeredAsSold && !entry.Key.isEmpty())
            svl_MarkUnknown(entry, m_client.LastErrorText);
        removed = tData().til_ExecSQL(remove, false);
    }
    if (!removed)
        log(QStringLiteral("Failed to delete temporary details line \"%1\": %2").arg(recId).arg(Glob().LastErrorText),
            TVasLevel::Error);
    else
        st_ReTotal_Header(f.TempDocNo);
    ReportError(message, routine, true);
    return false;
}

// Works in a fixed order: the line with its ledger mark, the header, then the BluePayments row.
// The first step that fails ends it with false, and what earlier steps wrote is not undone here.
bool TVasTopupScreen::StoreAnswer(TVasSaleFlow& f, const QSqlRecord& line, const TVasLedgerEntry& entry,
                                  const QString& text2, const QString& reference, int transRef)
{
    const QVariant recId = line.value(QStringLiteral("RecID"));
    SqlStatement update(
        QStringLiteral("UPDATE TempDetails SET Text1 = ?, Text2 = ?, Text3 = ?, Text4 = ?, AuthoriseCode = ? "
                       "WHERE RecID = ?"),
        {m_client.SessionId, text2, reference, m_client.SwitchReference, QString::number(transRef), recId});
    // One arg call fills all three places at once, so a "%1" inside a reference is not taken for a
    // placeholder.
    const QString references = QStringLiteral("TransRef %1, Ref %2, Reference %3")
                                   .arg(QString::number(transRef), text2, m_client.SwitchReference);
    if (!f.LineSold(entry, update, references)) {
        log(QStringLiteral("Failed to update temporary details: ") + Glob().LastErrorText, TVasLevel::Error);
        return false;
    }
    log(QStringLiteral("Updated temporary details for RecID: ") + recId.toString());
    CurrentDocument().Header.Reference = m_client.SwitchReference;
    if (!st_UpdateHeaderTotals())
        return false;
    // The document's bill-payment row carries only its keys for a top-up.
    st_Clear_BluPayment();
    log(QStringLiteral("Set BluePayments values for transaction"));
    SqlBatch bill;
    if (!st_Write_BluPayment(bill) || !tData().til_ExecSQL(bill, false)) {
        ReportError(QStringLiteral("Failed to write BluePayments data: ") + Glob().LastErrorText,
                    QStringLiteral("Call_Requests"), true);
        return false;
    }
    log(QStringLiteral("Wrote BluePayments data successfully"));
    return true;
}

// Escape and F10 end here even when the sale buttons are off. Passed on, Escape would make QDialog
// reject the screen in the middle of a sale.
void TVasTopupScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_saleEnabled)
            close();
        return;
    }
    if (event->key() == Qt::Key_F10) {
        if (m_saleEnabled)
            btnProceed->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// accept, reject and close all arrive here. The clearing comes before the base call, so when the
// dialog reports its result the flow is already gone.
void TVasTopupScreen::done(int result)
{
    if (!m_closed)
        FormClose();
    QDialog::done(result);
}

void TVasTopupScreen::FormClose()
{
    // Set first, so that a second call to done or the destructor finds the work taken.
    m_closed = true;
    timerCheckServer->stop();
    // The flow is absent when the screen closes before OpenCommon built it. It is told of the
    // closing while the temporary tables and the document still hold the sale.
    if (m_flow)
        m_flow->ScreenClosing();
    st_Clear_TempTables(kY, kY, kY);
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    st_Clear_BluPayment();
    m_flow.reset();
    // Lines not yet saved are not written.
    m_client.LogLines.clear();
}

void TVasTopupScreen::btnGridTopClick()
{
    if (m_grid && m_grid->rowCount() > 0) {
        m_grid->setCurrentCell(0, 0);
        m_grid->scrollToItem(m_grid->item(0, 0), QAbstractItemView::PositionAtTop);
    }
}

void TVasTopupScreen::btnGridPrevClick()
{
    if (m_grid && m_grid->currentRow() > 0)
        m_grid->setCurrentCell(m_grid->currentRow() - 1, 0);
}

void TVasTopupScreen::btnGridNextClick()
{
    // With no current row, currentRow is -1, so Down goes to row 0 of a filled grid, while Up does
    // nothing.
    if (m_grid && m_grid->currentRow() + 1 < m_grid->rowCount())
        m_grid->setCurrentCell(m_grid->currentRow() + 1, 0);
}

void TVasTopupScreen::btnGridBottomClick()
{
    if (m_grid && m_grid->rowCount() > 0)
        m_grid->setCurrentCell(m_grid->rowCount() - 1, 0);
}

// The amount includes VAT, so the tax is taken out of it: 29.00 at a rate of 15 gives 29 / 1.15 =
// 25.22 without tax and 3.78 of VAT.
TVasSaleLine TVasTopupScreen::TopupSaleLine(const QString& productName, const QString& productCode) const
{
    const double a = sfg_RoundValue(2, sTotalIncl);
    const double rate = CurrentDocument().Line.VATRate;
    const double excl = sfg_RoundValue(2, a / (1 + rate / 100));
    TVasSaleLine l;
    l.Description = productName;
    l.Amount = a;
    // Taken as the difference of two rounded values, not from the rate, so net and VAT add up to
    // the amount to the cent.
    l.VAT = sfg_RoundValue(2, a - excl);
    l.CostExcl = excl;
    l.CostIncl = a;
    l.ProductCode = productCode;
    l.Manufacturer = productName;
    return l;
}

// The total comes from the stored line, not from sTotalIncl, so the request carries what the
// document holds.
TVasTopupScreen::TTopupRequest TVasTopupScreen::RequestOfLine(const TVasSaleFlow& f, const QSqlRecord& line)
{
    log(QStringLiteral("Initiating request calls for top-up"));
    TTopupRequest r;
    r.description = line.value(QStringLiteral("Description1")).toString();
    r.total = line.value(QStringLiteral("LineTotalIncl")).toDouble();
    r.reference = svas_SaleReference(f.TempDocNo.toLongLong());
    // Works on a copy, so the header keeps its slashes while the request gets dashes.
    r.saleDate = QString(CurrentDocument().Header.TranDate).replace(QLatin1Char('/'), QLatin1Char('-'));
    return r;
}

// Uses r.saleDate, so RequestOfLine must have filled it. The date is the document's and only the
// time is the clock's.
void TVasTopupScreen::StampRequest(TTopupRequest& r) const
{
    r.terminalId = Glob().SessionTillNo;
    r.transDateTime = r.saleDate + QLatin1Char(' ') + sfg_TimeString();
    r.authoriser = Glob().SessionUserCode;
}

} // namespace till
