#pragma once
#include <QList>
#include <QString>

namespace till {

// One PLU record of the scale price file, as the download screen fills it per item.
struct TScaleRecord {
    QString Layout; // STK 180: "1" to "10"
    QString PluType; // ScaleType: "P", "Q", "W"
    QString BarcodePrefix;
    QString PluCode;
    QString Description1;
    QString Description2; // the department code
    QString Range;
    double Price1 = 0, Price2 = 0, Price3 = 0;
    int Weighed = 0;
    double UnitPrice = 0;
    int SellByDays = 0;
    int ExtraNumber = 0; // nothing fills it
};

// The record line of the layout in force (without the line end). False, with the reason in
// `error`, when the PLU length parameter the type needs (STK 152 for "P" and "Q", STK 158 for
// "W") is not a whole number.
bool ssc_BuildScaleLine(const TScaleRecord& record, QString& line, QString& error);

inline const char* const kScaleFileName = "4CUSTA.PRN";

// Writes the lines (each ended by CR LF, in the slip code page) to Logs/4CUSTA.PRN and then to
// the scale folder, each file replaced whole: a temporary file in the same folder renamed
// over the old one, so a scale never reads half a file and a failure keeps the old file.
// False with the system's reason in `error`.
bool ssc_WriteScaleFile(const QStringList& lines, const QString& logsFolder, const QString& scaleFolder,
                        QString& error);

} // namespace till
