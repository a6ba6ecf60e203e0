// The fabric weighing screen: the sale's fabric lines verified by weight.
#pragma once
#include <QDialog>
#include <QSerialPort>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// "Fabric Items : Verify by Weight": the fabric lines of the open document are weighed
// together against the sum of their expected weights, or line by line; each line's result is
// written into the open document. The caller shows it modally and reads xVerified.
class TfrmWQM054TA : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM054TA(QWidget* parent = nullptr);
    ~TfrmWQM054TA() override;

    double xReturnWeight = 0;
    bool xVerified = false;

    // Grid columns.
    enum Column { ColStockCode, ColDescription, ColQuantity, ColGramsMeter, ColWeight, ColScaleWeight, ColVerified };

    bool ReadScaleSettings();
    bool UpdateVerificationStatus(const QString& stockCode, const QString& letter);

    // ---- what tests drive and read ----
    QTableWidget* grid() const { return m_grid; }
    QPushButton* activateButton() const { return m_activate; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* supervisorButton() const { return m_supervisor; }
    QGroupBox* lineGroup() const { return m_lineGroup; }
    QLabel* scaleLabel() const { return m_scaleLabel; }
    ui::TillStatusBar* statusBar() const { return m_status; }
    ui::TillTimer* timer() const { return m_timer; }
    int selectedRow() const { return m_selectedRow; }
    double totalWeight() const { return m_total; }
    bool acceptKeyEnabled() const { return m_acceptKey; }
    bool cancelKeyEnabled() const { return m_cancelKey; }
    bool supervisorKeyEnabled() const { return m_supervisorKey; }
    // Reading attempts of one activation before the screen gives up.
    int attemptLimit = 10;
    void gridClicked(int row);

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool BuildGrid();
    void activateScale();
    void tick();
    void weightRead(double reading);
    bool VerifyTotalWeight(double reading);
    bool SetAllLinesStatus(bool passed);
    bool VerifyLineWeight(int row, double reading, double expectedGrams);
    void SelectNextLine(int row);
    int FindNextUnverifiedLine(int row) const;
    bool AllLinesVerified();
    bool AllLinesPassed() const;
    void SupervisorOverride();
    void supervisorPressed();
    void acceptPressed();
    void cancelPressed();
    void setStatus(int row, const QString& status);
    void fillLineGroup(int row);
    void panel(const QColor& colour);
    void message(const QString& kind, const QString& text);
    void resetMessage();
    void showAccept(bool shown, bool enabled, bool key);
    void showCancel(bool shown, bool key);
    void showSupervisor(bool shown, bool key);
    void closeScreen(int result);
    QString code(int row) const;

    QSerialPort m_port;
    QTableWidget* m_grid = nullptr;
    QPushButton* m_activate = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_supervisor = nullptr;
    QGroupBox* m_lineGroup = nullptr;
    QLineEdit* m_lineCode = nullptr;
    QLineEdit* m_lineDescription = nullptr;
    QLineEdit* m_lineQuantity = nullptr;
    QLineEdit* m_lineWeight = nullptr;
    QGroupBox* m_scalePanel = nullptr;
    QLabel* m_scaleLabel = nullptr;
    ui::TillStatusBar* m_status = nullptr;
    ui::TillTimer* m_timer = nullptr;

    int m_selectedRow = -1;
    double m_total = 0;
    bool m_overrideAllowed = false;
    bool m_individual = false;
    bool m_totalFailed = false;
    bool m_terminate = false;
    bool m_acceptKey = false;
    bool m_cancelKey = true;
    bool m_supervisorKey = false;
    int m_attemptsLeft = 0;
    bool m_started = false;
    bool m_closing = false;
};

} // namespace till
