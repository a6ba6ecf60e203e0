#pragma once
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace till::demoprinter {

// The demo's receipt printer: a network printer on 127.0.0.1 that writes every job it takes
// as readable text into a folder, one numbered file per job ("0001.txt"), with the job's
// pictures (rasters, QR codes) beside it as PNG ("0001-1.png", ...). A job is what one
// connection sends until the till closes its side; the printer then closes its own, as a
// raw network printer does, so the till knows the job was taken.
class DemoPrinter : public QObject {
    Q_OBJECT
public:
    explicit DemoPrinter(QString folder, QObject* parent = nullptr);
    ~DemoPrinter() override;

    // Listens on 127.0.0.1 (port 0: any free port). False with the reason.
    bool listen(quint16 port, QString& error);
    quint16 port() const;
    const QString& folder() const { return m_folder; }

signals:
    // A job was written; `path` is its text file. A job that could not be written gives
    // `path` empty and the reason.
    void jobWritten(const QString& path, const QString& error);

private:
    void accept();
    void finish(QTcpSocket* socket);

    QString m_folder;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, QByteArray> m_jobs;
};

// A job larger than this is not a slip; the connection is dropped.
inline constexpr qsizetype kMaxJobBytes = 16 * 1024 * 1024;

// One past the highest job number already in the folder (1 in an empty folder), so a new
// run of the demo goes on numbering.
int dp_NextJobNumber(const QString& folder);

// The readable text of a job: its lines, and its commands that show on paper or at the till
// as bracketed notes (a cut, the drawer opening, a barcode with its data, a picture with the
// name it is saved under). `pictureName(n)` names the job's n-th picture (from 1).
QString dp_JobText(const QByteArray& job, const std::function<QString(int)>& pictureName);

// Writes job `number` into the folder: the text file and its pictures. The text file's path,
// or empty with the reason.
QString dp_WriteJob(const QString& folder, int number, const QByteArray& job, QString& error);

} // namespace till::demoprinter
