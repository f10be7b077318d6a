#pragma once

#include "model/HostSecrets.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace cfgvault {

// The token of an https history remote, kept where the hosts' credentials
// are (HostSecrets): with "secrets" at keyring, one keyring item labelled
// with the remote's URL without credentials so that a person recognises it,
// the store keeping only its reference; else the store, under the same
// transform as the hosts' passwords. "set secrets" moves it with them.
class HistoryToken {
public:
    // The label of its keyring item for the remote `remoteUrl`:
    // "cfgvault: history remote (URL without credentials)".
    static QString labelFor(const QString& remoteUrl);

    // The token, from where it is kept; empty when none is.
    static Result<QByteArray> read();
    // Keeps `token` where secrets are kept, replacing the one before; an
    // empty token removes it. Where the keyring is chosen but does not take
    // it, nothing changes and the reason is told.
    static Result<void> save(const QByteArray& token);
    // Whether its keyring item holds it.
    static bool inKeyring();

    // A move of the token to `place`, prepared before the hosts' credentials
    // move and finished (or undone) with them, so that all go or none.
    class Move {
    public:
        explicit Move(HostSecrets::Place place) : m_place(place) {}
        // Writes the keyring's item, or reads the token out of it.
        Result<void> prepare();
        // Stores where the token now is and removes what it left behind.
        void finish();
        // Removes an item written for a move that does not happen.
        void undo();

    private:
        HostSecrets::Place m_place;
        bool m_moves = false;
        QString m_item;
        QString m_label;
        QByteArray m_token;
    };

private:
    static Result<QString> intoKeyring(const QByteArray& token, const QString& label);
};

} // namespace cfgvault
