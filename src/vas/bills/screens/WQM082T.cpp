// R&A Cellular voucher re-prints: the day's web voucher lines and the slip of one printed again.
#include "vas/bills/screens/WQM082T.h"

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

TfrmWQM082T::TfrmWQM082T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM082T"));
    setWindowTitle(kWebReprintsCaption);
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
    pnlSearch->hide();
    layout->addWidget(pnlSearch);

    grdLines = new QTableWidget(this);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    const QStringList captions = swr_Captions();
    grdLines->setColumnCount(int(captions.size()));
    grdLines->setHorizontalHeaderLabels(captions);
    grdLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLines->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLines->verticalHeader()->hide();
    grdLines->horizontalHeader()->setStretchLastSection(true);
    for (int c = 6; c <= 8; ++c)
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
    StatusBar1->addPanel(kWebReprintsUnit, 90);
    StatusBar1->addPanel(QStringLiteral("R&A Cellular Voucher Reprints"), 260);
    StatusBar1->addPanel();
    layout->addWidget(StatusBar1);

    Reprints.OnStatusReset = [this] { sfg_StatusBarReset(StatusBar1, 2); };
    Reprints.OnStatus = [this](const QString& kind, const QString& text) { sfg_StatusBarMessage(kind, text, StatusBar1, 2); };

    edTranDate->installEventFilter(this);
    edSearchText->installEventFilter(this);
    connect(grdLines, &QTableWidget::cellClicked, this, [this](int row, int) { Reprints.CurrentRow = row; });
    const auto move = [this](void (TWebVoucherReprints::*step)()) {
        return [this, step] {
            (Reprints.*step)();
            draw();
        };
    };
    connect(btnGridTop, &QPushButton::clicked, this, move(&TWebVoucherReprints::GridTop));
    connect(btnGridPrev, &QPushButton::clicked, this, move(&TWebVoucherReprints::GridPrevious));
    connect(btnGridNext, &QPushButton::clicked, this, move(&TWebVoucherReprints::GridNext));
    connect(btnGridBottom, &QPushButton::clicked, this, move(&TWebVoucherReprints::GridBottom));
    connect(btnSelectDate, &QPushButton::clicked, this, &TfrmWQM082T::btnSelectDateClick);
    connect(btnCalendar, &QPushButton::clicked, this, &TfrmWQM082T::btnCalendarClick);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmWQM082T::btnSearchClick);
    connect(btnSearchText, &QPushButton::clicked, this, &TfrmWQM082T::btnSearchTextClick);
    connect(btnSearchClose, &QPushButton::clicked, this, &TfrmWQM082T::btnSearchCloseClick);
    connect(btnSearchKeyboard, &QPushButton::clicked, this, &TfrmWQM082T::btnSearchKeyboardClick);
    connect(btnPrintSlip, &QPushButton::clicked, this, &TfrmWQM082T::btnPrintSlipClick);
    connect(btnClose, &QPushButton::clicked, this, [this] {
        Reprints.Closing = true;
        QDialog::reject();
    });
    resize(1000, 640);
}

bool TfrmWQM082T::FormShow()
{
    const bool open = Reprints.FormShow();
    if (Reprints.KeyboardLayout) {
        sfg_SetKeyButtonImage(btnClose, QStringLiteral("ESC"));
        sfg_SetKeyButtonImage(btnSearch, QStringLiteral("CTRL-S"));
        sfg_SetKeyButtonImage(btnPrintSlip, QStringLiteral("CTRL-P"));
        btnSelectDate->hide();
    }
    draw();
    return open;
}

void TfrmWQM082T::draw()
{
    if (edTranDate->text() != Reprints.TranDate)
        edTranDate->setText(Reprints.TranDate);
    if (edSearchText->text() != Reprints.SearchText)
        edSearchText->setText(Reprints.SearchText);
    pnlSearch->setVisible(Reprints.SearchShown);
    grdLines->setRowCount(int(Reprints.Rows.size()));
    for (int r = 0; r < Reprints.Rows.size(); ++r) {
        const QStringList cells = Reprints.Rows.at(r).cells();
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            const bool centred = c <= 2 || c == 5;
            item->setTextAlignment((c == 4 ? Qt::AlignRight : centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
            grdLines->setItem(r, c, item);
        }
    }
    if (Reprints.CurrentRow >= 0 && Reprints.CurrentRow < Reprints.Rows.size()) {
        grdLines->selectRow(Reprints.CurrentRow);
        grdLines->scrollToItem(grdLines->item(Reprints.CurrentRow, 0), QAbstractItemView::PositionAtTop);
    }
}

void TfrmWQM082T::afterAction()
{
    draw();
    if (Reprints.Closing)
        QDialog::reject();
}

void TfrmWQM082T::btnSelectDateClick()
{
    Reprints.TranDate = edTranDate->text().trimmed();
    Reprints.BuildGrid();
    afterAction();
}

void TfrmWQM082T::btnCalendarClick()
{
    QDialog calendar(this);
    calendar.setObjectName(QStringLiteral("frmCalendar"));
    calendar.setWindowTitle(QStringLiteral("TRANSACTION DATE"));
    auto* layout = new QVBoxLayout(&calendar);
    auto* days = new QCalendarWidget(&calendar);
    days->setObjectName(QStringLiteral("calDays"));
    const QDate shown = QDate::fromString(edTranDate->text().trimmed(), QStringLiteral("yyyy/MM/dd"));
    days->setSelectedDate(shown.isValid() ? shown : Clock::today());
    layout->addWidget(days);
    auto* buttons = new QHBoxLayout;
    QString chosen = edTranDate->text();
    const auto button = [&](const char* name, const QString& caption, std::function<QString()> value) {
        auto* b = new QPushButton(caption, &calendar);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, &calendar, [&calendar, &chosen, value] {
            chosen = value();
            calendar.accept();
        });
    };
    const auto today = [] { return Clock::today().toString(QStringLiteral("yyyy/MM/dd")); };
    button("btnClear", QStringLiteral("Clear"), [] { return QString(); });
    button("btnNow", QStringLiteral("Now"), today);
    button("btnToday", QStringLiteral("Today"), today);
    layout->addLayout(buttons);
    connect(days, &QCalendarWidget::activated, &calendar, [&](QDate day) {
        chosen = day.toString(QStringLiteral("yyyy/MM/dd"));
        calendar.accept();
    });
    if (ui::execModal(calendar) == QDialog::Accepted)
        edTranDate->setText(chosen);
    edTranDate->setFocus();
}

void TfrmWQM082T::btnSearchClick()
{
    Reprints.ShowSearch();
    draw();
    edSearchText->setFocus();
}

void TfrmWQM082T::btnSearchTextClick()
{
    Reprints.SearchText = edSearchText->text();
    Reprints.Search();
    afterAction();
    if (!Reprints.SearchShown)
        grdLines->setFocus();
}

void TfrmWQM082T::btnSearchCloseClick()
{
    Reprints.CloseSearch();
    draw();
    grdLines->setFocus();
}

void TfrmWQM082T::btnSearchKeyboardClick()
{
    if (edSearchText->isReadOnly())
        return;
    QWidget* focused = QApplication::focusWidget();
    if (focused != edSearchText) {
        edSearchText->setFocus();
        if (qobject_cast<QLineEdit*>(focused))
            return;
    }
    QVariant value = edSearchText->text();
    if (TfrmCMN910::GetValue(value, QStringLiteral("SEARCH USING SLIP NUMBER, SERIAL NUMBER OR PIN"), TEditType::Text, 0, this)
        && !value.toString().isEmpty()) {
        edSearchText->setText(value.toString());
        btnSearchTextClick();
    }
}

void TfrmWQM082T::btnPrintSlipClick()
{
    Reprints.PrintSlipClick();
    afterAction();
}

void TfrmWQM082T::acCloseExecute()
{
    Reprints.Escape();
    afterAction();
    if (!Reprints.Closing)
        grdLines->setFocus();
}

void TfrmWQM082T::keyPressEvent(QKeyEvent* e)
{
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

bool TfrmWQM082T::eventFilter(QObject* watched, QEvent* e)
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

void svas_RunWebVoucherReprints()
{
    TfrmWQM082T screen;
    if (!screen.FormShow())
        return;
    ui::execModal(screen);
}

} // namespace till
