// The voucher re-print screens' kit: the form, its moves and keys over a TVoucherReprintKit.
#include "vas/prepaid/screens/VoucherReprintScreen.h"

#include "core/Clock.h"
#include "core/screens/CMN910.h"
#include "platform/ui/KeyPictures.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>

namespace till {

// Leaves the form empty: the widgets and m_reprints are set in buildForm, which must run before
// FormShow or any of the handlers.
TVoucherReprintScreen::TVoucherReprintScreen(QWidget* parent) : QDialog(parent) {}

// The kit holds the state (date, search text, rows, current row, closing) and the form shows it. A
// handler copies its field into the kit, runs one step of the kit and draws again. Only a pointer
// to the kit is kept, so it must outlive the screen.
void TVoucherReprintScreen::buildForm(TVoucherReprintKit& reprints, const TVoucherReprintLook& look)
{
    m_reprints = &reprints;
    setObjectName(look.ObjectName);
    setWindowTitle(look.Caption);
    auto* layout = new QVBoxLayout(this);

    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("TRANSACTION DATE"), this));
    edTranDate = new QLineEdit(this);
    edTranDate->setObjectName(QStringLiteral("edTranDate"));
    edTranDate->setPlaceholderText(QStringLiteral("yyyy/mm/dd"));
    dateRow->addWidget(edTranDate);
    btnCalendar = new QPushButton(QStringLiteral("..."), this);
    btnCalendar->setObjectName(QStringLiteral("btnCalendar"));
    dateRow->addWidget(btnCalendar);
    btnSelectDate = new QPushButton(QStringLiteral("GET VOUCHER SALES"), this);
    btnSelectDate->setObjectName(QStringLiteral("btnSelectDate"));
    dateRow->addWidget(btnSelectDate);
    dateRow->addStretch(1);
    layout->addLayout(dateRow);

    pnlSearch = new QGroupBox(QStringLiteral("S A L E S   S E A R C H   C R I T E R I A"), this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    auto* search = new QHBoxLayout(pnlSearch);
    search->addWidget(new QLabel(QStringLiteral("SEARCH USING SLIP NUMBER, SERIAL NUMBER OR PIN"), pnlSearch));
    edSearchText = new QLineEdit(pnlSearch);
    edSearchText->setObjectName(QStringLiteral("edSearchText"));
    search->addWidget(edSearchText, 1);
    btnSearchKeyboard = new QPushButton(QStringLiteral("Keypad"), pnlSearch);
    btnSearchKeyboard->setObjectName(QStringLiteral("btnSearchKeyboard"));
    btnSearchText = new QPushButton(QStringLiteral("SEARCH VOUCHER"), pnlSearch);
    btnSearchText->setObjectName(QStringLiteral("btnSearchText"));
    btnSearchClose = new QPushButton(QStringLiteral("CANCEL SEARCH"), pnlSearch);
    btnSearchClose->setObjectName(QStringLiteral("btnSearchClose"));
    btnSearchClose->setToolTip(QStringLiteral("Click to search transactions based on selected dates and type."));
    for (QPushButton* b : {btnSearchKeyboard, btnSearchText, btnSearchClose})
        search->addWidget(b);
    // Hidden from the start; from then on draw shows or hides it by the kit's SearchShown.
    pnlSearch->hide();
    layout->addWidget(pnlSearch);

    grdLines = new QTableWidget(this);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    const QStringList& captions = look.Columns;
    grdLines->setColumnCount(int(captions.size()));
    grdLines->setHorizontalHeaderLabels(captions);
    grdLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLines->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLines->verticalHeader()->hide();
    grdLines->horizontalHeader()->setStretchLastSection(true);
    // Both ends are included, so 6 and 8 hide three columns; a last column below the first hides
    // none. The hidden cells are still filled by draw.
    for (int c = look.FirstHiddenColumn; c <= look.LastHiddenColumn; ++c)
        grdLines->setColumnHidden(c, true);
    layout->addWidget(grdLines, 1);

    auto* buttons = new QHBoxLayout;
    btnGridTop = new QPushButton(QStringLiteral("Top"), this);
    btnGridPrev = new QPushButton(QStringLiteral("Previous"), this);
    btnGridNext = new QPushButton(QStringLiteral("Next"), this);
    btnGridBottom = new QPushButton(QStringLiteral("Bottom"), this);
    for (QPushButton* b : {btnGridTop, btnGridPrev, btnGridNext, btnGridBottom})
        buttons->addWidget(b);
    buttons->addStretch(1);
    btnPrintSlip = new QPushButton(QStringLiteral("REPRINT VOUCHER"), this);
    btnPrintSlip->setObjectName(QStringLiteral("btnPrintSlip"));
    btnSearch = new QPushButton(QStringLiteral("FIND VOUCHER"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnClose = new QPushButton(QStringLiteral("RETURN TO  MAIN MENU"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setToolTip(QStringLiteral("Click to close the transaction history inquiry."));
    for (QPushButton* b : {btnPrintSlip, btnSearch, btnClose})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    StatusBar1 = new ui::TillStatusBar(this);
    for (const auto& [text, width] : look.StatusPanels)
        StatusBar1->addPanel(text, width);
    StatusBar1->addPanel();
    layout->addWidget(StatusBar1);

    // The message panel is the extra one added after the look's own, so its index equals their
    // number: with three panels at 0 to 2, messages go to panel 3.
    const int messagePanel = int(look.StatusPanels.size());
    // Both callbacks hold this and the status bar, so the kit may report a status only while the
    // screen exists.
    reprints.OnStatusReset = [this, messagePanel] { sfg_StatusBarReset(StatusBar1, messagePanel); };
    reprints.OnStatus = [this, messagePanel](const QString& kind, const QString& text) {
        sfg_StatusBarMessage(kind, text, StatusBar1, messagePanel);
    };

    // The filter catches Enter in these two fields and starts their action, see eventFilter.
    edTranDate->installEventFilter(this);
    edSearchText->installEventFilter(this);
    // The table has already selected the clicked row, so the kit is only told of it and nothing is
    // drawn.
    connect(grdLines, &QTableWidget::cellClicked, this, [this](int row, int) { m_reprints->CurrentRow = row; });
    // Each step is a lambda rather than a member pointer: GCC under the sanitizers takes the
    // pointer's call for a read of an uninitialised value and the build stops on it.
    const auto move = [this](auto step) {
        // The step is captured by copy because the connection outlives buildForm. The kit moves
        // its CurrentRow and draw brings the table's selection after it.
        return [this, step] {
            step(*m_reprints);
            draw();
        };
    };
    connect(btnGridTop, &QPushButton::clicked, this, move([](TVoucherReprintKit& k) { k.GridTop(); }));
    connect(btnGridPrev, &QPushButton::clicked, this, move([](TVoucherReprintKit& k) { k.GridPrevious(); }));
    connect(btnGridNext, &QPushButton::clicked, this, move([](TVoucherReprintKit& k) { k.GridNext(); }));
    connect(btnGridBottom, &QPushButton::clicked, this, move([](TVoucherReprintKit& k) { k.GridBottom(); }));
    connect(btnSelectDate, &QPushButton::clicked, this, &TVoucherReprintScreen::btnSelectDateClick);
    connect(btnCalendar, &QPushButton::clicked, this, &TVoucherReprintScreen::btnCalendarClick);
    connect(btnSearch, &QPushButton::clicked, this, &TVoucherReprintScreen::btnSearchClick);
    connect(btnSearchText, &QPushButton::clicked, this, &TVoucherReprintScreen::btnSearchTextClick);
    connect(btnSearchClose, &QPushButton::clicked, this, &TVoucherReprintScreen::btnSearchCloseClick);
    connect(btnSearchKeyboard, &QPushButton::clicked, this, &TVoucherReprintScreen::btnSearchKeyboardClick);
    connect(btnPrintSlip, &QPushButton::clicked, this, &TVoucherReprintScreen::btnPrintSlipClick);
    connect(btnClose, &QPushButton::clicked, this, [this] {
        // Marks the kit as closing too, so its state agrees with the form however the screen was
        // left.
        m_reprints->Closing = true;
        QDialog::reject();
    });
    resize(1000, 640);
}

// The kit goes first, as the layout test and draw read its state afterwards. The form is drawn
// even when the kit returns false, and the caller gets that answer.
bool TVoucherReprintScreen::FormShow()
{
    const bool open = m_reprints->FormShow();
    if (m_reprints->KeyboardLayout) {
        sfg_SetKeyButtonImage(btnClose, QStringLiteral("ESC"));
        sfg_SetKeyButtonImage(btnSearch, QStringLiteral("CTRL-S"));
        sfg_SetKeyButtonImage(btnPrintSlip, QStringLiteral("CTRL-P"));
        // With the keyboard layout, Enter in the date field does this button's work.
        btnSelectDate->hide();
    }
    draw();
    return open;
}

// Brings the form in line with the kit. Text typed into a field but not yet copied to the kit is
// replaced here, so a handler that needs it must take it over before drawing.
void TVoucherReprintScreen::draw()
{
    // Set only when it differs, because setText moves the cursor to the end and drops the
    // selection even for equal text.
    if (edTranDate->text() != m_reprints->TranDate)
        edTranDate->setText(m_reprints->TranDate);
    if (edSearchText->text() != m_reprints->SearchText)
        edSearchText->setText(m_reprints->SearchText);
    pnlSearch->setVisible(m_reprints->SearchShown);
    grdLines->setRowCount(int(m_reprints->RowCount()));
    for (int r = 0; r < m_reprints->RowCount(); ++r) {
        const QStringList cells = m_reprints->RowCells(r);
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            // Columns 0, 1, 2 and 5 are centred, column 4 is set to the right and the rest to the
            // left. These positions are fixed here, so a look that orders its columns differently
            // needs them changed.
            const bool centred = c <= 2 || c == 5;
            item->setTextAlignment((c == 4    ? Qt::AlignRight
                                    : centred ? Qt::AlignHCenter
                                              : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces, so drawing
            // again doesn't pile them up.
            grdLines->setItem(r, c, item);
        }
    }
    // A current row outside the list, such as -1 or one beyond a list that became shorter, leaves
    // the selection alone.
    if (m_reprints->CurrentRow >= 0 && m_reprints->CurrentRow < m_reprints->RowCount()) {
        grdLines->selectRow(m_reprints->CurrentRow);
        grdLines->scrollToItem(grdLines->item(m_reprints->CurrentRow, 0), QAbstractItemView::PositionAtTop);
    }
}

// For steps after which the kit may want to close: the last state is drawn, then the dialog ends
// if Closing is set.
void TVoucherReprintScreen::afterAction()
{
    draw();
    if (m_reprints->Closing)
        QDialog::reject();
}

// The trimmed date goes into the kit before the list is built from it, and draw then writes it
// back without the blanks.
void TVoucherReprintScreen::btnSelectDateClick()
{
    m_reprints->TranDate = edTranDate->text().trimmed();
    m_reprints->BuildGrid();
    afterAction();
}

// Lets the user pick a date and puts it into the field only. The list stays as it is until the
// date is taken up by btnSelectDateClick.
void TVoucherReprintScreen::btnCalendarClick()
{
    QDialog calendar(this);
    calendar.setObjectName(QStringLiteral("frmCalendar"));
    calendar.setWindowTitle(QStringLiteral("TRANSACTION DATE"));
    auto* layout = new QVBoxLayout(&calendar);
    auto* days = new QCalendarWidget(&calendar);
    days->setObjectName(QStringLiteral("calDays"));
    const QDate shown = QDate::fromString(edTranDate->text().trimmed(), QStringLiteral("yyyy/MM/dd"));
    // An empty field or a text that doesn't fit yyyy/MM/dd opens the calendar on today.
    days->setSelectedDate(shown.isValid() ? shown : Clock::today());
    layout->addWidget(days);
    auto* buttons = new QHBoxLayout;
    QString chosen = edTranDate->text();
    // Adds a button that stores its value and closes the calendar. The value function is copied
    // into the connection because the parameter ends with this call; chosen and calendar can be
    // references, as both last until the modal run is over.
    const auto button = [&](const char* name, const QString& caption, std::function<QString()> value) {
        auto* b = new QPushButton(caption, &calendar);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, &calendar, [&calendar, &chosen, value] {
            chosen = value();
            calendar.accept();
        });
    };
    // Asked when the button is clicked, not when the calendar opens, so the date is right even
    // across midnight.
    const auto today = [] { return Clock::today().toString(QStringLiteral("yyyy/MM/dd")); };
    button("btnClear", QStringLiteral("Clear"), [] { return QString(); });
    button("btnNow", QStringLiteral("Now"), today);
    button("btnToday", QStringLiteral("Today"), today);
    layout->addLayout(buttons);
    // activated comes with a double click or Enter on a day; a single click only moves the
    // selection and leaves the calendar open.
    connect(days, &QCalendarWidget::activated, &calendar, [&](QDate day) {
        chosen = day.toString(QStringLiteral("yyyy/MM/dd"));
        calendar.accept();
    });
    // Closed without a choice, the calendar leaves the field untouched. Clear counts as a choice
    // and empties it.
    if (ui::execModal(calendar) == QDialog::Accepted)
        edTranDate->setText(chosen);
    edTranDate->setFocus();
}

void TVoucherReprintScreen::btnSearchClick()
{
    m_reprints->ShowSearch();
    draw();
    edSearchText->setFocus();
}

void TVoucherReprintScreen::btnSearchTextClick()
{
    // Taken as typed, blanks included, unlike the date.
    m_reprints->SearchText = edSearchText->text();
    m_reprints->Search();
    afterAction();
    // The focus moves to the list only if the kit closed the search panel; otherwise the user can
    // correct the text at once.
    if (!m_reprints->SearchShown)
        grdLines->setFocus();
}

void TVoucherReprintScreen::btnSearchCloseClick()
{
    m_reprints->CloseSearch();
    draw();
    grdLines->setFocus();
}

// Opens the on-screen entry for the search text. If another line edit had the focus, the first
// press only moves it to the search field and a second one opens the entry; coming from a button
// or from no focus at all, it goes straight on.
void TVoucherReprintScreen::btnSearchKeyboardClick()
{
    if (edSearchText->isReadOnly())
        return;
    QWidget* focused = QApplication::focusWidget();
    if (focused != edSearchText) {
        edSearchText->setFocus();
        if (qobject_cast<QLineEdit*>(focused))
            return;
    }
    // Starts with the present text and receives the new one. A cancelled or empty entry changes
    // nothing, while a filled one is searched for at once.
    QVariant value = edSearchText->text();
    if (TfrmCMN910::GetValue(value, QStringLiteral("SEARCH USING SLIP NUMBER, SERIAL NUMBER OR PIN"), TEditType::Text,
                             0, this) &&
        !value.toString().isEmpty()) {
        edSearchText->setText(value.toString());
        btnSearchTextClick();
    }
}

void TVoucherReprintScreen::btnPrintSlipClick()
{
    m_reprints->PrintSlipClick();
    afterAction();
}

// The kit decides what Escape means at this point. If that was not the end of the screen, the
// focus goes to the list.
void TVoucherReprintScreen::acCloseExecute()
{
    m_reprints->Escape();
    afterAction();
    if (!m_reprints->Closing)
        grdLines->setFocus();
}

void TVoucherReprintScreen::keyPressEvent(QKeyEvent* e)
{
    // Tests for Ctrl among the modifiers, so Ctrl+Shift+S works as well. Other keys, Escape among
    // them, go to QDialog.
    if (e->modifiers() & Qt::ControlModifier) {
        if (e->key() == Qt::Key_S) {
            btnSearchClick();
            return;
        }
        if (e->key() == Qt::Key_P) {
            btnPrintSlipClick();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

// Key_Return is the main Enter key and Key_Enter the one on the number block; both count.
// Returning true stops the key there, as QDialog would otherwise use it to click a default button.
bool TVoucherReprintScreen::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == edTranDate) {
                btnSelectDateClick();
                return true;
            }
            if (watched == edSearchText) {
                btnSearchTextClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace till
