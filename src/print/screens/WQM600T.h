// The document re-print screen: stored documents of a date, viewed or printed again.
#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "View & Re-Print a Document": the stored documents of one transaction date (debtor branch),
// newest first; view one, or print it again as a re-print.
class TfrmWQM600T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM600T(QWidget* parent = nullptr);

    QLineEdit* dateField() const { return edTranDate; }
    QTableWidget* grid() const { return cxGrid; }
    QPushButton* selectButton() const { return btnSelect; }

    // Lists the documents of the date field; false after the error dialog.
    bool BuildGrid();
    void btnSelectClick();
    void btnViewClick();
    void btnReprintClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLineEdit* edTranDate;
    QPushButton* btnSelect;
    QTableWidget* cxGrid;
    ui::TillStatusBar* StatusBar1;
    bool m_shown = false;
};

// "View Document": one stored document's heading and lines.
class TfrmWQM601T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM601T(QWidget* parent = nullptr);

    QString xTxTp;
    QString xDocNo;

    // Fills the fields and the lines; false after the error dialog.
    bool ExtractData();
    void btnLinesClick();
    void btnHeadingClick();

    QString fieldText(const QString& name) const;
    QTableWidget* lines() const { return cxLines; }
    bool linesPageShown() const;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QLineEdit* field(const char* name, const QString& caption, class QFormLayout* form);
    QStackedWidget* pages;
    QTableWidget* cxLines;
    QPushButton* btnLines;
    QPushButton* btnHeading;
    bool m_shown = false;
};

// The document type as the list shows it, and the re-print question ("" for other types).
QString sdv_TxTpName(const QString& txTp);
QString sdv_ReprintQuestion(const QString& txTp, const QString& docNo);

} // namespace till
