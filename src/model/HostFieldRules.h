#pragma once

#include "model/Host.h"
#include "platform/Result.h"

#include <QString>

#include <optional>

namespace cfgvault {

// The rules a host's fields obey wherever they enter (the host editor, an import,
// the command line). Each fails with the problem in the user's words.

// An Alias names one store key and one folder beside the store folder's own
// entries: not empty, no "/" or "\", no control character, not hidden (".",
// "..", ".history" and every other name that begins with "."), and not the log
// file's name in any case.
Result<void> checkAlias(const QString& alias);

// A text field (Host, Alias, User, Pass) must hold no control character: the
// credential transform relies on it, a control character cannot be typed, and a
// line break in a field would forge lines of the log.
Result<void> checkControlCharacters(const QString& fieldLabel, const QString& text);

// The Host field holds an address or a DNS name, with ":" and a port if needed, and
// no control character. "@" is part of neither: "user:password@host" would carry
// the credentials into the day file's name and the log.
Result<void> checkAddress(const QString& address);

// The Host field as log lines and result lines show it: without whatever stands
// before an "@", so that a "user:password@" stored before the rule above never
// shows.
QString shownAddress(const QString& address);

// The fields a settings file may set for a host, checked as the host editor checks
// them when they are not empty (a host key may lack a value).
enum class HostField { Host, User, Password };
Result<void> checkHostField(HostField field, const QString& text);
QString hostFieldLabel(HostField field);

// A host as it begins, whether added in the host editor or by "host add": on,
// plain HTTP, and taking part in reboot runs over all hosts.
Host newHost(const QString& alias = QString());

// What keeps a host from being saved, first found first.
struct HostProblem {
    bool emptyField = false; // one of the four text fields is empty
    QString text;            // the problem in the user's words
};

// The four text fields filled (Host, Alias, User, Password, in that order),
// then no control character in any of them, then an Alias that names one folder,
// then a Host that is an address.
std::optional<HostProblem> hostProblem(const Host& host);

} // namespace cfgvault
