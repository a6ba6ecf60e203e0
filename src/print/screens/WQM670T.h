// The scale price download screen: scale items written to the scale price file.
#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "Scale Price : CSV Download Utility": collects scale items (price changes by date, all scale
// items, single items) and writes the scale price file into the scale folder.
class TfrmWQM670T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM670T(QWidget* parent = nullptr);

    QLineEdit* fromDate() const { return edFromDate; }
    QLineEdit* toDate() const { return edToDate; }
    QLineEdit* codeField() const { return edCode; }
    QTableWidget* grid() const { return grdItems; }
    QString statusText() const;

    void btnExtractChangesClick(); // F5
    void btnExtractAllClick(); // F7
    void btnGoClick(); // GO / Enter
    void btnSearchClick(); // "?"
    void btnDeleteLineClick();
    void btnDownloadClick(); // F10
    void btnCloseClick(); // Esc

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool extract(const QString& sql, bool changes);
    bool addItem(int recId);
    void addRow(const QStringList& cells);
    QLineEdit* edFromDate;
    QLineEdit* edToDate;
    QLineEdit* edCode;
    QLabel* lblCount;
    QTableWidget* grdItems;
    ui::TillStatusBar* StatusBar1;
    bool m_exitGuard = true;
    int m_pickedRecId = 0;
};

} // namespace till
