// R&A Cellular voucher re-prints: the day's web voucher lines and the slip of one printed again.
#pragma once
#include "vas/bills/WebVoucherReprints.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM082T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM082T(QWidget* parent = nullptr);

    TWebVoucherReprints Reprints;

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
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override { acCloseExecute(); }

private:
    void afterAction();
};

// Opens the re-print screen (the value-added-service re-print menu calls it after its access check).
void svas_RunWebVoucherReprints();

} // namespace till
