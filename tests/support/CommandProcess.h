#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The built command line in a real process, for tests of the commands.
namespace cfgvault::test {

struct CommandResult {
    int exitCode = -1; // -1 when the program did not end normally
    QString out;
    QString err;
    QStringList lines() const { return out.split('\n', Qt::SkipEmptyParts); }
};

// What a started program did by its end.
inline CommandResult finishCommand(QProcess& process) {
    EXPECT_TRUE(process.waitForFinished(120000));
    return CommandResult{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                         QString::fromUtf8(process.readAllStandardOutput()),
                         QString::fromUtf8(process.readAllStandardError())};
}

// Runs `program` with `arguments` in `folder`, `input` on its standard input, in
// the test's environment (its $CFGVAULT_HOME included).
inline CommandResult runCommand(const QString& program, const QStringList& arguments,
                                const QString& folder, const QByteArray& input = {}) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    process.closeWriteChannel();
    return finishCommand(process);
}

} // namespace cfgvault::test
