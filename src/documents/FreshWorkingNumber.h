#pragma once
#include <QString>

namespace till {

// A working number this connection has just drawn in a committed unit of work: no row of the
// tables a sale keys by its working number can name it yet (other tills draw other numbers,
// and the till has one connection), so until this connection writes such a table its reads
// of the open document there would find nothing.
void st_NoteFreshWorkingNumber(const QString& docNo);
// True when the open document's number is the one noted fresh and nothing this connection
// committed wrote `table` since (the voided lines, POSVoidsHdr, and the services' records,
// SysInFlightRequests).
bool st_FreshNumberHoldsNone(const QString& table);

} // namespace till
