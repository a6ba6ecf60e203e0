// The child item picker: the sellable sizes of a parent item.
#pragma once
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "Browse Child Items": the sellable children of a parent item that have a price for the
// branch's default price code; the cashier picks one. xRecID stays 0 when none was chosen.
class TfrmWQM814T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM814T(QWidget* parent = nullptr);

    QString xParentCode;
    QString xParentDesc1;
    int xRecID = 0;
    QString xStockCode;
    QString xDescription1;
    bool sFoundData = false;

    QLineEdit* edParentCode = nullptr;
    QLineEdit* edParentDesc = nullptr;
    QTableWidget* grdChildren = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnClose = nullptr;
    ui::TillStatusBar* statusBar() const { return m_status; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool BuildGrid(QString& error);
    void selectItem();

    ui::TillStatusBar* m_status = nullptr;
};

} // namespace till
