/*
 * Writes commits as the text blocks of the version index and reads them back in a single walk over
 * the lines. Reading checks that each block names the commit of the block before it as its parent,
 * and collects the versions of one alias on the way. The first block that does not parse or chain
 * ends the walk, and the result tells how many bytes were good and which commit they end at. The
 * helpers pass views into the caller's content, which has to stay alive during the read; the
 * result holds copies.
 */
#include "history/VersionIndexFormat.h"

#include <charconv>

namespace cfgvault::VersionIndexFormat {

namespace {

constexpr qsizetype IdLength = GIT_OID_HEXSZ;
// Also the starting value of `last` in read(), so the first block passes the same parent check as
// the others only when its commit is a root.
const QByteArray NoParent(IdLength, '0');

QByteArray hex(const git_oid& id) {
    char text[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(text, sizeof text, &id);
    return QByteArray(text, IdLength);
}

// Reads the lines of the file one by one; a line without its line feed is cut
// and ends the reading.
class LineReader {
public:
    explicit LineReader(QByteArrayView content, qsizetype from)
        : m_content(content), m_position(from) {}

    // On false the position stays just after the last whole line, so a cut line is never counted
    // as read.
    bool next(QByteArrayView& line) {
        const qsizetype end = m_content.indexOf('\n', m_position);
        if (end < 0)
            return false;
        line = m_content.sliced(m_position, end - m_position);
        m_position = end + 1;
        return true;
    }
    qsizetype position() const { return m_position; }

private:
    QByteArrayView m_content;
    qsizetype m_position;
};

// Takes the next blank-separated field from `line`.
QByteArrayView field(QByteArrayView& line) {
    // "12 34" gives "12" and leaves "34"; the last field leaves an empty view. Two blanks in a row
    // give an empty field, which number() and the id length check refuse.
    const qsizetype blank = line.indexOf(' ');
    const QByteArrayView value = blank < 0 ? line : line.first(blank);
    line = blank < 0 ? QByteArrayView() : line.sliced(blank + 1);
    return value;
}

template <typename Number> bool number(QByteArrayView& line, Number& out) {
    const QByteArrayView text = field(line);
    // from_chars stops quietly at the first character that does not fit, hence the comparison of
    // `end`: "12x" is refused, as is a value too large for Number.
    const auto [end, error] = std::from_chars(text.begin(), text.end(), out);
    return error == std::errc() && end == text.end() && !text.isEmpty();
}

struct CommitLine {
    QByteArrayView id;
    QByteArrayView parent;
    qint64 time = 0;
    int offsetMinutes = 0;
    int versions = 0;
};

bool parseCommit(QByteArrayView line, CommitLine& out) {
    if (!line.startsWith("C "))
        return false;
    line = line.sliced(2);
    out.id = field(line);
    out.parent = field(line);
    // The && chain takes the numbers in the order they stand in the line; the final test refuses a
    // further field.
    return out.id.size() == IdLength && out.parent.size() == IdLength && number(line, out.time) &&
           number(line, out.offsetMinutes) && number(line, out.versions) && out.versions >= 0 &&
           line.isEmpty();
}

struct VersionLine {
    qint64 size = 0;
    int added = 0;
    int removed = 0;
    int first = 0;
    QByteArrayView alias;
};

bool parseVersion(QByteArrayView line, VersionLine& out) {
    if (!line.startsWith("V "))
        return false;
    line = line.sliced(2);
    if (!number(line, out.size) || !number(line, out.added) || !number(line, out.removed) ||
        !number(line, out.first))
        return false;
    // The alias is the whole rest of the line, so it may hold blanks: "V 2048 3 1 0 my host" gives
    // "my host".
    out.alias = line;
    return !out.alias.isEmpty();
}

HistoryVersion versionOf(const CommitLine& commit, const VersionLine& line) {
    HistoryVersion version;
    version.commitId = QString::fromLatin1(commit.id);
    version.runTime =
        QDateTime::fromSecsSinceEpoch(commit.time, Qt::OffsetFromUTC, commit.offsetMinutes * 60);
    version.size = line.size;
    version.first = line.first != 0;
    version.addedLines = line.added;
    version.removedLines = line.removed;
    return version;
}

// Reads the version lines of one commit; false when one is missing or malformed.
bool readBlock(LineReader& reader, const CommitLine& commit, QByteArrayView alias,
               QList<HistoryVersion>& found) {
    for (int i = 0; i < commit.versions; ++i) {
        QByteArrayView line;
        VersionLine version;
        if (!reader.next(line) || !parseVersion(line, version))
            return false;
        // Lines of other aliases are parsed too, since the reader must pass the whole block to
        // reach the next commit.
        if (version.alias == alias)
            found.append(versionOf(commit, version));
    }
    return true;
}

} // namespace

QByteArray header() {
    return QByteArrayLiteral("cfgvault version index 1\n");
}

QByteArray block(const IndexedCommit& commit) {
    const bool root = git_oid_is_zero(&commit.parent);
    QByteArray text = "C " + hex(commit.id) + ' ' + (root ? NoParent : hex(commit.parent)) + ' ' +
                      QByteArray::number(commit.time) + ' ' +
                      QByteArray::number(commit.offsetMinutes) + ' ' +
                      QByteArray::number(commit.versions.size()) + '\n';
    // The alias goes last because a blank ends the other fields; it must not hold a line feed,
    // which would end the line.
    for (const IndexedCommit::Version& version : commit.versions)
        text += "V " + QByteArray::number(version.size) + ' ' +
                QByteArray::number(version.addedLines) + ' ' +
                QByteArray::number(version.removedLines) + ' ' + (version.first ? "1 " : "0 ") +
                version.alias + '\n';
    return text;
}

IndexContents read(QByteArrayView content, QByteArrayView alias) {
    IndexContents contents;
    if (!content.startsWith(header()))
        return contents;
    LineReader reader(content, header().size());
    contents.validBytes = reader.position();
    QByteArrayView last = NoParent;
    QByteArrayView line;
    while (reader.next(line)) {
        CommitLine commit;
        // Collected per block, so versions from a block that fails halfway are dropped with it.
        QList<HistoryVersion> found;
        if (!parseCommit(line, commit) || commit.parent != last ||
            !readBlock(reader, commit, alias, found))
            break;
        contents.versions += found;
        // Moves together with `last`, so a block appended at validBytes continues the chain from
        // lastId.
        contents.validBytes = reader.position();
        last = commit.id;
    }
    if (last != QByteArrayView(NoParent))
        contents.lastId = last.toByteArray();
    return contents;
}

} // namespace cfgvault::VersionIndexFormat
