#pragma once
#include "print/report/ReportEngine.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace till {

class ReportPreview;

// The layout designer: bands and their elements in a tree, the chosen one's properties in a
// table, add, delete and reorder, a live page over the design-time data, and the report
// functions the layout may call.
class TReportDesigner : public QDialog {
    Q_OBJECT
public:
    TReportDesigner(ReportLayout layout, const std::array<ReportPipeline, 5>& pipelines,
                    const std::array<bool, 5>& opened, QWidget* parent = nullptr);
    ~TReportDesigner() override;

    const ReportLayout& reportLayout() const { return m_layout; }
    // The layout as the till stores it.
    QByteArray layoutBytes() const { return rep_WriteLayout(m_layout); }
    // Empty when every expression parses and the page could be laid out; else the reason.
    const QString& problem() const { return m_problem; }

    // Runs before the designer closes (the control form asks whether to save).
    std::function<void(TReportDesigner&)> onClose;

    // The designer's parts, for tests and keyboard work.
    QTreeWidget* tree() const { return m_tree; }
    QTableWidget* properties() const { return m_properties; }
    QListWidget* functionList() const { return m_functions; }
    ReportPreview* preview() const { return m_preview; }
    QComboBox* bandTypes() const { return m_bandTypes; }
    QComboBox* elementTypes() const { return m_elementTypes; }

    // Selects band b (element e, or -1 for the band itself).
    void select(int band, int element = -1);
    // Sets one property of the selected band or element; false with the reason when refused.
    bool setProperty(const QString& name, const QString& value);
    void addBand();
    void addElement();
    void deleteSelected();
    void moveSelected(int by);

    void done(int r) override;

protected:
    // PgUp / PgDn / Home / End page through the live page.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void rebuildTree();
    void showProperties();
    void refresh();
    bool selection(int& band, int& element) const;

    ReportLayout m_layout;
    std::array<ReportPipeline, 5> m_pipes;
    std::array<bool, 5> m_opened;
    std::unique_ptr<ReportEngine> m_engine;
    QString m_problem;
    QTreeWidget* m_tree;
    QTableWidget* m_properties;
    QListWidget* m_functions;
    ReportPreview* m_preview;
    QLabel* m_status;
    QComboBox* m_bandTypes;
    QComboBox* m_elementTypes;
    bool m_filling = false;
    bool m_closing = false;
};

} // namespace till
