#pragma once

#include <QByteArray>
#include <QString>

namespace cfgvault {

// Overwrites a buffer that held a secret before letting it go, so that the
// freed memory no longer holds it. A buffer shared with another copy is only
// released: writing to it would copy it first and leave the shared one as it was.
inline void wipeSecret(QByteArray& bytes) {
    if (!bytes.isDetached()) {
        bytes.clear();
        return;
    }
    bytes.fill('\0');
    bytes.clear();
}

inline void wipeSecret(QString& text) {
    if (!text.isDetached()) {
        text.clear();
        return;
    }
    text.fill(QChar(0));
    text.clear();
}

} // namespace cfgvault
