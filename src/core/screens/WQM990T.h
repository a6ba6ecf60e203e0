// The parameter viewer: the session's parameters and access settings, read-only.
#pragma once
#include <QDialog>

class QTableWidget;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

// "View System Parameter and Access Settings": the session's parameters and access rules and
// those of the last supervisor, read-only, in list order. Credentials show masked.
class TfrmWQM990T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM990T(QWidget* parent = nullptr);

    QTableWidget* grdParams = nullptr;
    QTableWidget* grdAccess = nullptr;
    QTableWidget* grdSuperParams = nullptr;
    QTableWidget* grdSuperAccess = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fillGrids();
    ui::TillStatusBar* m_status = nullptr;
};

// Opens the viewer behind access 525 (the Administrator functions); a refusal shows
// "Security Access" and nothing opens.
void sfg_ShowParameterViewer();

} // namespace till
