#pragma once

#include "platform/Result.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace cfgvault {

// A device's answer kept on disk while it arrives, so that a large
// configuration never sits in memory whole. The file is made owner-only in the
// folder of the file it is meant to become, so that putting it in place is a
// rename; until then it is hidden (its name starts with "."), and it is removed
// when the object goes without having been put in place.
class AnswerFile {
public:
    // Creates the file in `folder`, making the folder (one level, owner-only)
    // when it is missing. Check isOpen(): a folder that cannot take it, or a
    // symbolic link in its place, which is never followed, leaves the object
    // closed, with the reason in errorString().
    explicit AnswerFile(const QString& folder);
    ~AnswerFile();
    AnswerFile(const AnswerFile&) = delete;
    AnswerFile& operator=(const AnswerFile&) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    qint64 size() const { return m_size; }

    // Appends all of `bytes`; false when the file takes no more (the reason in
    // errorString()).
    bool append(QByteArrayView bytes);

    // Hands what was written to `consume`, from the start, a piece at a time;
    // false when it cannot be read back.
    bool readBack(const std::function<void(QByteArrayView)>& consume);

    // Syncs the file to disk and renames it to `target` (in the same folder),
    // replacing what was there; a symbolic link at `target` is replaced, never
    // followed. When it fails, the file is still there to be removed with the
    // object.
    Result<void> moveTo(const QString& target);

private:
    void fail();

    int m_descriptor = -1;
    QString m_path;
    QString m_error;
    qint64 m_size = 0;
    bool m_moved = false;
};

} // namespace cfgvault
