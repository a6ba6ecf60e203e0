/*
 * Checks weighed goods against their expected weight, opens the scale's serial port and keeps the
 * verification letter on the lines of the current document. The tolerance test and its message
 * texts are plain calculations without shared state. Opening the port takes its settings from
 * Glob() and serves item and fabric weighing with different strictness. The database functions
 * select TempDetails rows by the current working key. Port errors come back in a structure, the
 * two fabric reads leave theirs in Glob().LastErrorText, and UpdateVerificationStatus shows its
 * own messages for a bad letter or a failed read.
 */
#include "weighing/WeightVerification.h"

#include "core/DataUTIL.h"
#include "core/PoleDisplay.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/SysTempFiles.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <cmath>
#include <cstdlib>

namespace till {

namespace {
const QString kNoPort = QStringLiteral("Scale COM Port is not configured.\rPlease check system parameters.");

// Blank or any text other than Y, in either case, counts as no.
bool yes(const QString& flag) { return flag.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0; }

// The name matches one of the values as listed, with or without regard to case.
int matchIndex(const QString& value, const QStringList& values, bool exact)
{
    // Gives the position of the first match or -1. The position matters, because callers use it as
    // an index into tables of port values.
    for (int i = 0; i < values.size(); ++i)
        if (value.compare(values.at(i), exact ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Millionths of a kilogram, so that a reading on the band's edge is on it.
qint64 micro(double kg) { return std::llround(kg * 1e6); }
} // namespace

// The tolerance in percent from the branch parameter. Blank or unreadable text gives 10, while a
// readable 0 is kept and demands an exact weight.
double swv_Tolerance()
{
    bool ok = false;
    const double t = sfg_GetTillParam(QStringLiteral("BRANCH"), 190).trimmed().toDouble(&ok);
    return ok ? t : 10.0;
}

bool swv_WithinTolerance(double expected, double reading, double tolerancePercent)
{
    // The band is a share of the expected weight. At 2.000 kg and 10% it is 0.2 kg, or 200000
    // millionths: a reading of 2.200 differs by exactly that and passes, 2.201 differs by 201000
    // and fails. An expected weight of 0 leaves no band, so only a reading that rounds to 0
    // passes.
    const double band = tolerancePercent / 100.0 * expected;
    return std::llabs(micro(expected) - micro(reading)) <= std::llabs(micro(band));
}

QString swv_MismatchText(double expected, double reading, double tolerancePercent)
{
    // Weights are printed to the gram but compared to the millionth of a kilogram. Against 2.000
    // kg at 10%, a reading of 2.2004 fails and is still printed as 2.200.
    return QString::asprintf("Expected: %.3f kg / Actual: %.3f kg / Tolerance: %.1f%%", expected, reading,
                             tolerancePercent);
}

// Same figures as the mismatch text, but with the reading first and the total as the expected
// weight.
QString swv_FabricReadText(double reading, double total, double tolerancePercent)
{
    return QString::asprintf("Read: %.3f kg / Expected: %.3f kg / Tolerance: %.1f%%", reading, total, tolerancePercent);
}

// Checks every setting, then configures and opens the port. With fabric set, settings must match
// the lists exactly and the messages have fixed texts; without it, blanks and case are forgiven
// and the message quotes the bad value. Returns true with the port open, or false with error
// filled.
bool swv_OpenScalePort(QSerialPort& port, bool fabric, TScalePortError& error)
{
    const ScaleConfig& s = Glob().ScaleSettings;
    // Clears what an earlier call left, so error is empty after success.
    error = {};
    QString name = s.Line.Port;
    if (!fabric) {
        // Only the item path tidies the name: " com3 " becomes "COM3", while "/dev/ttyUSB0" keeps
        // its case. The fabric path uses the name as configured and does not test for an empty
        // one.
        name = name.trimmed();
        // COM names are written in capitals; a device path keeps its own spelling.
        static const QRegularExpression com(QStringLiteral("^com\\d+$"), QRegularExpression::CaseInsensitiveOption);
        if (com.match(name).hasMatch())
            name = name.toUpper();
        if (name.isEmpty()) {
            error = {QStringLiteral("054-001"), kNoPort, kItemWeightUnit};
            return false;
        }
    }
    // A fabric setting of "none" or "9600 " is refused, whereas the item path accepts both.
    const bool exact = fabric;
    static const QStringList bauds{QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),
                                   QStringLiteral("14400"), QStringLiteral("19200"), QStringLiteral("38400")};
    // The order must stay that of kParity below, and stops that of kStops, because the index found
    // here picks the value there.
    static const QStringList parities{QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                                      QStringLiteral("Mark"), QStringLiteral("Space")};
    static const QStringList stops{QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
    static const QStringList dataBits{QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                      QStringLiteral("7"), QStringLiteral("8")};
    const QString baud = fabric ? s.Line.BaudRate : s.Line.BaudRate.trimmed();
    const QString parity = fabric ? s.Line.Parity : s.Line.Parity.trimmed();
    const QString stop = fabric ? s.Line.StopBits : s.Line.StopBits.trimmed();
    const QString data = fabric ? s.Line.DataBits : s.Line.DataBits.trimmed();
    // Four checks follow, and the first bad setting ends the call. The port has not been touched
    // yet, so one that was already open stays open and unchanged.
    const int b = matchIndex(baud, bauds, exact);
    if (b < 0) {
        error = fabric
                    ? TScalePortError{QStringLiteral("054AT-004"),
                                      QStringLiteral("Failed to open the port. Operation is invalid."), kScalePortUnit}
                    : TScalePortError{QStringLiteral("054-001"), QStringLiteral("Invalid BaudRate setting: ") + baud,
                                      kScalePortUnit};
        return false;
    }
    const int p = matchIndex(parity, parities, exact);
    if (p < 0) {
        error = fabric
                    ? TScalePortError{QStringLiteral("054AT-005"),
                                      QStringLiteral("Invalid parity setting. Please check the scale configuration."),
                                      kScalePortUnit}
                    : TScalePortError{QStringLiteral("054-002"), QStringLiteral("Invalid parity setting: ") + parity,
                                      kScalePortUnit};
        return false;
    }
    const int st = matchIndex(stop, stops, exact);
    if (st < 0) {
        error =
            fabric ? TScalePortError{QStringLiteral("054AT-006"),
                                     QStringLiteral("Invalid stop bits setting. Please check the scale configuration."),
                                     kScalePortUnit}
                   : TScalePortError{QStringLiteral("054-002"), QStringLiteral("Invalid stop bits setting: ") + stop,
                                     kScalePortUnit};
        return false;
    }
    const int d = matchIndex(data, dataBits, exact);
    if (d < 0) {
        error =
            fabric ? TScalePortError{QStringLiteral("054AT-007"),
                                     QStringLiteral("Invalid data bits setting. Please check the scale configuration."),
                                     kScalePortUnit}
                   : TScalePortError{QStringLiteral("054-003"), QStringLiteral("Invalid data bits setting: ") + data,
                                     kScalePortUnit};
        return false;
    }

    // A port left open from earlier use is closed first, since opening an open QSerialPort fails.
    if (port.isOpen())
        port.close();
    port.setPortName(sld_PortDevice(name));
    port.setBaudRate(bauds.at(b).toInt());
    static const QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                  QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                  QSerialPort::SpaceParity};
    static const QSerialPort::StopBits kStops[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                   QSerialPort::TwoStop};
    port.setParity(kParity[p]);
    port.setStopBits(kStops[st]);
    // Four data bits is a setting the port cannot take; the open reports it.
    const bool fourBits = d == 0;
    // The list starts at 4, so index plus 4 is the number of bits: index 4 gives 8, which is also
    // the value of QSerialPort::Data8.
    if (!fourBits)
        port.setDataBits(QSerialPort::DataBits(d + 4));

    // Shared end for failures at the opening stage: fills error for the fabric or item path, makes
    // sure the port is closed and returns false for the caller to pass on.
    auto openFailure = [&](bool invalidOperation, const QString& reason) {
        if (fabric)
            error = invalidOperation
                        ? TScalePortError{QStringLiteral("054AT-008"),
                                          QStringLiteral("Failed to open the port. Operation is invalid.\r") + reason,
                                          kScalePortUnit}
                        : TScalePortError{QStringLiteral("054AT-009"),
                                          QStringLiteral("Failed to open the port. Unexpected error: \r") + reason,
                                          kScalePortUnit};
        else
            error = {invalidOperation ? QStringLiteral("054-004") : QStringLiteral("054-005"),
                     QStringLiteral("Failed to open port \"") + name +
                         (invalidOperation ? QStringLiteral("\". Invalid Operation.\r")
                                           : QStringLiteral("\". Unexpected error: \r")) +
                         reason,
                     kScalePortUnit};
        if (port.isOpen())
            port.close();
        return false;
    };
    // Stops before open(), because the port would otherwise open with whatever data bits it had
    // before.
    if (fourBits)
        return openFailure(true, QStringLiteral("The port cannot use 4 data bits."));
    if (!port.open(QIODevice::ReadWrite)) {
        // Read straight after the failed open, before a later call on the port can replace it.
        const QSerialPort::SerialPortError e = port.error();
        // These two count as an invalid operation. Others, such as a missing device or a refused
        // permission, take the "unexpected error" text.
        const bool invalid = e == QSerialPort::OpenError || e == QSerialPort::UnsupportedOperationError;
        return openFailure(invalid, port.errorString());
    }
    // A port without modem lines (a USB adapter, a pseudo-terminal) refuses these; the
    // reading goes on without them.
    if (!fabric) {
        // DTR and RTS can be set only on an open port, so this follows open(). The return values
        // are not checked, and the fabric path leaves both lines alone.
        if (yes(s.RaiseDTR))
            port.setDataTerminalReady(true);
        if (yes(s.RaiseRTS))
            port.setRequestToSend(true);
    }
    // A refused DTR or RTS leaves an error on the port; without this, code that later checks
    // error() would take it for a failed reading.
    port.clearError();
    return true;
}

// The verification letter is the ninth character, index 8; the rest of the flags are kept,
// including any after it.
QString swv_FlagWithVerification(const QString& flags, QChar letter)
{
    QString out = flags;
    // Short flags are filled from the same position in the defaults: three characters keep their
    // place and the defaults follow from the fourth on. kDefaultLineFlags must therefore be at
    // least nine long.
    if (out.size() < 9)
        out += kDefaultLineFlags.mid(out.size());
    out[8] = letter;
    return out;
}

// Sets the letter on every line of the current document with this stock code, not on a single
// line.
bool UpdateVerificationStatus(const QString& stockCode, const QString& letter)
{
    // A blank code or letter returns false without a message; an unknown letter is reported below.
    if (stockCode.trimmed().isEmpty() || letter.trimmed().isEmpty())
        return false;
    // Only the first character counts, in capitals, so " yes" is stored as Y.
    const QChar l = letter.trimmed().at(0).toUpper();
    if (l != QLatin1Char('Y') && l != QLatin1Char('N') && l != QLatin1Char('O')) {
        sfg_ShowSystemError(QStringLiteral("054AT-010"), QStringLiteral("Invalid verification status code: ") + letter,
                            kFabricWeightUnit, QStringLiteral("UpdateVerificationStatus"));
        return false;
    }
    const TWorkingKey key = st_WorkingKey();
    // The flags are kept in the SAPDocNo column. They are read first because each line's other
    // flags must survive the change.
    SqlStatement read(QStringLiteral("SELECT RecID, SAPDocNo FROM TempDetails WHERE ") + key.condition() +
                      QStringLiteral(" AND StockCode = ? ORDER BY RecID"));
    // The key's placeholders come first in the text, so they must be bound before the stock code.
    key.bindTo(read);
    read.bind(stockCode);
    TillQuery q(read);
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("TIL-004"), q.error(), kFabricWeightUnit,
                            QStringLiteral("UpdateVerificationStatus"));
        return false;
    }
    SqlBatch batch;
    // One update per line, addressed by RecID, since lines of the same stock code can carry
    // different flags. They are gathered while reading and handed over together afterwards.
    while (q.next())
        batch.add(SqlStatement(
            QStringLiteral("UPDATE TempDetails SET SAPDocNo = ? WHERE RecID = ?"),
            {swv_FlagWithVerification(q.str(QStringLiteral("SAPDocNo")), l), q.toInt64(QStringLiteral("RecID"))}));
    return tData().til_ExecSQL(batch, true);
}

// Lists the fabric lines of the current document in line order. An empty list with true means
// there are none; false means the query failed and Glob().LastErrorText says why.
bool swv_ReadFabricLines(QList<TFabricLine>& lines)
{
    lines.clear();
    const TWorkingKey key = st_WorkingKey();
    // The inner join brings in the grams per metre, so a fabric line without a matching STKMaster
    // record for its source branch is left out.
    SqlStatement read(
        QStringLiteral("SELECT d.StockCode, d.LinkCode, d.Description1, d.Quantity, d.Weight, m.FabricGramsMeter "
                       "FROM TempDetails d JOIN STKMaster m ON m.CO = d.CO AND m.Branch = d.SourceBranch "
                       "AND m.StockCode = d.StockCode AND m.LinkCode = d.LinkCode WHERE ") +
        key.condition(QStringLiteral("d")) + QStringLiteral(" AND d.FabricItem = ? ORDER BY d.LineNo, d.RecID"));
    key.bindTo(read);
    read.bind(QStringLiteral("Y"));
    TillQuery q(read);
    if (!q.open()) {
        Glob().LastErrorText = q.error();
        return false;
    }
    // The values follow the order TFabricLine expects, with the grams per metre before the weight,
    // which differs from the order of the SELECT.
    while (q.next())
        lines.push_back({q.str(QStringLiteral("StockCode")), q.str(QStringLiteral("LinkCode")),
                         q.str(QStringLiteral("Description1")), q.toDbl(QStringLiteral("Quantity")),
                         q.toDbl(QStringLiteral("FabricGramsMeter")), q.toDbl(QStringLiteral("Weight"))});
    return true;
}

// The return value says whether the query ran, and found holds the answer, so check the return
// value first. STKMaster is not consulted, so found can be true while swv_ReadFabricLines gives no
// lines.
bool swv_HasFabricLine(bool& found)
{
    found = false;
    const TWorkingKey key = st_WorkingKey();
    // One row is enough to answer, hence the limit.
    SqlStatement read(QStringLiteral("SELECT RecID FROM TempDetails WHERE ") + key.condition() +
                      QStringLiteral(" AND FabricItem = ? ORDER BY RecID LIMIT 1"));
    key.bindTo(read);
    read.bind(QStringLiteral("Y"));
    TillQuery q(read);
    if (!q.open()) {
        Glob().LastErrorText = q.error();
        return false;
    }
    found = q.next();
    return true;
}

} // namespace till
