#pragma once
#include "print/report/RepSys.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace till {

// One node of a parsed report expression.
struct ExprNode {
    enum class Kind { Literal, Field, Variable, Call, Aggregate, Unary, Binary };
    Kind kind = Kind::Literal;
    QVariant value; // Literal
    QString pipeline; // Field: "SQL01"
    QString name; // Field: column; Variable, Call, Aggregate: the name; Unary/Binary: operator
    const ReportFunction* function = nullptr; // Call
    std::vector<std::unique_ptr<ExprNode>> args;
    int position = 0; // 1-based column in the expression text
};

// What an expression reads while it is evaluated: fields of the pipelines' current rows,
// the report's variables (PageNo, PageCount, Date, Time), and aggregates over the rows of
// the band being printed.
class ExprContext {
public:
    virtual ~ExprContext() = default;
    virtual bool field(const QString& pipeline, const QString& column, QVariant& out, QString& error) = 0;
    virtual bool variable(const QString& name, QVariant& out) = 0;
    virtual bool aggregate(const ExprNode& node, QVariant& out, QString& error) = 0;
};

// A report expression: literals ('text', 12.5, true), fields (SQL01.TotalIncl), arithmetic,
// "&" joining texts, comparisons, and/or/not, the registered functions, If(), the
// aggregates Sum, Count, Min, Max, Avg and the variables. Parsed once, evaluated per use.
class ReportExpression {
public:
    // Parses the text; on failure returns null and sets `error` to the reason with its column.
    static std::shared_ptr<ReportExpression> parse(const QString& text, QString& error,
                                                   const ReportFunctionRegistry& registry = rep_Registry());

    const QString& text() const { return m_text; }
    const ExprNode& root() const { return *m_root; }
    // Every field the expression reads, as "SQL01.Column".
    QStringList fields() const;

    bool evaluate(ExprContext& context, QVariant& out, QString& error) const;
    static bool evaluateNode(const ExprNode& node, ExprContext& context, QVariant& out, QString& error);

private:
    QString m_text;
    std::unique_ptr<ExprNode> m_root;
};

// The variables a layout may use.
const QStringList& rep_ReportVariables();
// The built-in functions beside the registered ones (If and the aggregates).
const QStringList& rep_BuiltinFunctions();

// Number and text conversions of the report language.
double rep_ToNumber(const QVariant& v);
bool rep_IsNumeric(const QVariant& v);
QString rep_ToText(const QVariant& v);
bool rep_ToBool(const QVariant& v);

} // namespace till
