#pragma once

#include <QByteArray>
#include <QString>

namespace cfgvault {

// Handing the running process over to another program: the same process id,
// its arguments and its standard streams, so that whoever started the first
// program sees one process from start to end.
namespace ProgramHandOver {

// The program `name` in the folder of the running executable; `name` alone
// when the system does not tell where the running executable lies.
QByteArray siblingProgram(const char* name);

// Replaces the running program by `program`, started with `argv` (argv[0]
// included, a null pointer last). Returns only when that failed, with the
// system's reason.
QString replaceProcess(const QByteArray& program, char** argv);

} // namespace ProgramHandOver
} // namespace cfgvault
