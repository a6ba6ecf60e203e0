#pragma once
#include <QString>

class QSerialPort;

namespace till {

// Reading a weight from a serial weighing scale. The caller sets the port's name and line
// settings; the readers open and close it and use the [Scale] settings of the configuration
// (SendRequest, Request, RaiseDTR, RaiseRTS). A reading is at most 1024 characters, cut at
// the first NUL. Neither reader shows anything: 0 means no weight.

inline constexpr int kScaleReadingMax = 1024;
// A scale that never settles on a sane value is given up after this many readings.
inline constexpr int kScaleMaxReadings = 5;

// A scale that answers a request (or streams): the weight, with its digits in weightText
// (empty when the weight came from a "Gross" label).
double sfg_ReadScaleWeight(QSerialPort& port, QString& weightText);
// A scale polled with "W" CR: the weight above 0 and at most 20, else 0.
double sfg_ReadScaleWeightPolled(QSerialPort& port, QString& weightText);

// The number after the label (blanks and tabs skipped; "," "." and digits); 0 when none.
double sfg_NumberAfterLabel(const QString& label, const QString& text);
bool sfg_IsWeightChar(const QString& c);
// The weight digits of a reading: weight characters only, at most three decimals.
QString sfg_WeightText(const QString& reading);

} // namespace till
