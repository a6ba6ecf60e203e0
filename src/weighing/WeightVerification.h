#pragma once
#include <QList>
#include <QString>

class QSerialPort;

namespace till {

// Texts of the weight verification.
inline const QString kItemWeightUnit = QStringLiteral("WQM054T");
inline const QString kFabricWeightUnit = QStringLiteral("WQM054TA");
// Set-up and open errors of the port are the port component's.
inline const QString kScalePortUnit = QStringLiteral("QSerialPort");
inline const QString kWeightMismatchText = QStringLiteral("Expected: %1 kg / Actual: %2 kg / Tolerance: %3%");
inline const QString kFabricReadText = QStringLiteral("Read: %1 kg / Expected: %2 kg / Tolerance: %3%");
inline const QString kDefaultLineFlags = QStringLiteral("NN022NNNNNNNNNNNNNNN");

// BRANCH 190, the weight tolerance in percent: blank or not a number reads as 10.
double swv_Tolerance();
// The reading is within the tolerance of the expected weight, both edges included.
bool swv_WithinTolerance(double expected, double reading, double tolerancePercent);
// "Expected: 1.000 kg / Actual: 0.850 kg / Tolerance: 10.0%" and the fabric screen's
// "Read: ..." line.
QString swv_MismatchText(double expected, double reading, double tolerancePercent);
QString swv_FabricReadText(double reading, double total, double tolerancePercent);

// Why the scale port could not be set up or opened: a code, the message and the program the
// error dialog names.
struct TScalePortError {
    QString code;
    QString message;
    QString program;
};

// Sets up and opens the scale port from the [Scale] settings. The single-item screen matches
// the settings without regard to case and raises DTR and RTS as configured; the fabric screen
// matches them exactly. False with the error filled.
bool swv_OpenScalePort(QSerialPort& port, bool fabric, TScalePortError& error);

// The flag text with character 9 set to the letter; a text shorter than 9 characters is
// first completed from the default flags.
QString swv_FlagWithVerification(const QString& flags, QChar letter);

// Writes the letter ("Y" verified, "N" failed, "O" override) into every line of the open
// document with that stock code, in one unit of work. A blank code or letter answers false;
// another letter shows "054AT-010".
bool UpdateVerificationStatus(const QString& stockCode, const QString& letter);

// A fabric line of the open document.
struct TFabricLine {
    QString StockCode;
    QString LinkCode;
    QString Description1;
    double Quantity = 0;
    double FabricGramsMeter = 0;
    double Weight = 0; // expected grams
};
// The open document's fabric lines with their stock item's grams per metre. False with the
// reason in LastErrorText when the read failed.
bool swv_ReadFabricLines(QList<TFabricLine>& lines);
// The open document has a fabric line; false with found false and LastErrorText on a failed read.
bool swv_HasFabricLine(bool& found);

} // namespace till
