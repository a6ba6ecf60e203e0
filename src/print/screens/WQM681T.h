// The report definition screen: one report definition edited or deleted.
#pragma once
#include <QDialog>
#include <QString>
#include <array>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "Report Definitions": edits (function 2) or deletes (function 3) one definition of
// SysRepTemplates by RecID.
class TfrmWQM681T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM681T(QWidget* parent = nullptr);

    int xFunction = 2;
    int xRecID = 0;

    // The memos: kind 0 run-time SQL, 1 run-time ORDER BY, 2 run-time GROUP BY, 3 design SQL,
    // 4 design ORDER BY, 5 design GROUP BY; n = 0 ... 4 for pipelines 01 ... 05.
    QPlainTextEdit* memo(int kind, int n) const { return m_memos[kind][n]; }
    QLineEdit* edtRepName;
    QLineEdit* edtTemplate;
    QLineEdit* edtDescription;
    QLineEdit* edtLastUpdated;
    QPushButton* btnBrowse;
    QPushButton* btnSave;
    QPushButton* btnExit;
    QWidget* pnlEdit;
    ui::TillStatusBar* StatusBar1;

    void Save();
    void browseTemplate();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    bool ExtractData(QString& error);
    bool validate();
    bool m_shown = false;
    std::array<std::array<QPlainTextEdit*, 5>, 6> m_memos{};
    QTabWidget* m_runPages;
    QTabWidget* m_designPages;
    QTabWidget* m_pages;
};

} // namespace till
