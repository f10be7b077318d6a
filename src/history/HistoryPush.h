#pragma once

#include <QByteArray>
#include <QString>

namespace cfgvault {

// How the history reaches its remote. ssh: the user's agent, or a key file;
// the server must be in the user's known_hosts. https: a user and a token.
// A local path or file:// needs nothing.
struct RemoteAccess {
    QString sshKeyFile;     // empty: the ssh agent
    QString knownHostsFile; // empty: ~/.ssh/known_hosts
    QString user;           // https; for ssh the URL's user, else "git"
    QByteArray token;       // https
};

struct PushResult {
    enum class Outcome {
        Pushed,   // the remote's branch now is the history's
        UpToDate, // it was already
        Rejected, // the remote's branch has moved on: nothing was overwritten
        Failed,   // the remote could not be reached or refused the push
    };
    Outcome outcome = Outcome::Failed;
    // Why it was rejected or failed, never with a credential in it.
    QString reason;
    bool ok() const { return outcome == Outcome::Pushed || outcome == Outcome::UpToDate; }
};

// Pushes the history's branch of `storeFolder` to `remoteUrl` (ssh, https,
// git://, file:// or a local path to a bare repository). A remote branch that
// holds a commit the history does not descend from is never overwritten: the
// push is refused before anything is sent, and the remote refuses it too when
// its branch moves meanwhile.
PushResult pushHistory(const QString& storeFolder, const QString& remoteUrl,
                       const RemoteAccess& access);

} // namespace cfgvault
