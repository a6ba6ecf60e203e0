#pragma once
#include <QString>

namespace till {

// Per-document trace for support staff: time-stamped lines collected while one document is
// processed, written as one SYSDebugLogs row when it is done. Switched on by USER parameter
// 29 and only for the traced transaction types; the test is made on the open document's
// type (Glob().OpenDocumentTxTp), never on a type the caller passes.

// Whether the type is one the trace follows.
bool sdl_IsTracedTxTp(const QString& txTp);

// Empties the lines (a flow begins a new document).
void sdl_ClearLines();
// Adds the time stamp and the text when tracing is on for the open document.
void sdl_AddLine(const QString& text);
// Whether sdl_AddLine keeps a line now: a line costly to build need not be built otherwise.
bool sdl_Tracing();
// "[MM/dd-HH:mm:ss] " of now.
QString sdl_TimeStamp();
// Writes the lines as one row of the open document (a unit of work of its own) and empties
// them. True when tracing is off, the open document is not traced (the lines are kept), or
// the row committed; false after the executor's error dialog (the lines are lost).
bool sdl_WriteLog(const QString& details, const QString& txTp, const QString& docNo);

} // namespace till
