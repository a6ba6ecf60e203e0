/*
 * Takes print jobs over TCP and turns each into a text file with its pictures as PNG files. Bytes
 * gather per socket until the sender closes its side; the job is then split at the drawer kicks,
 * and each piece is parsed as ESC/POS. The text and the pictures come from two separate passes
 * over the same job, which have to number the pictures alike. A socket's entry in the job table
 * marks its job as still open, and removing it is what keeps a job from being handled twice.
 */
#include "demo-printer/DemoPrinter.h"

#include "escpos/EscPosReader.h"
#include "print/SysSlip.h"

#include <QDir>
#include <QHostAddress>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>

namespace till::demoprinter {

namespace {

// Pads to four digits without cutting longer numbers: 7 gives "0007", 12345 stays "12345".
QString jobBase(int number) { return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')); }

QString pictureFile(int number, int picture) { return jobBase(number) + QStringLiteral("-%1.png").arg(picture); }

} // namespace

int dp_NextJobNumber(const QString& folder)
{
    // Only names made wholly of digits count, so a "notes.txt" is passed over. With 0007.txt and
    // 0012.txt the next number is 13; gaps are not filled.
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)\\.txt$"));
    int highest = 0;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        const QRegularExpressionMatch m = numbered.match(name);
        if (m.hasMatch())
            highest = std::max(highest, m.captured(1).toInt());
    }
    return highest + 1;
}

namespace {

// The till's drawer kicks are sequences of their own, which a generic reading takes apart
// into stray text; the job is read in the pieces between them.
QList<QByteArray> splitAtKicks(const QByteArray& job, QList<bool>& kickAfter)
{
    QList<QByteArray> pieces;
    qsizetype from = 0;
    while (true) {
        qsizetype at = -1;
        qsizetype length = 0;
        // Whichever kick comes first in the rest of the job ends the piece. For A, kick, B the
        // pieces are A and B, with kickAfter true and false; a job that starts with a kick gives
        // an empty first piece.
        for (const QByteArray& kick : {esc::kDrawerKick, esc::kShortKick}) {
            const qsizetype found = job.indexOf(kick, from);
            if (found >= 0 && (at < 0 || found < at)) {
                at = found;
                length = kick.size();
            }
        }
        if (at < 0)
            break;
        pieces << job.mid(from, at - from);
        kickAfter << true;
        from = at + length;
    }
    pieces << job.mid(from);
    kickAfter << false;
    return pieces;
}

} // namespace

QString dp_JobText(const QByteArray& job, const std::function<QString(int)>& pictureName)
{
    QList<bool> kickAfter;
    const QList<QByteArray> pieces = splitAtKicks(job, kickAfter);
    QStringList out;
    // Counts through the whole job, not per piece, to match the file numbers dp_WriteJob gives.
    int pictures = 0;
    for (qsizetype n = 0; n < pieces.size(); ++n) {
        const escpos::EscPosSlip slip = escpos::readEscPos(pieces[n]);
        for (const escpos::EscPosItem& item : slip.items) {
            if (item.kind == escpos::EscPosItem::Text) {
                out << item.name;
                continue;
            }
            // Only what the paper or the till shows; modes, alignment and tab stops only shape it.
            if (item.name == QLatin1String("cut"))
                out << QStringLiteral("[cut]");
            else if (item.name == QLatin1String("kick"))
                out << QStringLiteral("[cash drawer opened]");
            else if (item.name == QLatin1String("barcode"))
                out << QStringLiteral("[barcode %1: %2]").arg(item.symbology, QString::fromLatin1(item.data));
            else if (item.name == QLatin1String("image"))
                out << QStringLiteral("[picture %1x%2: %3]")
                           .arg(item.image.width())
                           .arg(item.image.height())
                           .arg(pictureName(++pictures));
        }
        // What was read before the broken command has already been put out; the note follows it.
        if (!slip.error.isEmpty())
            out << QStringLiteral("[the job ends inside a command: %1]").arg(slip.error);
        if (kickAfter[n])
            out << QStringLiteral("[cash drawer opened]");
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString dp_WriteJob(const QString& folder, int number, const QByteArray& job, QString& error)
{
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("The folder \"%1\" cannot be made.").arg(folder);
        return {};
    }
    const QDir dir(folder);
    const QString text = dp_JobText(job, [number](int picture) { return pictureFile(number, picture); });

    QList<QImage> images;
    QList<bool> kickAfter;
    // Split and read as in dp_JobText, so that the n-th picture saved is the n-th one named in the
    // text. A change to the order in one place needs the same in the other.
    for (const QByteArray& piece : splitAtKicks(job, kickAfter))
        images << escpos::readEscPos(piece).images();
    int picture = 0;
    for (const QImage& image : images) {
        const QString path = dir.filePath(pictureFile(number, ++picture));
        if (!image.save(path, "PNG")) {
            error = QStringLiteral("The picture \"%1\" was not written.").arg(path);
            return {};
        }
    }
    const QString path = dir.filePath(jobBase(number) + QStringLiteral(".txt"));
    // The text file is written last and appears only on commit, so its presence means the pictures
    // are there. After a failure the number counts as unused, and the next job may overwrite
    // pictures left behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        error = QStringLiteral("The job \"%1\" was not written: %2").arg(path, file.errorString());
        return {};
    }
    return path;
}

DemoPrinter::DemoPrinter(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder)) {}

DemoPrinter::~DemoPrinter() = default;

bool DemoPrinter::listen(quint16 port, QString& error)
{
    m_server = new QTcpServer(this);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        error = QStringLiteral("Cannot listen on 127.0.0.1:%1: %2").arg(port).arg(m_server->errorString());
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &DemoPrinter::accept);
    return true;
}

quint16 DemoPrinter::port() const { return m_server ? m_server->serverPort() : 0; }

void DemoPrinter::accept()
{
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_jobs.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QByteArray& job = m_jobs[socket];
            job.append(socket->readAll());
            if (job.size() > kMaxJobBytes) {
                // Removed before the abort, which emits disconnected at once: finish() then finds
                // no entry and does not write the oversized job. The reference to the job is dead
                // from here on.
                m_jobs.remove(socket);
                socket->abort();
                socket->deleteLater();
                emit jobWritten({}, QStringLiteral("A job of more than %1 bytes was dropped.").arg(kMaxJobBytes));
            }
        });
        // The till closes its side at the end of the job; a job cut off by a reset ends here too.
        connect(socket, &QTcpSocket::readChannelFinished, this, [this, socket] { finish(socket); });
        // Both signals can come for one connection; the first to reach finish() takes the job and
        // the second finds nothing.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { finish(socket); });
    }
}

void DemoPrinter::finish(QTcpSocket* socket)
{
    const auto it = m_jobs.find(socket);
    if (it == m_jobs.end())
        return;
    QByteArray job = it.value() + socket->readAll();
    // Erased before disconnecting, since that can emit disconnected and enter finish() again.
    m_jobs.erase(it);
    socket->disconnectFromHost();
    // Deleted later because this runs inside one of the socket's own signals.
    socket->deleteLater();
    // A connection that sent nothing is the till letting go of a slip it did not print.
    if (job.isEmpty())
        return;
    QString error;
    // The number is chosen when the job ends, so jobs are numbered in the order they finish, not
    // the order they connected. The socket is let go before the file exists; whoever needs the
    // file should wait for jobWritten.
    const QString path = dp_WriteJob(m_folder, dp_NextJobNumber(m_folder), job, error);
    emit jobWritten(path, error);
}

} // namespace till::demoprinter
