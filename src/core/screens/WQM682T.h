// The trigger request list, touch layout: the queue of server requests and its counts.
#pragma once
#include "core/TriggerViewer.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

class TTouchKeyboard;

// "Local Trigger Requests", touch layout: the counts of waiting and failed requests, the
// company's queue without the successful requests (newest first), searches that match typed
// text anywhere in a column, details, status changes and copies of a request.
class TfrmWQM682T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM682T(QWidget* parent = nullptr);

    QLabel* lblWaiting = nullptr;
    QLabel* lblErrors = nullptr;
    QTableWidget* grdTriggers = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnRestore = nullptr;
    QPushButton* btnViewDetails = nullptr;
    QPushButton* btnLineOptions = nullptr;
    QPushButton* btnTop = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnBottom = nullptr;

    QGroupBox* pnlLineOptions = nullptr;
    QPushButton* btnResend = nullptr;
    QPushButton* btnMarkActive = nullptr;
    QPushButton* btnMarkStopped = nullptr;
    QPushButton* btnMarkSuccess = nullptr;
    QPushButton* btnLineClose = nullptr;

    QGroupBox* pnlSearch = nullptr;
    TTouchKeyboard* kbSearch = nullptr;
    QLineEdit* edSearch = nullptr;
    QPushButton* btnByBranch = nullptr;
    QPushButton* btnByTxTp = nullptr;
    QPushButton* btnByAccount = nullptr;
    QPushButton* btnByDocNo = nullptr;
    QPushButton* btnByStockCode = nullptr;
    QPushButton* btnDisplayRecs = nullptr;
    QPushButton* btnExitSearch = nullptr;

    int displayCount() const { return m_displayCount; }
    // The RecID of the selected row; 0 without one.
    qint64 selectedRecID() const;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool countRequests();
    bool BuildGrid(TTouchSearch column = TTouchSearch::None, const QString& text = QString());
    void search(TTouchSearch column);
    void setDisplayRecs();
    void viewDetails();
    void UpdateStatus(const QString& status);
    void dxResendRequestClick();
    void scrollTo(int row);
    QString cell(int column) const;

    int m_displayCount = 0;
};

} // namespace till
