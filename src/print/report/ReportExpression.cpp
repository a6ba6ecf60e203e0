/*
 * Turns the text of a report expression into a tree and works out its value against a context.
 * ReportExpression::parse runs the Parser, which first cuts the whole text into tokens and then
 * builds ExprNode objects by recursive descent, resolving function names through the registry on
 * the way. evaluateNode later walks that tree, asking the ExprContext for fields, variables and
 * aggregates and doing the rest itself. The rep_To... conversions are shared by operators,
 * conditions and function arguments, so they decide how mixed types behave. Nodes hold plain
 * pointers into the registry, so its functions must outlive the expressions parsed with it.
 */
#include "print/report/ReportExpression.h"

#include <QRegularExpression>
#include <cmath>

namespace till {

// The spelling here is what a Variable node carries to the context, whatever case the author
// typed.
const QStringList& rep_ReportVariables()
{
    static const QStringList names{QStringLiteral("PageNo"), QStringLiteral("PageCount"), QStringLiteral("Date"),
                                   QStringLiteral("Time")};
    return names;
}

// The parser tries these names before the registry, so a registered function of the same name
// cannot be reached from an expression. The spelling here is the one stored in the node.
const QStringList& rep_BuiltinFunctions()
{
    static const QStringList names{QStringLiteral("If"),  QStringLiteral("Sum"), QStringLiteral("Count"),
                                   QStringLiteral("Min"), QStringLiteral("Max"), QStringLiteral("Avg")};
    return names;
}

// Looks at the stored type, not the content: the text "12" is not numeric, and neither is a
// boolean. The callers treat both of those separately.
bool rep_IsNumeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Never fails: whatever cannot be read as a number counts as 0, as do null and empty values. Text
// is read with a decimal point whatever the locale, so " 12.5 " gives 12.5 but "12,5" gives 0.
double rep_ToNumber(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (rep_IsNumeric(v))
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0;
}

QString rep_ToText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 shows as 0.3. From 1e15
    // upwards this format switches to an exponent.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Binary data has no text form and joins or compares as empty text.
    if (v.typeId() == QMetaType::QByteArray)
        return {};
    return v.toString();
}

// Numbers are true unless 0. Text is true only for the words tested below, so the text "1" is
// false while the number 1 is true; null and empty values are false.
bool rep_ToBool(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (rep_IsNumeric(v))
        return v.toDouble() != 0;
    const QString t = rep_ToText(v).trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("Y") ||
           t.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

namespace {

// One lexical unit. For bracketed names and quoted texts, text holds the content without its
// delimiters; number is filled only for Number tokens. pos is kept so that a message can point at
// the place.
struct Token {
    enum Type { End, Number, String, Ident, Op, LParen, RParen, Comma, Dot } type = End;
    QString text;
    double number = 0;
    int pos = 0; // 1-based
};

// Recursive descent with one method per precedence level, each calling the next tighter one: or,
// and, not, comparison, &, + and -, * and /, sign, primary. A null node means failure, with the
// reason already in m_error, so callers just pass the null on. An instance serves one run, since
// tokens and position are not reset.
class Parser {
public:
    Parser(const QString& text, const ReportFunctionRegistry& registry) : m_text(text), m_registry(registry) {}

    std::unique_ptr<ExprNode> run(QString& error)
    {
        if (!tokenize(error))
            return nullptr;
        auto node = parseOr();
        if (!node) {
            error = m_error;
            return nullptr;
        }
        // A complete expression may still leave tokens over: "1 2" parses the 1 and then reports
        // column 3, unexpected "2".
        if (peek().type != Token::End) {
            error = at(peek(), QStringLiteral("unexpected \"%1\"").arg(peek().text));
            return nullptr;
        }
        return node;
    }

private:
    static QString at(const Token& t, const QString& what)
    {
        return QStringLiteral("column %1: %2").arg(t.pos).arg(what);
    }

    // Cuts the whole text before parsing starts, so a bad character late in the text is reported
    // ahead of a grammar error near its beginning.
    bool tokenize(QString& error)
    {
        int i = 0;
        const int n = int(m_text.size());
        while (i < n) {
            const QChar c = m_text.at(i);
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i + 1;
            // A dot opens a number only when a digit follows, which leaves the dot between
            // pipeline and field as its own token. A field name beginning with a digit therefore
            // needs brackets: SQL01.5 becomes SQL01 and the number .5.
            if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && m_text.at(i + 1).isDigit())) {
                int j = i;
                while (j < n && (m_text.at(j).isDigit() || m_text.at(j) == QLatin1Char('.')))
                    ++j;
                t.type = Token::Number;
                t.text = m_text.mid(i, j - i);
                bool ok = false;
                t.number = t.text.toDouble(&ok);
                if (!ok) {
                    error = at(t, QStringLiteral("\"%1\" is not a number").arg(t.text));
                    return false;
                }
                i = j;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                // A quote inside is written twice.
                QString s;
                int j = i + 1;
                bool closed = false;
                while (j < n) {
                    if (m_text.at(j) == c) {
                        // Only the quote that opened the text needs doubling: 'it''s' and "it's"
                        // both give it's.
                        if (j + 1 < n && m_text.at(j + 1) == c) {
                            s += c;
                            j += 2;
                            continue;
                        }
                        closed = true;
                        ++j;
                        break;
                    }
                    s += m_text.at(j++);
                }
                if (!closed) {
                    error = at(t, QStringLiteral("text not closed"));
                    return false;
                }
                t.type = Token::String;
                t.text = s;
                i = j;
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                int j = i;
                while (j < n && (m_text.at(j).isLetterOrNumber() || m_text.at(j) == QLatin1Char('_')))
                    ++j;
                t.type = Token::Ident;
                t.text = m_text.mid(i, j - i);
                i = j;
            } else if (c == QLatin1Char('[')) {
                // Brackets allow names with spaces, dots or other signs; everything up to the
                // first "]" is taken as it stands, so a name cannot contain that character.
                const int close = m_text.indexOf(QLatin1Char(']'), i + 1);
                if (close < 0) {
                    error = at(t, QStringLiteral("\"[\" not closed"));
                    return false;
                }
                t.type = Token::Ident;
                t.text = m_text.mid(i + 1, close - i - 1);
                i = close + 1;
            } else if (c == QLatin1Char('(')) {
                t.type = Token::LParen, t.text = c, ++i;
            } else if (c == QLatin1Char(')')) {
                t.type = Token::RParen, t.text = c, ++i;
            } else if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
                // A semicolon separates arguments just like a comma.
                t.type = Token::Comma, t.text = c, ++i;
            } else if (c == QLatin1Char('.')) {
                t.type = Token::Dot, t.text = c, ++i;
            } else {
                // Two-character operators must stay ahead of the one-character ones, because the
                // first match wins: with "<" in front, "<=" would be cut into "<" and "=".
                static const QStringList ops{QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>"),
                                             QStringLiteral("!="), QStringLiteral("+"),  QStringLiteral("-"),
                                             QStringLiteral("*"),  QStringLiteral("/"),  QStringLiteral("&"),
                                             QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral(">")};
                bool found = false;
                for (const QString& op : ops)
                    if (m_text.mid(i, op.size()) == op) {
                        t.type = Token::Op;
                        // Folds both spellings of "not equal" into one, so parser and evaluation
                        // know only "<>".
                        t.text = op == QLatin1String("!=") ? QStringLiteral("<>") : op;
                        i += int(op.size());
                        found = true;
                        break;
                    }
                if (!found) {
                    error = at(t, QStringLiteral("unexpected character \"%1\"").arg(c));
                    return false;
                }
            }
            m_tokens.push_back(t);
        }
        // The closing End token lets peek() work without a bounds check: no parse method takes it,
        // so m_pos cannot run past the list. Its text completes messages such as: a value
        // expected, found "end of expression".
        Token end;
        end.pos = n + 1;
        end.text = QStringLiteral("end of expression");
        m_tokens.push_back(end);
        return true;
    }

    const Token& peek() const { return m_tokens[m_pos]; }
    // Returns a copy and moves on. Call it only after peek() has shown a token other than End.
    Token take() { return m_tokens[m_pos++]; }
    bool isWord(const Token& t, const char* word) const
    {
        return t.type == Token::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const Token& t, const char* op) const { return t.type == Token::Op && t.text == QLatin1String(op); }

    // Keeps the first message, and returns null so that a parse method can report and leave in one
    // statement.
    std::unique_ptr<ExprNode> fail(const Token& t, const QString& what)
    {
        if (m_error.isEmpty())
            m_error = at(t, what);
        return nullptr;
    }

    // The name is lowered because evaluateNode compares with "and" and "or" exactly, while the
    // author may write AND. The position is that of the operator, which is where a division by
    // zero is reported.
    std::unique_ptr<ExprNode> binary(const Token& op, std::unique_ptr<ExprNode> l, std::unique_ptr<ExprNode> r)
    {
        auto node = std::make_unique<ExprNode>();
        node->kind = ExprNode::Kind::Binary;
        node->name = op.text.toLower();
        node->position = op.pos;
        node->args.push_back(std::move(l));
        node->args.push_back(std::move(r));
        return node;
    }

    // Loosest level, and the entry point for parentheses and arguments too. The loop makes the
    // left result the left operand of the next node, so a or b or c groups as (a or b) or c.
    std::unique_ptr<ExprNode> parseOr()
    {
        auto left = parseAnd();
        while (left && isWord(peek(), "or")) {
            const Token op = take();
            auto right = parseAnd();
            if (!right)
                return nullptr;
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<ExprNode> parseAnd()
    {
        auto left = parseNot();
        while (left && isWord(peek(), "and")) {
            const Token op = take();
            auto right = parseNot();
            if (!right)
                return nullptr;
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }

    // Sits above comparison, so not a = b means not (a = b). It calls itself to allow "not not a".
    std::unique_ptr<ExprNode> parseNot()
    {
        if (isWord(peek(), "not")) {
            const Token op = take();
            auto operand = parseNot();
            if (!operand)
                return nullptr;
            auto node = std::make_unique<ExprNode>();
            node->kind = ExprNode::Kind::Unary;
            node->name = QStringLiteral("not");
            node->position = op.pos;
            node->args.push_back(std::move(operand));
            return node;
        }
        return parseCompare();
    }

    std::unique_ptr<ExprNode> parseCompare()
    {
        auto left = parseConcat();
        if (!left)
            return nullptr;
        static const QStringList cmp{QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral("<"),
                                     QStringLiteral("<="), QStringLiteral(">"),  QStringLiteral(">=")};
        // An if and not a loop: comparisons do not chain. In "1 < 2 < 3" the second "<" is left
        // over and reported as unexpected; parentheses are needed to compare a result again.
        if (peek().type == Token::Op && cmp.contains(peek().text)) {
            const Token op = take();
            auto right = parseConcat();
            if (!right)
                return nullptr;
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }

    // Joins more loosely than arithmetic, so "Total " & 1 + 2 gives "Total 3".
    std::unique_ptr<ExprNode> parseConcat()
    {
        auto left = parseAdd();
        while (left && isOp(peek(), "&")) {
            const Token op = take();
            auto right = parseAdd();
            if (!right)
                return nullptr;
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }

    // Grouping from the left matters here: 10 - 3 - 2 is (10 - 3) - 2 = 5.
    std::unique_ptr<ExprNode> parseAdd()
    {
        auto left = parseMul();
        while (left && (isOp(peek(), "+") || isOp(peek(), "-"))) {
            const Token op = take();
            auto right = parseMul();
            if (!right)
                return nullptr;
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<ExprNode> parseMul()
    {
        auto left = parseUnary();
        while (left && (isOp(peek(), "*") || isOp(peek(), "/"))) {
            const Token op = take();
            auto right = parseUnary();
            if (!right)
                return nullptr;
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }

    // A sign binds tighter than * and /, and may follow an operator or another sign, as in 2 * -3
    // or --3.
    std::unique_ptr<ExprNode> parseUnary()
    {
        if (isOp(peek(), "-") || isOp(peek(), "+")) {
            const Token op = take();
            auto operand = parseUnary();
            if (!operand)
                return nullptr;
            auto node = std::make_unique<ExprNode>();
            node->kind = ExprNode::Kind::Unary;
            node->name = op.text;
            node->position = op.pos;
            node->args.push_back(std::move(operand));
            return node;
        }
        return parsePrimary();
    }

    // Expects the next token to be "(" and consumes everything through the matching ")". The
    // number of arguments is left to the caller. A separator must be followed by a value, so
    // "(1,)" fails at the ")".
    bool parseArgs(ExprNode& node)
    {
        take(); // "("
        if (peek().type == Token::RParen) {
            take();
            return true;
        }
        for (;;) {
            auto a = parseOr();
            if (!a)
                return false;
            node.args.push_back(std::move(a));
            if (peek().type == Token::Comma) {
                take();
                continue;
            }
            if (peek().type == Token::RParen) {
                take();
                return true;
            }
            fail(peek(), QStringLiteral("\",\" or \")\" expected, found \"%1\"").arg(peek().text));
            return false;
        }
    }

    // Parses a literal, a parenthesised expression or a name. Names are resolved in a fixed order:
    // true and false, pipeline field, built-in function, registered function, report variable. An
    // earlier kind hides a later one of the same name.
    std::unique_ptr<ExprNode> parsePrimary()
    {
        const Token t = peek();
        auto node = std::make_unique<ExprNode>();
        node->position = t.pos;
        switch (t.type) {
        case Token::Number:
            take();
            node->kind = ExprNode::Kind::Literal;
            node->value = t.number;
            return node;
        case Token::String:
            take();
            node->kind = ExprNode::Kind::Literal;
            node->value = t.text;
            return node;
        case Token::LParen: {
            take();
            auto inner = parseOr();
            if (!inner)
                return nullptr;
            if (peek().type != Token::RParen)
                return fail(peek(), QStringLiteral("\")\" expected, found \"%1\"").arg(peek().text));
            take();
            // The parentheses leave no node of their own; the grouping is already in the shape of
            // the tree.
            return inner;
        }
        case Token::Ident:
            break;
        default:
            return fail(t, QStringLiteral("a value expected, found \"%1\"").arg(t.text));
        }

        take();
        if (isWord(t, "true") || isWord(t, "false")) {
            node->kind = ExprNode::Kind::Literal;
            node->value = isWord(t, "true");
            return node;
        }
        if (peek().type == Token::Dot) {
            take();
            const Token column = peek();
            if (column.type != Token::Ident)
                return fail(column, QStringLiteral("a field name expected after \"%1.\"").arg(t.text));
            take();
            static const QRegularExpression pipe(QStringLiteral("^SQL0[1-5]$"),
                                                 QRegularExpression::CaseInsensitiveOption);
            // Checked while parsing, so a wrong pipeline is reported with its column. Whether the
            // field exists is not known here.
            if (!pipe.match(t.text).hasMatch())
                return fail(t, QStringLiteral("unknown pipeline \"%1\" (SQL01 to SQL05)").arg(t.text));
            node->kind = ExprNode::Kind::Field;
            // The pipeline is brought to upper case, while the field name keeps the author's
            // spelling.
            node->pipeline = t.text.toUpper();
            node->name = column.text;
            return node;
        }

        const bool call = peek().type == Token::LParen;
        for (const QString& builtin : rep_BuiltinFunctions())
            if (builtin.compare(t.text, Qt::CaseInsensitive) == 0) {
                // If becomes a Call whose function pointer stays null, which is how evaluateNode
                // recognises it. The others become Aggregate nodes, handed to the context with
                // their arguments unevaluated.
                node->kind = builtin == QLatin1String("If") ? ExprNode::Kind::Call : ExprNode::Kind::Aggregate;
                node->name = builtin;
                if (!call)
                    return fail(t, QStringLiteral("\"(\" expected after %1").arg(builtin));
                if (!parseArgs(*node))
                    return nullptr;
                // If takes three arguments and Count none or one; the remaining built-ins take
                // exactly one.
                const size_t want = builtin == QLatin1String("If") ? 3 : builtin == QLatin1String("Count") ? 0 : 1;
                if (node->args.size() != want && !(builtin == QLatin1String("Count") && node->args.size() == 1))
                    return fail(t, QStringLiteral("%1 takes %2 argument(s), %3 given")
                                       .arg(builtin)
                                       .arg(want)
                                       .arg(node->args.size()));
                return node;
            }

        if (const ReportFunction* f = m_registry.find(t.text)) {
            node->kind = ExprNode::Kind::Call;
            node->name = f->name;
            node->function = f;
            // Parentheses are optional for a function without arguments: the name alone gives an
            // empty list, which the count check below accepts.
            if (call && !parseArgs(*node))
                return nullptr;
            // evaluateNode indexes the declared argument kinds by position and relies on this
            // check having matched the counts.
            if (int(node->args.size()) != f->arguments.size())
                return fail(t, QStringLiteral("%1 takes %2 argument(s), %3 given")
                                   .arg(f->name)
                                   .arg(f->arguments.size())
                                   .arg(node->args.size()));
            return node;
        }
        // Variables are tried only without parentheses, so PageNo() ends as an unknown function.
        if (!call)
            for (const QString& v : rep_ReportVariables())
                if (v.compare(t.text, Qt::CaseInsensitive) == 0) {
                    node->kind = ExprNode::Kind::Variable;
                    node->name = v;
                    return node;
                }
        if (call)
            return fail(t, QStringLiteral("unknown function \"%1\"").arg(t.text));
        return fail(t, QStringLiteral("unknown name \"%1\"").arg(t.text));
    }

    // The parser keeps its own copy of the text but only a reference to the registry, which must
    // stay alive during the run.
    QString m_text;
    const ReportFunctionRegistry& m_registry;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    QString m_error;
};

// Walks the tree depth first and adds each PIPELINE.field once, in order of first appearance.
// Aggregate arguments and both branches of an If are included, whether or not they would be
// evaluated. Duplicates are matched by exact case, so Qty and QTY of one pipeline are two entries.
void collectFields(const ExprNode& n, QStringList& out)
{
    if (n.kind == ExprNode::Kind::Field) {
        const QString f = n.pipeline + QLatin1Char('.') + n.name;
        if (!out.contains(f))
            out << f;
    }
    for (const auto& a : n.args)
        collectFields(*a, out);
}

// Returns a negative, zero or positive result; only the sign counts. Values compare as numbers
// when at least one has a numeric type and the other is numeric, empty or text that reads as a
// number. So the text "10" is greater than the number 9, but the texts "10" and "9" compare as
// text and "10" comes first. An empty value equals the number 0.
int compareValues(const QVariant& a, const QVariant& b)
{
    const bool numeric = (rep_IsNumeric(a) || rep_IsNumeric(b)) &&
                         (rep_IsNumeric(a) || rep_ToText(a).trimmed().isEmpty() ||
                          [&] {
                              bool ok = false;
                              rep_ToText(a).trimmed().toDouble(&ok);
                              return ok;
                          }()) &&
                         (rep_IsNumeric(b) || [&] {
                             bool ok = false;
                             rep_ToText(b).trimmed().toDouble(&ok);
                             return ok || rep_ToText(b).trimmed().isEmpty();
                         }());
    if (numeric) {
        const double x = rep_ToNumber(a), y = rep_ToNumber(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Reached also for a boolean against a number, since "True" does not read as one: true = 5
    // holds because both count as true. False sorts before true.
    if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool)
        return int(rep_ToBool(a)) - int(rep_ToBool(b));
    return QString::compare(rep_ToText(a), rep_ToText(b), Qt::CaseSensitive);
}

} // namespace

// Returns null with a message when the text does not parse, and on success leaves error empty. The
// result always has a root, which fields() and evaluate() dereference without a check.
std::shared_ptr<ReportExpression> ReportExpression::parse(const QString& text, QString& error,
                                                          const ReportFunctionRegistry& registry)
{
    error.clear();
    // Text of spaces alone would give no token but End; caught here, it gets a plainer message.
    if (text.trimmed().isEmpty()) {
        error = QStringLiteral("column 1: the expression is empty");
        return nullptr;
    }
    Parser parser(text, registry);
    auto root = parser.run(error);
    if (!root)
        return nullptr;
    auto e = std::make_shared<ReportExpression>();
    e->m_text = text;
    e->m_root = std::move(root);
    return e;
}

QStringList ReportExpression::fields() const
{
    QStringList out;
    collectFields(*m_root, out);
    return out;
}

bool ReportExpression::evaluate(ExprContext& context, QVariant& out, QString& error) const
{
    return evaluateNode(*m_root, context, out, error);
}

// Evaluates one node recursively. On false the whole evaluation stops and out must not be used;
// the first error travels up unchanged.
bool ReportExpression::evaluateNode(const ExprNode& n, ExprContext& ctx, QVariant& out, QString& error)
{
    switch (n.kind) {
    case ExprNode::Kind::Literal:
        out = n.value;
        return true;
    case ExprNode::Kind::Field:
        return ctx.field(n.pipeline, n.name, out, error);
    case ExprNode::Kind::Variable:
        if (!ctx.variable(n.name, out)) {
            error = QStringLiteral("column %1: %2 is not known here").arg(n.position).arg(n.name);
            return false;
        }
        return true;
    case ExprNode::Kind::Aggregate:
        return ctx.aggregate(n, out, error);
    case ExprNode::Kind::Call: {
        if (!n.function) { // If(condition, then, else)
            QVariant cond;
            if (!evaluateNode(*n.args[0], ctx, cond, error))
                return false;
            // Only the chosen branch is evaluated, so If(SQL01.Qty = 0, 0, 10 / SQL01.Qty) does
            // not fail on a zero quantity.
            return evaluateNode(*n.args[rep_ToBool(cond) ? 1 : 2], ctx, out, error);
        }
        QVariantList args;
        for (size_t i = 0; i < n.args.size(); ++i) {
            QVariant v;
            if (!evaluateNode(*n.args[i], ctx, v, error))
                return false;
            // Each argument is converted to the kind the function declares, so the function
            // receives the declared types whatever the expression delivered. Text that is not a
            // number arrives as 0.
            switch (n.function->arguments.at(int(i))) {
            case ReportArgKind::String:
                v = rep_ToText(v);
                break;
            case ReportArgKind::Integer:
                // The cast cuts towards zero: 2.9 becomes 2 and -2.9 becomes -2.
                v = int(rep_ToNumber(v));
                break;
            case ReportArgKind::Double:
                v = rep_ToNumber(v);
                break;
            case ReportArgKind::Boolean:
                v = rep_ToBool(v);
                break;
            }
            args << v;
        }
        const FunctionResult r = n.function->execute(args);
        if (r.failed) {
            error = QStringLiteral("function %1 failed: %2").arg(n.function->name, r.error);
            return false;
        }
        // A function that ends without storing a result yields the default value of its result
        // type rather than an error.
        out = r.stored ? r.value : rep_DefaultValue(n.function->result);
        return true;
    }
    case ExprNode::Kind::Unary: {
        QVariant v;
        if (!evaluateNode(*n.args[0], ctx, v, error))
            return false;
        // Both signs convert to a number, so + in front of the text "12" gives the number 12.
        if (n.name == QLatin1String("not"))
            out = !rep_ToBool(v);
        else if (n.name == QLatin1String("-"))
            out = -rep_ToNumber(v);
        else
            out = rep_ToNumber(v);
        return true;
    }
    case ExprNode::Kind::Binary: {
        QVariant a;
        if (!evaluateNode(*n.args[0], ctx, a, error))
            return false;
        // The right side is skipped once the left one settles the result, so an error there does
        // not surface: false and 1 / 0 = 1 is simply false.
        if (n.name == QLatin1String("and") && !rep_ToBool(a)) {
            out = false;
            return true;
        }
        if (n.name == QLatin1String("or") && rep_ToBool(a)) {
            out = true;
            return true;
        }
        QVariant b;
        if (!evaluateNode(*n.args[1], ctx, b, error))
            return false;
        const QString& op = n.name;
        // With the shortcuts above passed, the left side no longer matters and the right one alone
        // gives the result, always as a boolean.
        if (op == QLatin1String("and") || op == QLatin1String("or"))
            out = rep_ToBool(b);
        else if (op == QLatin1String("&"))
            out = rep_ToText(a) + rep_ToText(b);
        else if (op == QLatin1String("+"))
            out = rep_ToNumber(a) + rep_ToNumber(b);
        else if (op == QLatin1String("-"))
            out = rep_ToNumber(a) - rep_ToNumber(b);
        else if (op == QLatin1String("*"))
            out = rep_ToNumber(a) * rep_ToNumber(b);
        else if (op == QLatin1String("/")) {
            const double d = rep_ToNumber(b);
            // Tested after conversion, so an empty or non-numeric divisor fails here as well. The
            // column is that of the "/".
            if (d == 0) {
                error = QStringLiteral("column %1: division by zero").arg(n.position);
                return false;
            }
            out = rep_ToNumber(a) / d;
        } else {
            // One three-way result serves all six comparisons, which keeps them consistent with
            // each other; the last else is ">=".
            const int c = compareValues(a, b);
            if (op == QLatin1String("="))
                out = c == 0;
            else if (op == QLatin1String("<>"))
                out = c != 0;
            else if (op == QLatin1String("<"))
                out = c < 0;
            else if (op == QLatin1String("<="))
                out = c <= 0;
            else if (op == QLatin1String(">"))
                out = c > 0;
            else
                out = c >= 0;
        }
        return true;
    }
    }
    return false;
}

} // namespace till
