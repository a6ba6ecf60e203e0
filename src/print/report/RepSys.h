#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

namespace till {

// What a report function gives back: a value, no value (the declared type's empty default
// stands), or a failure that ends the report.
struct FunctionResult {
    bool stored = true;
    QVariant value;
    bool failed = false;
    QString error;

    static FunctionResult of(QVariant v) { return {true, std::move(v), false, {}}; }
    static FunctionResult none() { return {false, {}, false, {}}; }
    static FunctionResult failure(QString reason) { return {false, {}, true, std::move(reason)}; }
};

enum class ReportArgKind { String, Integer, Double, Boolean };

// One function the report language can call: its name, the class that carries it, the
// declaration shown in the designer, whether it takes parameters, the declared argument and
// result kinds (parsed from the declaration) and how a call runs.
struct ReportFunction {
    QString name;
    QString className;
    QString signature;
    bool hasParams = true;
    QString category;
    QVector<ReportArgKind> arguments;
    ReportArgKind result = ReportArgKind::String;
    std::function<FunctionResult(const QVariantList& args)> execute;
};

// The engine's function registry: registration by name (a second registration of a name
// keeps one function of that name), lookup without regard to case.
class ReportFunctionRegistry {
public:
    void registerFunction(ReportFunction function);
    const ReportFunction* find(const QString& name) const;
    const QList<ReportFunction>& functions() const { return m_functions; }
    QList<const ReportFunction*> inCategory(const QString& category) const;
    int registrations() const { return m_registrations; }

private:
    QList<ReportFunction> m_functions;
    int m_registrations = 0;
};

inline const QString kBrevantFunctions = QStringLiteral("Brevant Functions");

// The program's registry, holding the till's functions from the first use on.
ReportFunctionRegistry& rep_Registry();

// Registers the till's 44 functions (45 registrations) with a registry.
void rep_RegisterSystemFunctions(ReportFunctionRegistry& registry);

// Reads a declaration such as "function WHName(aCompany: String; aBranch: String): string;"
// into argument and result kinds; false when it cannot be read.
bool rep_ParseSignature(const QString& signature, QVector<ReportArgKind>& arguments, ReportArgKind& result);

// The empty default of a declared kind ("" / 0 / false).
QVariant rep_DefaultValue(ReportArgKind kind);

} // namespace till
