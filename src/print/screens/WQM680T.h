// The report designer list: the report definitions, their update, design and upload.
#pragma once
#include <QDialog>

class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "Report Designer": the list of the suite's report definitions, with update, delete,
// layout design and layout upload.
class TfrmWQM680T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM680T(QWidget* parent = nullptr);

    QString xReturn = QStringLiteral("START");

    QTableWidget* grid() const { return cxGrid; }
    bool BuildGrid();
    void focusRecID(int recId);
    int currentRecID() const;
    QString currentRepName() const;

    void dxUpdateClick();
    void dxDeleteClick();
    void dxDesignerClick();
    void dxUploadTemplateClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void editDefinition(int function);
    QTableWidget* cxGrid;
    ui::TillStatusBar* StatusBar1;
    bool m_shown = false;
};

} // namespace till
