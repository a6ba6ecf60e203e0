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

// Both readers: a reading below zero (a minus sign before the number) is no weight; a
// decimal comma is the decimal point; a number with more than one separator is refused.
// A "Gross" label's number is taken as sent; the 20 kg limit is for unlabelled digits.

// A scale that answers a request (or streams): the weight, with its digits in weightText
// (empty when the weight came from a "Gross" label). Unlabelled digits above 20, or
// refused, are read again.
double sfg_ReadScaleWeight(QSerialPort& port, QString& weightText);
// A scale polled with "W" CR: a "Gross" weight, or unlabelled digits above 0 and at most 20;
// else 0.
double sfg_ReadScaleWeightPolled(QSerialPort& port, QString& weightText);

// The number after the label (blanks and tabs skipped; a sign, then "," "." and digits with
// one decimal separator); negative below zero; 0 when none or not a number.
double sfg_NumberAfterLabel(const QString& label, const QString& text);
bool sfg_IsWeightChar(const QString& c);
// The weight digits of a reading: weight characters only (a comma between digits taken as
// the decimal point), at most three decimals.
QString sfg_WeightText(const QString& reading);

} // namespace till
