#pragma once
// The tests read printed jobs with the receipt reader the demo printer also uses.
#include "escpos/EscPosReader.h"

namespace till::test {

using escpos::EscPosItem;
using escpos::EscPosSlip;

inline EscPosSlip sfgt_ReadEscPos(const QByteArray& bytes) { return escpos::readEscPos(bytes); }

} // namespace till::test
