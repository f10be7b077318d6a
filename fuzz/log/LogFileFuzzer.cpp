// The log file as the Log page and `cfgvault log` read it, over arbitrary bytes:
// the file is written to disk, reloaded into a new table, and the cells of its
// newest and oldest rows read.
// A row is one line of the file, newest first, and no cell holds a line break.
#include "log/ActivityLog.h"
#include "log/LogTableModel.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cfgvault;

namespace {

[[noreturn]] void mismatch(const char* what) {
    std::fprintf(stderr, "log file: %s\n", what);
    std::abort();
}

const QString& logPath() {
    static QTemporaryDir folder;
    static const QString path = logFilePath(folder.path());
    return path;
}

// Lines as the table counts them: each LF ends one, and trailing bytes without
// one are a last line of their own.
int linesIn(QByteArrayView content) {
    const int ends = int(content.count('\n'));
    return content.isEmpty() || content.endsWith('\n') ? ends : ends + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView content(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(logPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(content.data(), content.size()) != content.size())
            mismatch("the fuzzer cannot write its file");
    }
    LogTableModel table;
    table.reload(logPath());
    const int lines = linesIn(content);
    if (table.rowCount() != (lines == 0 ? 1 : lines))
        mismatch("rows and lines differ");
    // The newest and the oldest rows: each is read from the file on its own, and
    // the rows between them are read alike.
    constexpr int Ends = 16;
    for (int row = 1; row <= table.rowCount(); ++row) {
        if (row > Ends && row <= table.rowCount() - Ends)
            continue;
        QString whole;
        for (int column = 0; column < 3; ++column) {
            const QString cell = table.cell(column, row);
            if (cell.contains(QLatin1Char('\n')))
                mismatch("a cell holds a line break");
            whole += cell;
        }
        if (lines == 0 && !whole.isEmpty())
            mismatch("an empty file shows text");
    }
    if (!table.cell(0, table.rowCount() + 1).isEmpty() || !table.cell(0, 0).isEmpty())
        mismatch("a row outside the table shows text");
    return 0;
}
