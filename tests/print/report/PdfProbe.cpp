/*
 * Runs command-line tools on a PDF and hands back what they print, so tests can check its text,
 * page count and barcodes. The probes share one helper that returns a tool's standard output as
 * UTF-8 text. Decoding symbols takes two steps, with a page image in a temporary folder between
 * them.
 */
#include "PdfProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace till::test {

namespace {
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

QString pdfText(const QString& pdf, int page)
{
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // The dash sends the text to standard output, where run() collects it, instead of to a file.
    args << pdf << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args);
}

int pdfPageCount(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return 0;
}

QStringList pdfSymbols(const QString& pdf, int page)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // With -singlefile the image is named exactly prefix.png, with no page number added, which is
    // the name passed to zbarimg below.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf, prefix});
    const QString out = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), prefix + QStringLiteral(".png")});
    QStringList symbols;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        symbols << line.trimmed();
    return symbols;
}

bool inOrder(const QString& haystack, const QStringList& needles)
{
    qsizetype at = 0;
    for (const QString& n : needles) {
        at = haystack.indexOf(n, at);
        if (at < 0)
            return false;
        // Going past the match keeps a repeated needle from matching the same place twice: {"A",
        // "A"} is not in order in "AB".
        at += n.size();
    }
    return true;
}

} // namespace till::test
