// The fabric weighing screen: the sale's fabric lines verified by weight.
#include "weighing/screens/WQM054TA.h"

#include "core/ScaleReader.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "weighing/WeightVerification.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// These texts are also the state of a line: the Verified column holds one of them, and isDone,
// AllLinesPassed and FindNextUnverifiedLine read it back from the cell. "Verified" comes from a
// passed total, "Yes" from a line weighed on its own.
const QString kVerified = QStringLiteral("Verified");
const QString kNo = QStringLiteral("No");
const QString kYes = QStringLiteral("Yes");
const QString kFailed = QStringLiteral("Failed");
const QString kOverride = QStringLiteral("Override");
const QColor kGreen(Qt::green);
const QColor kRed(Qt::red);
const QColor kYesColour(0xAD, 0xFF, 0x2F);
const QColor kFailedColour(0xFA, 0x80, 0x72);
const QColor kOverrideColour(0x64, 0x95, 0xED);
const QString kNoLines = QStringLiteral("[BuildGrid] No fabric scale lines found");
const QString kReadError = QStringLiteral("SQL Error Reading TEMPDETAILS\r");

QString number(double v) { return QString::number(v, 'f', 2); }

QColor statusColour(const QString& status)
{
    if (status == kVerified)
        return kGreen;
    if (status == kNo)
        return kRed;
    if (status == kYes)
        return kYesColour;
    if (status == kFailed)
        return kFailedColour;
    if (status == kOverride)
        return kOverrideColour;
    // An invalid colour, which setStatus turns into an empty brush, so an unknown status clears
    // the cell's background.
    return {};
}

// A line is settled by a passed total, its own passed weight or an override. "No", "Failed" and an
// empty cell leave it open.
bool isDone(const QString& status)
{
    const QString s = status.trimmed();
    return s.compare(kVerified, Qt::CaseInsensitive) == 0 || s.compare(kYes, Qt::CaseInsensitive) == 0 ||
           s.compare(kOverride, Qt::CaseInsensitive) == 0;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(130, 44);
    // A click leaves the keyboard focus where it was, normally in the grid.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLineEdit* lineField(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}
} // namespace

// Builds the widgets; the lines are loaded on the first show. Weighing starts with
// activateScale(), whose timer drives tick(); a reading goes to weightRead(), which checks it
// against the whole sale or, in individual mode, against the selected line. A failed total opens
// the grid for single lines and brings up the supervisor button. ACCEPT becomes usable once the
// total passes or the lines are settled one by one.
TfrmWQM054TA::TfrmWQM054TA(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM054TA"));
    setWindowTitle(QStringLiteral("Fabric Items : Verify by Weight"));
    setModal(true);
    setMinimumSize(900, 560);
    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Fabric Items Weight Verification"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont f = heading->font();
    f.setPointSize(14);
    f.setBold(true);
    heading->setFont(f);
    outer->addWidget(heading);

    m_grid = new QTableWidget(0, 7, this);
    m_grid->setObjectName(QStringLiteral("grdFabric"));
    // The headings follow the order in which BuildGrid fills the cells. Verified has to stay last,
    // because SelectNextLine colours the columns before it and leaves the status colour alone.
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Stock Code"), QStringLiteral("Description"),
                                       QStringLiteral("Quantity"), QStringLiteral("g/sqm"),
                                       QStringLiteral("Total Weight g"), QStringLiteral("Scale Weight"),
                                       QStringLiteral("Verified")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) { gridClicked(row); });
    outer->addWidget(m_grid, 1);

    auto* note = new QLabel(
        QStringLiteral("To Verify Total Weight of All Fabric Items, place on the scale and Activate the scale "
                       "interface.\nTo Verify individual Lines, Click on the line, then place the item on the "
                       "scale and Activate the Scale."),
        this);
    note->setObjectName(QStringLiteral("lblNote"));
    outer->addWidget(note);

    auto* middle = new QHBoxLayout;
    m_lineGroup = new QGroupBox(QStringLiteral("[ Verify Individual Line ]"), this);
    m_lineGroup->setObjectName(QStringLiteral("gbLine"));
    auto* gl = new QGridLayout(m_lineGroup);
    m_lineCode = lineField(m_lineGroup, "edLineStockCode");
    m_lineDescription = lineField(m_lineGroup, "edLineDescription");
    m_lineQuantity = lineField(m_lineGroup, "edLineQuantity");
    m_lineWeight = lineField(m_lineGroup, "edLineWeight");
    gl->addWidget(new QLabel(QStringLiteral("Stock Code"), m_lineGroup), 0, 0);
    gl->addWidget(m_lineCode, 0, 1);
    gl->addWidget(new QLabel(QStringLiteral("Description"), m_lineGroup), 1, 0);
    gl->addWidget(m_lineDescription, 1, 1);
    gl->addWidget(new QLabel(QStringLiteral("Quantity"), m_lineGroup), 2, 0);
    gl->addWidget(m_lineQuantity, 2, 1);
    gl->addWidget(new QLabel(QStringLiteral("Weight"), m_lineGroup), 3, 0);
    gl->addWidget(m_lineWeight, 3, 1);
    m_lineGroup->hide();
    middle->addWidget(m_lineGroup);
    m_scalePanel = new QGroupBox(QStringLiteral("Scale Reading"), this);
    m_scalePanel->setObjectName(QStringLiteral("pnlScale"));
    auto* sl = new QVBoxLayout(m_scalePanel);
    m_scaleLabel = new QLabel(QStringLiteral("Scale Paused..."), m_scalePanel);
    m_scaleLabel->setObjectName(QStringLiteral("lblScale"));
    m_scaleLabel->setFont(f);
    sl->addWidget(m_scaleLabel);
    middle->addWidget(m_scalePanel, 1);
    outer->addLayout(middle);

    auto* buttons = new QHBoxLayout;
    m_activate = button(this, "btnActivate", QStringLiteral("ACTIVATE SCALE"));
    m_supervisor = button(this, "btnSupervisor", QStringLiteral("SUPERVISOR"));
    m_cancel = button(this, "btnCancel", QStringLiteral("CANCEL"));
    m_accept = button(this, "btnAccept", QStringLiteral("ACCEPT"));
    m_supervisor->hide();
    m_accept->hide();
    buttons->addWidget(m_activate);
    buttons->addWidget(m_supervisor);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_accept);
    outer->addLayout(buttons);
    connect(m_activate, &QPushButton::clicked, this, &TfrmWQM054TA::activateScale);
    connect(m_supervisor, &QPushButton::clicked, this, &TfrmWQM054TA::supervisorPressed);
    connect(m_cancel, &QPushButton::clicked, this, &TfrmWQM054TA::cancelPressed);
    connect(m_accept, &QPushButton::clicked, this, &TfrmWQM054TA::acceptPressed);

    m_status = new ui::TillStatusBar(this);
    m_status->setObjectName(QStringLiteral("sbStatus"));
    m_status->addPanel(kFabricWeightUnit, 100);
    m_status->addPanel();
    outer->addWidget(m_status);

    m_timer = new ui::TillTimer(this);
    m_timer->setInterval(1000);
    // Single shot, as a reading can outlast the interval; tick() starts the timer again when it
    // wants another try.
    m_timer->setSingleShot(true);
    connect(m_timer, &ui::TillTimer::OnTimer, this, &TfrmWQM054TA::tick);
}

TfrmWQM054TA::~TfrmWQM054TA() = default;

// A row outside the grid, such as the -1 of "no current row", gives an empty code. Callers take an
// empty code to mean that there is no line to work on.
QString TfrmWQM054TA::code(int row) const
{
    const QTableWidgetItem* item = row >= 0 && row < m_grid->rowCount() ? m_grid->item(row, ColStockCode) : nullptr;
    return item ? item->text().trimmed() : QString();
}

void TfrmWQM054TA::panel(const QColor& colour)
{
    QPalette p = m_scalePanel->palette();
    p.setColor(QPalette::Window, colour);
    m_scalePanel->setPalette(p);
    // Without auto-fill the group box would not paint the new Window colour.
    m_scalePanel->setAutoFillBackground(true);
}

void TfrmWQM054TA::message(const QString& kind, const QString& text) { sfg_StatusBarMessage(kind, text, m_status, 1); }
void TfrmWQM054TA::resetMessage() { sfg_StatusBarReset(m_status, 1); }

// The key flag is separate from the button's look: F10 is let through by m_acceptKey, after which
// acceptPressed still checks that the button is visible and enabled.
void TfrmWQM054TA::showAccept(bool shown, bool enabled, bool key)
{
    m_accept->setVisible(shown);
    m_accept->setEnabled(enabled);
    m_acceptKey = key;
}

void TfrmWQM054TA::showCancel(bool shown, bool key)
{
    m_cancel->setVisible(shown);
    m_cancelKey = key;
}

void TfrmWQM054TA::showSupervisor(bool shown, bool key)
{
    m_supervisor->setVisible(shown);
    m_supervisorKey = key;
}

// CANCEL, ACCEPT and a failed start all end here. m_closing is raised before the rest, so
// closeEvent lets the window go and a tick further up the call stack returns instead of using the
// closed port.
void TfrmWQM054TA::closeScreen(int result)
{
    m_closing = true;
    m_timer->stop();
    if (m_port.isOpen())
        m_port.close();
    QDialog::done(result);
}

void TfrmWQM054TA::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The set-up below belongs to the first show; a repeated show event must not wipe statuses
    // already earned.
    if (m_started)
        return;
    m_started = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(m_cancel, QStringLiteral("ESC"));
        ui::setKeyPicture(m_supervisor, QStringLiteral("F5"));
        ui::setKeyPicture(m_activate, QStringLiteral("F6"));
        ui::setKeyPicture(m_accept, QStringLiteral("F10"));
    }
    m_selectedRow = -1;
    m_overrideAllowed = m_individual = m_totalFailed = m_terminate = false;
    m_total = 0;
    xReturnWeight = 0;
    xVerified = false;
    if (!BuildGrid()) {
        // Keeps a tick from reading in the time before the queued close runs.
        m_terminate = true;
        // Closed once the modal run has begun.
        QMetaObject::invokeMethod(
            this, [this] { closeScreen(QDialog::Rejected); }, Qt::QueuedConnection);
    }
}

// Fills the grid and adds up the expected total. A failed read and a document without fabric lines
// both give false with the same error code but different text, and showEvent then closes the
// screen.
bool TfrmWQM054TA::BuildGrid()
{
    m_total = 0;
    QList<TFabricLine> lines;
    if (!swv_ReadFabricLines(lines)) {
        sfg_ShowSystemError(QStringLiteral("054AT-001"), kReadError + Glob().LastErrorText, QStringLiteral("TillQuery"),
                            QStringLiteral("BuildGrid"));
        return false;
    }
    if (lines.isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("054AT-001"), kReadError + kNoLines, QStringLiteral("TillQuery"),
                            QStringLiteral("BuildGrid"));
        return false;
    }
    m_grid->setRowCount(0);
    for (const TFabricLine& l : lines) {
        // Lines carry grams, the scale gives kilograms: lines of 1250 g and 750 g make m_total
        // 2.0.
        m_total += l.Weight / 1000.0;
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        // The cells are the working data from here on. The expected grams of a line are later
        // parsed back from its weight cell, so they carry the two decimals written here. The scale
        // weight starts at 0.00 and the status empty.
        const QStringList cells{l.StockCode,      l.Description1, number(l.Quantity), number(l.FabricGramsMeter),
                                number(l.Weight), number(0),      QString()};
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setItem(row, c, new QTableWidgetItem(cells.at(c)));
    }
    m_lineGroup->hide();
    if (m_grid->rowCount() > 0) {
        m_grid->setCurrentCell(0, 0);
        m_grid->setFocus();
    }
    return true;
}

bool TfrmWQM054TA::ReadScaleSettings()
{
    TScalePortError e;
    // True asks for the fabric screen's exact matching of the port settings.
    if (swv_OpenScalePort(m_port, true, e))
        return true;
    sfg_ShowSystemError(e.code, e.message, e.program, QStringLiteral("ReadScaleSettings"));
    return false;
}

bool TfrmWQM054TA::UpdateVerificationStatus(const QString& stockCode, const QString& letter)
{
    // The full qualification picks the free function; the bare name would find this method first
    // and call itself without end.
    return ::till::UpdateVerificationStatus(stockCode, letter);
}

// Starts a new round of reading. The button, F6, a click on a line and SelectNextLine all come
// here, and none of them changes the mode afterwards, so m_individual and m_selectedRow must be
// set before the call. Stopping the timer first drops a round still waiting for its next tick.
void TfrmWQM054TA::activateScale()
{
    m_timer->stop();
    m_terminate = false;
    m_scaleLabel->setText(QStringLiteral("Initializing..."));
    message(QStringLiteral("Info"), QStringLiteral("Initializing scale connection..."));
    QCoreApplication::processEvents();
    if (!ReadScaleSettings()) {
        m_scaleLabel->setText(QStringLiteral("Connection failed"));
        panel(kFailedColour);
        message(QStringLiteral("Error"), QStringLiteral("Failed to connect to scale!"));
        return;
    }
    m_scaleLabel->setText(QStringLiteral("Preparing to read weight..."));
    message(QStringLiteral("Info"), QStringLiteral("Ensure scale is stable before proceeding"));
    QCoreApplication::processEvents();
    // A full counter is also how tick() recognises the first tick of a round.
    m_attemptsLeft = attemptLimit;
    // The pause to settle and the first tick in one.
    m_timer->setInterval(1500);
    m_timer->start();
}

// One try at the scale. It ends in one of three ways: a positive weight goes to weightRead(), a
// miss with tries left starts the timer again, and the last miss shows an error but keeps the
// screen open. Zero and negative readings count as misses.
void TfrmWQM054TA::tick()
{
    m_timer->stop();
    if (m_closing || m_terminate)
        return;
    if (m_attemptsLeft == attemptLimit) {
        resetMessage();
        m_scaleLabel->show();
        // ACCEPT is held back while a round runs, since the reading may change the verdict. This
        // also means a later failure to save the statuses leaves it disabled.
        m_accept->setEnabled(false);
        if (m_port.isOpen()) {
            m_port.clear(QSerialPort::AllDirections);
            m_port.clearError();
        }
    }
    m_scaleLabel->setText(QStringLiteral("Press Print"));
    // The cashier may press CANCEL while the scale is read.
    QCoreApplication::processEvents();
    // CANCEL or ACCEPT may have run inside processEvents and closed the port, so the flags are
    // looked at again before the port is touched.
    if (m_terminate || m_closing)
        return;
    QString text;
    // Drops bytes left over from an earlier print, so that an old weight is not taken for the item
    // now on the scale.
    if (m_port.isOpen())
        m_port.clear(QSerialPort::AllDirections);
    const double reading = sfg_ReadScaleWeightPolled(m_port, text);
    // The screen may also have been ended during the polled read; a weight that arrives after that
    // must not alter the lines.
    if (m_terminate || m_closing)
        return;
    if (reading > 0) {
        xReturnWeight = reading;
        weightRead(reading);
        return;
    }
    if (--m_attemptsLeft > 0) {
        // The first tick came after 1500 ms; retries follow at one second.
        m_timer->setInterval(1000);
        m_timer->start();
        return;
    }
    // A scale that stays silent ends the reading; the screen stays usable.
    m_scaleLabel->setText(QStringLiteral("No weight read"));
    panel(kFailedColour);
    message(
        QStringLiteral("Error"),
        QStringLiteral("No weight was read from the scale. Check the scale and press ACTIVATE SCALE to try again."));
    // Gives ACCEPT back only if it was on offer before this round, as the first tick disabled it
    // in either case.
    m_accept->setEnabled(m_acceptKey);
}

// Sends the reading to the check that fits the mode. Both checks return true for a weight outside
// the tolerance as well: false means that a status could not be saved, or that the line has no
// stock code. The verdict itself is in m_totalFailed or in the line's status.
void TfrmWQM054TA::weightRead(double reading)
{
    message(QStringLiteral("Info"),
            QStringLiteral("Weight read: ") + QString::number(reading, 'f', 3) + QStringLiteral(" kg"));
    if (m_individual && m_selectedRow >= 0) {
        m_lineWeight->setText(QString::number(reading, 'f', 3));
        // The cell holds grams; VerifyLineWeight converts them. A missing cell counts as 0 g
        // expected.
        const QTableWidgetItem* grams = m_grid->item(m_selectedRow, ColWeight);
        if (!VerifyLineWeight(m_selectedRow, reading, grams ? sfg_SafeStrToFloat(grams->text()) : 0)) {
            sfg_ShowWarning(QStringLiteral("Failed to Verify Individual Item Weight"));
            return;
        }
        // The next line, when one was chosen, is weighed on its own as well.
        if (m_selectedRow < 0)
            m_individual = false;
        if (AllLinesVerified()) {
            showAccept(true, true, true);
            showCancel(false, false);
        }
        return;
    }
    if (!VerifyTotalWeight(reading)) {
        sfg_ShowWarning(QStringLiteral("Failed to Verify Total Weight"));
        return;
    }
    if (m_totalFailed) {
        // After a failed total ACCEPT is shown greyed out, and CANCEL stays available as the way
        // out.
        showAccept(true, false, false);
        showCancel(true, true);
    } else {
        showAccept(true, true, true);
        showCancel(false, false);
    }
}

// Compares the reading in kilograms with the sum of the lines. For a total of 2.0 kg and 10
// percent, 2.15 passes and marks the lines "Verified", while 2.30 fails, marks them "No" and opens
// the way to single lines and the override.
bool TfrmWQM054TA::VerifyTotalWeight(double reading)
{
    m_totalFailed = true;
    const double t = swv_Tolerance();
    resetMessage();
    message(QStringLiteral("Scale"), swv_FabricReadText(reading, m_total, t));
    if (swv_WithinTolerance(m_total, reading, t)) {
        m_scaleLabel->setText(QStringLiteral("Weight verified"));
        panel(kGreen);
        m_totalFailed = false;
        // Passes the present enabled state on: ACCEPT has been disabled since the round's first
        // tick and is enabled only once the statuses have been saved.
        showAccept(true, m_accept->isEnabled(), true);
        showCancel(false, false);
        if (!SetAllLinesStatus(true))
            return false;
        m_accept->setEnabled(true);
        showSupervisor(false, false);
        return true;
    }
    m_scaleLabel->setText(QStringLiteral("Weight mismatch!"));
    panel(kRed);
    if (!SetAllLinesStatus(false))
        return false;
    showAccept(false, m_accept->isEnabled(), false);
    showCancel(true, true);
    resetMessage();
    message(QStringLiteral("Warning"),
            QStringLiteral("Total weight check failed. Select items in grid to verify individually."));
    sfg_ShowMessage(
        QStringLiteral("Total weight verification failed. Please select individual items in the grid to verify them."));
    // The override is offered from the first failed total on; before that supervisorPressed does
    // nothing with it.
    m_overrideAllowed = true;
    showSupervisor(true, true);
    return true;
}

// Gives the coded lines the same status in the grid and in the document, and stops at the first
// write that fails. Earlier results are overwritten: a line that had passed on its own goes back
// to "No" when a later weighing of the total fails.
bool TfrmWQM054TA::SetAllLinesStatus(bool passed)
{
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        if (code(row).isEmpty())
            continue;
        setStatus(row, passed ? kVerified : kNo);
        if (!UpdateVerificationStatus(code(row), passed ? QStringLiteral("Y") : QStringLiteral("N")))
            return false;
    }
    if (passed) {
        m_scaleLabel->setText(QStringLiteral("All items verified"));
        panel(kGreen);
        m_totalFailed = false;
        m_accept->setEnabled(true);
    } else {
        m_scaleLabel->setText(QStringLiteral("Items need verification"));
        panel(kRed);
        m_totalFailed = true;
        m_accept->setEnabled(false);
    }
    return true;
}

void TfrmWQM054TA::setStatus(int row, const QString& status)
{
    QTableWidgetItem* item = m_grid->item(row, ColVerified);
    // Covers a cell without an item; the table takes ownership of the new one.
    if (!item) {
        item = new QTableWidgetItem;
        m_grid->setItem(row, ColVerified, item);
    }
    item->setText(status);
    const QColor c = statusColour(status);
    // An empty brush restores the default background.
    item->setBackground(c.isValid() ? QBrush(c) : QBrush());
}

// Checks one line, records "Y" or "N" and moves on to the next open line in both cases, so a
// failed line does not hold up the rest. True means the result was recorded, not that the weight
// was right.
bool TfrmWQM054TA::VerifyLineWeight(int row, double reading, double expectedGrams)
{
    const QString stock = code(row);
    if (stock.isEmpty())
        return false;
    const double t = swv_Tolerance();
    resetMessage();
    // The grid's grams become kilograms: 1250 g is compared as 1.25 kg.
    const double expected = expectedGrams / 1000.0;
    message(QStringLiteral("Info"), swv_MismatchText(expected, reading, t));
    // This column is in kilograms, beside an expected weight in grams: 1.25 next to 1250.00.
    m_grid->item(row, ColScaleWeight)->setText(number(reading));
    if (swv_WithinTolerance(expected, reading, t)) {
        m_scaleLabel->setText(QStringLiteral("Item verified"));
        setStatus(row, kYes);
        if (!UpdateVerificationStatus(stock, QStringLiteral("Y")))
            return false;
        // Reached only when the coded lines have all passed on their own weight; a mix with
        // overrides is settled later by AllLinesVerified in weightRead.
        if (AllLinesPassed()) {
            m_scaleLabel->setText(QStringLiteral("All items verified"));
            resetMessage();
            message(QStringLiteral("Success"), QStringLiteral("All fabric items have been verified."));
            m_totalFailed = false;
            m_accept->setEnabled(true);
            m_acceptKey = true;
        }
        SelectNextLine(row);
        return true;
    }
    m_scaleLabel->setText(QStringLiteral("Item failed verification"));
    setStatus(row, kFailed);
    if (!UpdateVerificationStatus(stock, QStringLiteral("N")))
        return false;
    resetMessage();
    message(QStringLiteral("Warning"), QStringLiteral("Verification failed - Use supervisor override if needed"));
    SelectNextLine(row);
    return true;
}

// Looks below the given row and does not wrap round. With the rows "Failed", "Yes", "No", row 0
// leads to row 2, and row 2 gives -1 although row 0 is open; that line has to be clicked again.
int TfrmWQM054TA::FindNextUnverifiedLine(int row) const
{
    for (int r = row + 1; r < m_grid->rowCount(); ++r) {
        const QTableWidgetItem* item = m_grid->item(r, ColVerified);
        if (!isDone(item ? item->text() : QString()))
            return r;
    }
    return -1;
}

void TfrmWQM054TA::fillLineGroup(int row)
{
    auto cell = [&](int c) {
        const QTableWidgetItem* item = m_grid->item(row, c);
        return item ? item->text() : QString();
    };
    m_lineCode->setText(cell(ColStockCode));
    m_lineDescription->setText(cell(ColDescription));
    m_lineQuantity->setText(cell(ColQuantity));
    m_lineWeight->setText(cell(ColScaleWeight));
}

// Moves the yellow mark and the individual mode to the next open line and starts the scale for it,
// so the cashier can weigh line after line without a click. When none follows, individual mode
// ends, and the next activation weighs the total again.
void TfrmWQM054TA::SelectNextLine(int row)
{
    resetMessage();
    const int next = FindNextUnverifiedLine(row);
    for (int r = 0; r < m_grid->rowCount(); ++r)
        for (int c = 0; c < ColVerified; ++c)
            if (QTableWidgetItem* item = m_grid->item(r, c))
                item->setBackground(QBrush());
    if (next < 0) {
        m_lineGroup->hide();
        m_individual = false;
        m_selectedRow = -1;
        return;
    }
    for (int c = 0; c < ColVerified; ++c)
        if (QTableWidgetItem* item = m_grid->item(next, c))
            item->setBackground(QBrush(Qt::yellow));
    m_grid->setCurrentCell(next, 0);
    fillLineGroup(next);
    m_lineGroup->show();
    m_individual = true;
    // Both the mode and the row are in place before activateScale() below, as the reading it leads
    // to is judged by them.
    m_selectedRow = next;
    m_scaleLabel->setText(QStringLiteral("Weigh item: ") + code(next));
    QCoreApplication::processEvents();
    message(QStringLiteral("Info"),
            QStringLiteral("Place ") + code(next) + QStringLiteral(" on scale and press PRINT"));
    activateScale();
}

// Asks whether the coded lines are settled in one way or another, and acts on the answer:
// xVerified is set either way, and on success the panel goes green and ACCEPT takes the place of
// CANCEL. It does not set the F10 flag; callers do that through showAccept.
bool TfrmWQM054TA::AllLinesVerified()
{
    bool all = true;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        if (code(row).isEmpty())
            continue;
        const QTableWidgetItem* item = m_grid->item(row, ColVerified);
        if (!isDone(item ? item->text() : QString()))
            all = false;
    }
    xVerified = all;
    if (all) {
        m_scaleLabel->setText(QStringLiteral("All items verified"));
        panel(kGreen);
        m_accept->setEnabled(true);
        m_accept->show();
        m_cancel->hide();
    }
    return all;
}

// Stricter than AllLinesVerified and without side effects: only "Yes" counts, so a line that was
// overridden or covered by the total gives false.
bool TfrmWQM054TA::AllLinesPassed() const
{
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        if (code(row).isEmpty())
            continue;
        const QTableWidgetItem* item = m_grid->item(row, ColVerified);
        if ((item ? item->text().trimmed() : QString()).compare(kYes, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

void TfrmWQM054TA::gridClicked(int row)
{
    resetMessage();
    // Single lines can be chosen only after a total has failed; until then a click just clears the
    // message. Rows without a stock code are ignored too.
    if (!m_totalFailed || code(row).isEmpty())
        return;
    fillLineGroup(row);
    m_lineGroup->show();
    m_grid->setCurrentCell(row, 0);
    m_individual = true;
    m_selectedRow = row;
    m_scaleLabel->setText(QStringLiteral("Weigh item: ") + code(row));
    message(QStringLiteral("Info"), QStringLiteral("Place ") + code(row) + QStringLiteral(" on scale and press PRINT"));
    activateScale();
}

void TfrmWQM054TA::supervisorPressed()
{
    if (!m_supervisor->isVisible())
        return;
    // No tick may start a reading while the supervisor dialog is open.
    m_timer->stop();
    m_scaleLabel->setText(QStringLiteral("Supervisor authentication..."));
    if (m_overrideAllowed)
        SupervisorOverride();
}

// Picks its target in this order: the line being weighed, else the grid's current row, else the
// coded lines together. The last case needs a current row that is missing or has no stock code. If
// the rights are refused, no status changes.
void TfrmWQM054TA::SupervisorOverride()
{
    m_timer->stop();
    if (!sfg_AskSupervisor(QStringLiteral("TIL"), 56, QStringLiteral("N"), QString())) {
        message(QStringLiteral("Error"), QStringLiteral("Supervisor override denied - insufficient rights"));
        return;
    }
    // Shows the override in the grid and writes "O" to the document. False ends the whole
    // override, so in the loop over the rows the later ones are left as they were.
    auto overrideRow = [&](int row) {
        setStatus(row, kOverride);
        if (UpdateVerificationStatus(code(row), QStringLiteral("O")))
            return true;
        sfg_ShowWarning(QStringLiteral("Failed to update verification status"));
        return false;
    };
    if (m_lineGroup->isVisible() && m_individual && m_selectedRow >= 0) {
        const QString stock = code(m_selectedRow);
        if (!overrideRow(m_selectedRow))
            return;
        m_scaleLabel->setText(QStringLiteral("Item overridden"));
        panel(kOverrideColour);
        message(QStringLiteral("Info"), QStringLiteral("Supervisor override applied to ") + stock);
        m_lineGroup->hide();
        // The line is settled, so individual mode ends with it; the next line is not started from
        // here and has to be clicked.
        m_selectedRow = -1;
        m_individual = false;
    } else if (!code(m_grid->currentRow()).isEmpty()) {
        if (!overrideRow(m_grid->currentRow()))
            return;
        m_scaleLabel->setText(QStringLiteral("Item overridden"));
        panel(kOverrideColour);
        message(QStringLiteral("Info"), QStringLiteral("Supervisor override applied to selected item"));
        m_lineGroup->hide();
        m_selectedRow = -1;
        m_individual = false;
    } else {
        for (int row = 0; row < m_grid->rowCount(); ++row)
            if (!code(row).isEmpty() && !overrideRow(row))
                return;
        m_scaleLabel->setText(QStringLiteral("All items overridden"));
        message(QStringLiteral("Info"), QStringLiteral("Supervisor override applied to all items"));
    }
    // An override of one line may leave others open; then the supervisor button stays for the next
    // one and ACCEPT is not released.
    if (AllLinesVerified()) {
        m_totalFailed = false;
        showAccept(true, true, true);
        showCancel(false, false);
        showSupervisor(false, false);
        m_grid->setFocus();
    }
}

void TfrmWQM054TA::acceptPressed()
{
    // F10 gets here through its own flag, which can be set while the button is disabled during a
    // reading.
    if (!m_accept->isVisible() || !m_accept->isEnabled())
        return;
    // A tick may be on the call stack, waiting in its read or in processEvents; the flag makes it
    // return without handling a weight.
    m_terminate = true;
    xVerified = true;
    closeScreen(QDialog::Accepted);
}

void TfrmWQM054TA::cancelPressed()
{
    m_terminate = true;
    // Also withdraws a true left by AllLinesVerified, so a cancelled screen does not report the
    // sale as verified.
    xVerified = false;
    closeScreen(QDialog::Rejected);
}

void TfrmWQM054TA::reject()
{
    // Esc in the grid cancels, even after CANCEL was withdrawn.
    cancelPressed();
}

// F6 works at any time, while F5 and F10 follow their flags and are swallowed when these are off.
// Other keys go to QDialog, which turns Esc into reject() and so into a cancel.
void TfrmWQM054TA::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F6:
        activateScale();
        return;
    case Qt::Key_F5:
        if (m_supervisorKey)
            supervisorPressed();
        return;
    case Qt::Key_F10:
        if (m_acceptKey)
            acceptPressed();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void TfrmWQM054TA::closeEvent(QCloseEvent* e)
{
    // Only CANCEL and ACCEPT close the screen.
    if (m_closing)
        e->accept();
    else
        e->ignore();
}

} // namespace till
