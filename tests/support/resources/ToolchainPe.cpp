/*
 * Makes real PE files for tests by running the external resource compiler and then the linker in a
 * temporary folder, and supplies the file and byte helpers for that. Failures travel as texts,
 * with an empty text meaning success, so each step runs only if the one before returned none.
 */
#include "support/resources/ToolchainPe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace cfgvault::test {

namespace {

struct Tools {
    QString windres;
    QString linker;
};

Tools toolsFor(PeArch arch) {
    if (arch == PeArch::I686)
        return {QStringLiteral(CFGVAULT_I686_WINDRES), QStringLiteral(CFGVAULT_I686_LD)};
    return {QStringLiteral(CFGVAULT_X86_64_WINDRES), QStringLiteral(CFGVAULT_X86_64_LD)};
}

QString run(const QString& program, const QStringList& arguments, const QString& folder) {
    // CMake ends the result of a failed program search in "-NOTFOUND", so such a path is reported
    // as a missing toolchain and never started.
    if (program.isEmpty() || program.endsWith(QStringLiteral("-NOTFOUND")))
        return QStringLiteral(
                   "PE toolchain missing (%1): install binutils-mingw-w64 with make deps")
            .arg(program);
    QProcess process;
    process.setWorkingDirectory(folder);
    // Puts error output into what readAll returns, so the failure text below holds the tool's own
    // messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // False too when the program could not start or is still running after two minutes.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

// LANGUAGE takes the primary and the sub-language of a language id.
QString languageStatement(std::uint16_t language) {
    // The low 10 bits are the primary language, the rest the sub-language: 0x409 gives "LANGUAGE
    // 9, 1".
    return QStringLiteral("LANGUAGE %1, %2\n").arg(language & 0x3ff).arg(language >> 10);
}

} // namespace

const char* peArchName(PeArch arch) {
    return arch == PeArch::I686 ? "i686" : "x86_64";
}

QString buildPeWithToolchain(PeArch arch, const std::vector<ScriptResource>& resources,
                             const QString& output) {
    QTemporaryDir folder;
    QString script;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        // A bare file name is enough in the script, as the tools run with the temporary folder as
        // their working directory.
        const QString data = QStringLiteral("data%1.bin").arg(i);
        writeWholeFile(folder.filePath(data), resources[i].bytes);
        script += languageStatement(resources[i].language);
        script += QStringLiteral("%1 %2 \"%3\"\n")
                      .arg(QString::fromStdString(resources[i].name),
                           QString::fromStdString(resources[i].type), data);
    }
    QFile rc(folder.filePath(QStringLiteral("resources.rc")));
    if (!rc.open(QIODevice::WriteOnly) || rc.write(script.toUtf8()) < 0)
        return QStringLiteral("cannot write the resource script");
    // Flushes the script to disk before the resource compiler reads it.
    rc.close();
    const Tools tools = toolsFor(arch);
    // The script has no preprocessor lines, and the toolchain has no compiler
    // to preprocess with: pass it through as it is.
    QString error =
        run(tools.windres,
            {QStringLiteral("--preprocessor=cat"), QStringLiteral("-i"),
             QStringLiteral("resources.rc"), QStringLiteral("-o"), QStringLiteral("resources.o")},
            folder.path());
    // The linker runs inside the temporary folder, so a relative `output` is first made absolute
    // against this process's own directory; otherwise the result would be deleted with the folder.
    if (error.isEmpty())
        error = run(tools.linker,
                    {QStringLiteral("-e"), QStringLiteral("0"), QStringLiteral("-o"),
                     QDir(output).absolutePath(), QStringLiteral("resources.o")},
                    folder.path());
    return error;
}

// The same count and seed give the same bytes, as the arithmetic wraps at 32 bits.
Bytes patternBytes(std::size_t count, std::uint8_t seed) {
    Bytes bytes(count);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        // Takes the top bits, since the low bits of such a generator repeat after short cycles.
        b = std::uint8_t(state >> 24);
    }
    // A leading zero shows up code that treats the data as text ending at the first zero.
    if (!bytes.empty())
        bytes.front() = 0;
    return bytes;
}

// An empty result stands for an empty file as well as for one that cannot be opened.
Bytes readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    return Bytes(all.begin(), all.end());
}

// Replaces earlier content; if the file cannot be opened, nothing is written and the caller is not
// told.
void writeWholeFile(const QString& path, std::span<const std::uint8_t> bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

} // namespace cfgvault::test
