// The report viewer: a report definition run to PDF, printer, preview or data grids.
#pragma once
#include "print/report/ReportDefinition.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class QPrinter;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableView;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui
class ReportPreview;

// Answers the print dialog of the preview's "PRINT": true when the user chose to print (the
// printer is set up as chosen, a PDF file included). Tests install their own.
using ReportPrintDialog = std::function<bool(QPrinter& printer)>;
void rep_SetPrintDialog(ReportPrintDialog dialog);

// "Report Viewer": runs one report definition of SysRepTemplates to a PDF file, the slip
// printer's queue, the preview or the data grids.
class TfrmREP000 : public QDialog {
    Q_OBJECT
public:
    explicit TfrmREP000(QWidget* parent = nullptr);
    ~TfrmREP000() override;

    QString xModCode;
    QString xRepName;
    QString xRepTitle;
    QString xDocNo;
    QString xAccount;
    QString xGridOutPut;
    QString xOutPutType;
    QString xMailMsgText;
    QString xDirectPrint;
    std::array<QString, 5> xWhere; // xWhere01 ... xWhere05
    std::array<QString, 5> xOrderBy; // xOrderBy01 ... xOrderBy05
    std::array<QString, 5> xGroupBy; // xGroupBy01 ... xGroupBy05
    std::array<bool, 5> xUseCDS{}; // xUseCDS1 ... xUseCDS5
    QString xPDFLocation;

    bool BuildSQL();
    void PrintReport();

    // What the viewer built and showed (tests, the designer).
    const std::array<QString, 5>& runStatements() const { return m_statements; }
    const ReportEngine* engine() const { return m_engine.get(); }
    ReportPreview* preview() const { return m_preview; }
    // The pager: six pages ("Report Preview", "Report Data Grid", "SQL 2 Detail Lines" ...)
    // whose tabs show or hide on their own.
    int activePage() const;
    bool tabShown(int page) const;
    QString tabText(int page) const;
    QTableView* grid(int n) const { return m_grids[n]; }
    ui::TillTimer* closeTimer() const { return Timer_FormClose; }
    bool layoutFromStore() const { return m_storedLayout; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

private:
    void FormShow();
    void showDataGrid();
    void viewGridToggle();
    void fillGrid(int n);
    void printFromPreview();
    bool makeEngine(QString& error);
    void reportFailure(const QString& routine, const QString& message);
    void setTabsVisible(bool preview, bool grid, const std::array<bool, 4>& details);

    QPushButton* btnClose;
    QPushButton* btnPrint;
    QPushButton* btnViewGrid;
    QPushButton* btnWholePage;
    QPushButton* btnFullView;
    QPushButton* btnPageWidth;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    ReportPreview* m_preview;
    std::array<QTableView*, 5> m_grids{};
    ui::TillStatusBar* StatusBar1;
    ui::TillTimer* Timer_FormClose;

    bool m_shown = false;
    bool m_storedLayout = false;
    ReportDefinition m_def;
    std::array<QString, 5> m_statements;
    std::array<ReportPipeline, 5> m_pipes;
    std::array<bool, 5> m_opened{};
    std::unique_ptr<ReportEngine> m_engine;
    QString m_pdfPath;
};

} // namespace till
