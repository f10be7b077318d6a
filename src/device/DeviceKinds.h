#pragma once

#include "device/DeviceKind.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace cfgvault {

// The table of device kinds, the one place that lists them: m0n0wall (the
// first, and what a host without a stored kind is), pfSense and OPNsense. The
// host editor's Device box, `--kind`, `cfgvault hosts`, the help and the
// message to a host set to the wrong kind all read it, so a kind added here
// (a row and its session class) is offered and served everywhere.
//
// The table may be read from any thread; kinds are added before runs start.
class DeviceKinds {
public:
    // Every kind, in the order the user is offered them.
    static QList<DeviceKind> all();
    // The first kind: a host that stores none, or an unknown one, is of it, so
    // a typo never sends a host another kind's requests.
    static DeviceKind standard();
    // The kind of a stored "Kind" value (see standard()).
    static DeviceKind of(const QString& stored);
    // The kind that a user's text names by its word or its name, without regard
    // to case; nothing for any other text.
    static std::optional<DeviceKind> named(const QString& text);

    // The kinds' names, in order ("m0n0wall", "pfSense", "OPNsense").
    static QStringList names();
    // The kinds' words as `--kind` takes them ("m0n0wall", "pfsense", "opnsense").
    static QStringList optionWords();
    // A list as a sentence says it: "a", "a or b", "a, b or c".
    static QString sentenceList(const QStringList& items);

    // Adds a kind at the end of the table; one whose word is taken already
    // replaces that row. remove() takes a kind out again, so a test's own
    // kind leaves no trace in the next test.
    static void add(const DeviceKind& kind);
    static void remove(const QString& word);
};

} // namespace cfgvault
