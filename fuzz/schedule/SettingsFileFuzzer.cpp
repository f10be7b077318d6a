// The settings-file reader over arbitrary bytes. It must either refuse the input
// with a SettingsFileError or accept it; and whatever it accepts, the writer must
// write so that the reader reads back exactly the same keys and values.
#include "settingsfile/RegFileWriter.h"
#include "settingsfile/SettingsFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cfgvault;

namespace {

// The keys and values that the file writes, as the writer takes them.
QList<StoreKey> writtenKeys(const ParsedSettings& parsed) {
    QList<StoreKey> keys;
    for (const ParsedKey& key : parsed.keys) {
        if (key.erase)
            continue;
        StoreKey written{key.path, {}};
        for (const ParsedValue& value : key.values) {
            if (!value.erase)
                written.values.append(value.value);
        }
        keys.append(written);
    }
    return keys;
}

[[noreturn]] void mismatch(const char* what) {
    std::fprintf(stderr, "settings file round trip differs: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    ParsedSettings parsed;
    try {
        parsed = parseSettingsFile(content, QStringLiteral("fuzz.cvx"));
    } catch (const SettingsFileError& e) {
        if (e.line() < 1)
            mismatch("an error without a line");
        return 0;
    }
    const QList<StoreKey> keys = writtenKeys(parsed);
    const QByteArray written = RegFileWriter::format(keys, QStringLiteral("fuzz.cvx"));
    ParsedSettings again;
    try {
        again = parseSettingsFile(written, QStringLiteral("written.cvx"));
    } catch (const SettingsFileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        mismatch("the written file is refused");
    }
    if (again.form != RegFileForm::Version5)
        mismatch("the written form");
    if (writtenKeys(again) != keys)
        mismatch("keys or values");
    return 0;
}
