#pragma once

#include <optional>

namespace cfgvault {

// The terminal behind a standard stream of the process.
namespace Terminal {

enum class Stream { Input, Output, Error };

// Whether the stream is a terminal rather than a pipe or a file.
bool isTerminal(Stream stream);

// How many columns the terminal on the stream shows; nothing when the stream
// is no terminal or the terminal does not tell.
std::optional<int> columns(Stream stream);

// Whether the user lets a program colour its output: not when NO_COLOR is set
// and not empty (no-color.org), nor on a terminal that says it is dumb
// (TERM=dumb), which shows escape sequences as they are.
bool coloursAllowed();

// Makes the console read and show UTF-8, as every text the program writes is:
// Windows' consoles start in the system's old code page. Nothing elsewhere.
void useUtf8Console();

} // namespace Terminal
} // namespace cfgvault
