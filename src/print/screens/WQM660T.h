// The price label screen: label lines gathered and printed, and the promotion picker.
#pragma once
#include "print/SysPrintLabels.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "Price Label Print Utility": label lines from price changes, a promotion or single items,
// printed through the label type's report template or as raw price tags.
class TfrmWQM660T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM660T(QWidget* parent = nullptr);

    QComboBox* priceCodes() const { return cbPriceCode; }
    QComboBox* labelTypes() const { return cbLabelType; }
    QLineEdit* fromDate() const { return edFromDate; }
    QLineEdit* toDate() const { return edToDate; }
    QLineEdit* scanField() const { return edScan; }
    QTableWidget* grid() const { return grdLines; }
    QString priceCodeInUse() const { return m_priceCode; }
    QList<TLabelLine> lines() const;

    // On show: the label types and price codes; false after the error dialog (the screen closes).
    bool loadCombos();
    void btnExtractChangesClick(); // F5
    void btnExtractPromoClick(); // F7
    void btnGoClick(); // GO / Enter
    void btnSearchClick(); // "?"
    void btnClearClick(); // F4
    void btnDeleteLineClick(); // Del
    void btnPrintClick(); // F10
    void btnCloseClick(); // Esc

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void addLine(const TLabelLine& line, bool priceChange = false);
    bool addItem(int recId);
    void message(const QString& kind, const QString& text);
    QComboBox* cbPriceCode;
    QComboBox* cbLabelType;
    QLineEdit* edFromDate;
    QLineEdit* edToDate;
    QLineEdit* edScan;
    QLabel* lblProgress;
    QTableWidget* grdLines;
    ui::TillStatusBar* StatusBar1;
    QString m_priceCode;
    bool m_exitGuard = true;
    bool m_shown = false;
};

// "Select a Promotion": the promotions of the stock branch still in force; xCPRNo is the one
// chosen, empty when cancelled.
class TfrmWQM820T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM820T(QWidget* parent = nullptr);
    QString xCPRNo;
    QTableWidget* grid() const { return cxGrid; }
    bool BuildGrid();
    void btnSelectClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QTableWidget* cxGrid;
    bool m_shown = false;
};

} // namespace till
