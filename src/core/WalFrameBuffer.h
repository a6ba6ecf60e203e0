#pragma once
// The SQLite VFS the till's connections open through: the default VFS of the moment, except that
// the frames a transaction writes to its WAL are gathered in memory and reach the file in one
// write at the commit's sync, instead of two system calls a page. A sale's commit writes 10 to 30
// pages; each system call costs more than the copy.
//
// Only for connections at synchronous FULL, which the till always sets: a commit's frames are in
// the file before its sync returns, so before any other connection can be told of them.

#include <QString>

namespace till {

// The VFS's name, registered (not as the default) on the first call.
const char* sqliteWalBufferVfs();

// The URI that opens the database file at `path` through that VFS (QSQLITE_OPEN_URI).
QString sqliteWalBufferUri(const QString& path);

} // namespace till
