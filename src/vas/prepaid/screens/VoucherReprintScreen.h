// The voucher re-print screens' kit: the date row, the search panel, the list and its moves,
// the buttons and the keys, over a TVoucherReprintKit. Each screen gives its re-print, its
// form code, its caption and columns, and its status bar.
#pragma once
#include "vas/prepaid/flow/VoucherReprintKit.h"

#include <QDialog>
#include <QStringList>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// What differs between the re-print screens' forms.
struct TVoucherReprintLook {
    QString ObjectName; // "frmWQM076T"
    QString Caption;
    QStringList Columns;
    int FirstHiddenColumn = 0, LastHiddenColumn = -1; // the columns kept off the grid
    // The status bar's fixed panels (text, width); messages go to the panel after them.
    QList<std::pair<QString, int>> StatusPanels;
};

class TVoucherReprintScreen : public QDialog {
    Q_OBJECT
public:
    QLineEdit* edTranDate = nullptr;
    QPushButton* btnCalendar = nullptr; // the date field's calendar
    QPushButton* btnSelectDate = nullptr;
    QTableWidget* grdLines = nullptr;
    QPushButton* btnPrintSlip = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnClose = nullptr;
    QGroupBox* pnlSearch = nullptr;
    QLineEdit* edSearchText = nullptr;
    QPushButton* btnSearchText = nullptr;
    QPushButton* btnSearchClose = nullptr;
    QPushButton* btnSearchKeyboard = nullptr;
    QPushButton* btnGridTop = nullptr;
    QPushButton* btnGridPrev = nullptr;
    QPushButton* btnGridNext = nullptr;
    QPushButton* btnGridBottom = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;

    // The opening steps; false when the list could not be read (the screen closes).
    bool FormShow();
    void draw();

    void btnSelectDateClick();
    // The calendar of the date field: a day, or its Clear, Now and Today buttons.
    void btnCalendarClick();
    void btnSearchClick();
    void btnSearchTextClick();
    void btnSearchCloseClick();
    void btnSearchKeyboardClick();
    void btnPrintSlipClick();
    void acCloseExecute();

protected:
    explicit TVoucherReprintScreen(QWidget* parent = nullptr);
    // Builds the form over `reprints` (a member of the screen, built before this is called).
    void buildForm(TVoucherReprintKit& reprints, const TVoucherReprintLook& look);

    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override { acCloseExecute(); }

private:
    void afterAction();
    TVoucherReprintKit* m_reprints = nullptr;
};

} // namespace till
