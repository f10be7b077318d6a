#pragma once

#include "model/Host.h"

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

// What keeps a host from being saved, first found first.
struct HostProblem {
    bool emptyField = false; // one of the four text fields is empty
    QString text;            // the problem in the user's words
};

// The four text fields filled (Host, Alias, User, Password, in that order),
// then no control character in any of them, then an Alias that names one folder.
std::optional<HostProblem> hostProblem(const Host& host);

} // namespace cfgvault
