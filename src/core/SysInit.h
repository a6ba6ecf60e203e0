#pragma once
#include <QStringList>

namespace till {

// The folders the till keeps under its program folder.
QStringList sfg_ProgramFolders();

// Start values of the session globals, once per run, after the configuration file has been
// read and before the database connection is made: identity, paths, buffers, mail defaults
// and the program folders.
void sfg_InitGlobals();

} // namespace till
