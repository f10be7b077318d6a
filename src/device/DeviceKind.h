#pragma once

#include "device/DeviceSession.h"
#include "device/DeviceSessionSetup.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace cfgvault {

// One kind of device cfgvault talks to, as one row of the table of kinds
// (DeviceKinds): what names it, how its login page looks to another kind's
// session, and how a session with it is made. Everything else that differs
// between kinds lives in its session class.
struct DeviceKind {
    // How far a page is this kind's login page.
    enum class Login {
        No,
        Yes,     // its login form, and the page says whose
        Perhaps, // a login form this kind shares with others, nothing telling whose
    };
    using LoginCheck = std::function<Login(const QByteArray& page)>;
    using Factory = std::function<std::unique_ptr<DeviceSession>(const DeviceSessionSetup&)>;

    // The host value "Kind" that stores it, as written; read without regard to case.
    QString word;
    // What the user sees: the host editor's Device box, `cfgvault hosts`, messages.
    QString name;
    // Tells a host of another kind that answers with this kind's login page
    // what it looks like; empty for a kind whose login page nobody mistakes.
    LoginCheck loginPage;
    // A session for one host; every kind's factory takes the same setup.
    Factory open;

    // How `--kind` takes it: the stored word in lower case.
    QString optionWord() const { return word.toLower(); }
};

} // namespace cfgvault
