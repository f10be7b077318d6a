#pragma once

#include <QString>

namespace cfgvault {

class CommandCatalog;

// The manual page cfgvault(1) in troff's man macros, made from the same texts
// as --help: the program's description, every command with its options and
// arguments, the program's options, the exit status, the environment and the
// files.
QString manPage(const CommandCatalog& catalog, const QString& version);

} // namespace cfgvault
