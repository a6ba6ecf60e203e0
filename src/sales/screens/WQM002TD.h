// The document import screen: quotes, orders and invoices brought into the sale.
#pragma once
#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

class SqlBatch;

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// "Import Document Function": requests for quotes, orders, job cards and (in a return)
// invoices written for the till-server program, the staged documents listed with their
// states, and a READY one imported into the sale.
class TfrmWQM002TD : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM002TD(QWidget* parent = nullptr);

    QString xTxTp; // in: the sale's transaction type
    QString xReturn; // "START" once shown

    enum Column {
        ColDocType,
        ColDocNo,
        ColAccount,
        ColName,
        ColAmount,
        ColStatus,
        ColTxTp,
        ColStatusCode,
        ColRecID,
        ColumnCount
    };

    QPushButton* btnQuote = nullptr;
    QPushButton* btnOrder = nullptr;
    QPushButton* btnJobCard = nullptr;
    QPushButton* btnInvoice = nullptr;
    QLabel* lblDocNo = nullptr;
    QLineEdit* edDocNo = nullptr;
    QPushButton* btnKeypad = nullptr;
    QTableWidget* grdDocs = nullptr;
    QPushButton* btnImportDocument = nullptr;
    QPushButton* btnResendRequest = nullptr;
    QPushButton* btnDeleteLine = nullptr;
    QPushButton* btnClose = nullptr;
    ui::TillStatusBar* StatusBar = nullptr;
    ui::TillTimer* timerDocCheck = nullptr;

    const QString& docType() const { return sDocType; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    void chooseType(const QString& type);
    bool BuildGrid();
    void timerDocCheckTimer();
    void edDocNoEntered();
    bool Check_LocalInvoices(const QString& docNo, QString& txTp);
    bool copyLocalInvoice(const QString& docNo, const QString& txTp, SqlBatch& batch);
    bool requestRow(const QString& requestTxTp, const QString& docNo, SqlBatch& batch);
    void btnLineRequestClick();
    void btnDeleteLineClick();
    void btnImportDocumentClick();
    void resumePolling();
    void resetNumberField();
    bool isReturn() const;
    int selectedRow() const;
    QString cell(int row, int column) const;
    void message(const QString& kind, const QString& text);

    QString sDocType;
    bool m_polling = false; // the staging tables were emptied: the list may poll
    QAction* acInvoice = nullptr;
};

} // namespace till
