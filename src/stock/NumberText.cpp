#include "stock/NumberText.h"

#include <QLocale>

namespace till {

QString ssp_GroupedNumber(double value, int decimals)
{
    // The C locale writes "." and ","; it only needs telling to group.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    const QString text = c.toString(value, 'f', decimals);
    // A tiny negative amount rounds to zero, shown without its sign.
    if (text.startsWith(QLatin1Char('-')) && c.toDouble(text.mid(1).remove(QLatin1Char(','))) == 0.0)
        return text.mid(1);
    return text;
}

} // namespace till
