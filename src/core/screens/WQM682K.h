// The trigger request list, keyboard layout: the queue of server requests.
#pragma once
#include "core/TriggerViewer.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

// "Local Trigger Requests", keyboard layout: the company's queue without the waiting requests
// (or what a search asks for), newest first; details, status changes and copies of a request.
class TfrmWQM682K : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM682K(QWidget* parent = nullptr);

    QTableWidget* grdTriggers = nullptr;
    QPushButton* btnViewDetails = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnResend = nullptr;
    QPushButton* btnStatusActive = nullptr;
    QPushButton* btnStatusStopped = nullptr;
    QPushButton* btnStatusSuccess = nullptr;
    QPushButton* btnRefresh = nullptr;

    QGroupBox* pnlSearch = nullptr;
    QLineEdit* edBranch = nullptr;
    QLineEdit* edTxTp = nullptr;
    QLineEdit* edAccount = nullptr;
    QLineEdit* edDocNo = nullptr;
    QLineEdit* edStockCode = nullptr;
    QLineEdit* edDisplayRecs = nullptr;
    QCheckBox* chkStatus[6] = {}; // "0", "2", "5", "9", "8", "X" as the panel shows them
    QPushButton* btnDoSearch = nullptr;
    QPushButton* btnCancelSearch = nullptr;

    // The RecID of the current row; 0 without one.
    qint64 currentRecID() const;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool BuildGrid();
    void showSearch();
    void runSearch();
    void viewDetails();
    void UpdateStatus(const QString& status);
    void dxResendRequestClick();
    int displayRecs() const;

    std::optional<TTriggerSearch> m_search;
};

} // namespace till
