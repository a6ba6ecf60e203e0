#include "core/StoredValues.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace till {

double sfg_FifteenDigits(double value)
{
    if (!std::isfinite(value))
        return value;
    const double magnitude = std::fabs(value);
    if (magnitude < 1e15 && value == std::trunc(value))
        return value;
    // Most amounts already are the nearest double of a short decimal. Scaled to a whole
    // number of at most 15 digits and divided back (both exact, the division correctly
    // rounded), such a value comes back unchanged, and then it is its own answer.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (magnitude >= 1e-7 && magnitude < 1e15) {
        // The scale that leaves 15 digits before the point (a guess off by one only costs
        // the slow way below).
        int digits = 1; // before the point, at least one
        while (digits < 15 && magnitude >= kPowers[digits])
            ++digits;
        int scale = 15 - digits;
        if (magnitude < 1) {
            scale = 15;
            double m = magnitude;
            while (m < 0.1 && scale < 22) {
                m *= 10;
                ++scale;
            }
        }
        const double whole = std::round(value * kPowers[scale]);
        if (std::fabs(whole) < 1e15 && whole / kPowers[scale] == value)
            return value;
    }
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    double result = value;
    std::from_chars(text, written.ptr, result);
    return result;
}

QString sfg_SqlFifteenDigits(SqlEngine engine, const QString& expr)
{
    if (engine == SqlEngine::PostgreSQL)
        // Its double-to-numeric conversion keeps 15 significant digits.
        return QStringLiteral("CAST(CAST(COALESCE(%1, 0) AS NUMERIC) AS DOUBLE PRECISION)").arg(expr);
    return QStringLiteral("%1(%2)").arg(QLatin1String(kSqliteFifteenDigits), expr);
}

QString sfg_SqlTextsFit(SqlEngine engine, const QList<std::pair<QString, int>>& texts)
{
    QStringList all;
    if (engine == SqlEngine::PostgreSQL) {
        for (const auto& [column, bytes] : texts)
            all << QStringLiteral("COALESCE(octet_length(%1) <= %2, TRUE)").arg(column).arg(bytes);
        return all.isEmpty() ? QStringLiteral("1 = 1") : all.join(QStringLiteral(" AND "));
    }
    // One call per row for many columns; SQLite takes at most 127 arguments per call.
    constexpr int kPairsPerCall = 60;
    for (qsizetype from = 0; from < texts.size(); from += kPairsPerCall) {
        QStringList arguments;
        for (qsizetype i = from; i < std::min(texts.size(), from + kPairsPerCall); ++i)
            arguments << texts[i].first << QString::number(texts[i].second);
        all << QStringLiteral("%1(%2) = 1").arg(QLatin1String(kSqliteTextsFit), arguments.join(QStringLiteral(", ")));
    }
    return all.isEmpty() ? QStringLiteral("1 = 1") : all.join(QStringLiteral(" AND "));
}

QString sfg_SqlHoldsValue(SqlEngine engine, const QString& column, ColKind kind)
{
    return sfg_SqlHoldsValue(engine, column, kind, QStringLiteral("?"));
}

QString sfg_SqlHoldsValue(SqlEngine engine, const QString& column, ColKind kind, const QString& value)
{
    if (engine == SqlEngine::PostgreSQL) {
        switch (kind) {
        case ColKind::Num:
            return QStringLiteral("%1 IS NOT DISTINCT FROM CAST(%2 AS DOUBLE PRECISION)").arg(column, value);
        case ColKind::Int:
            return QStringLiteral("%1 IS NOT DISTINCT FROM CAST(%2 AS INTEGER)").arg(column, value);
        case ColKind::BigInt:
            return QStringLiteral("%1 IS NOT DISTINCT FROM CAST(%2 AS BIGINT)").arg(column, value);
        default:
            return QStringLiteral("CAST(%1 AS TEXT) IS NOT DISTINCT FROM CAST(%2 AS TEXT)").arg(column, value);
        }
    }
    if (kind == ColKind::Text)
        return QStringLiteral("%1 IS %2 COLLATE BINARY").arg(column, value);
    return QStringLiteral("%1 IS %2").arg(column, value);
}

} // namespace till
