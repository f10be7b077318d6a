#pragma once

#include <QString>

#include <optional>

namespace cfgvault {

// The rules a host's fields obey wherever they enter (the host editor, an import,
// the command line). Each returns the problem in the user's words, or nothing.

// An Alias names one store key and one folder: not empty, no "/" or "\", not "."
// or "..", no control character.
std::optional<QString> aliasProblem(const QString& alias);

// A text field (Host, Alias, User, Pass) must hold no control character: the
// credential transform relies on it, and a control character cannot be typed.
std::optional<QString> controlCharacterProblem(const QString& fieldLabel, const QString& text);

} // namespace cfgvault
