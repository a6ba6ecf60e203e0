// The report designer control: a definition's layout opened in the designer and saved.
#pragma once
#include "print/report/ReportDefinition.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>

namespace till {

class TReportDesigner;

// "Report Designer Control Form": reads a definition, opens its design-time pipelines and
// runs the layout designer on it; on the designer's close it asks whether to save the layout.
// Never shown itself.
class TfrmREP900 : public QObject {
    Q_OBJECT
public:
    explicit TfrmREP900(QObject* parent = nullptr);

    int xFunction = 2;
    QString xRepName;

    // Runs the designer for xRepName (code 1 does nothing); true when the designer opened.
    bool StartReporter(int functionCode);
    bool BuildSQL();

    const std::array<QString, 5>& statements() const { return m_statements; }
    const QString& designerCaption() const { return m_caption; }
    bool layoutFromStore() const { return m_stored; }

    // Lets a test work the designer while it is open (after it is built, before it runs).
    static void setDesignerHook(std::function<void(TReportDesigner&)> hook);

private:
    bool openDesigner();
    void designerClose(TReportDesigner& designer);

    ReportDefinition m_def;
    std::array<QString, 5> m_statements;
    std::array<ReportPipeline, 5> m_pipes;
    std::array<bool, 5> m_opened{};
    QString m_caption;
    bool m_stored = false;
};

} // namespace till
