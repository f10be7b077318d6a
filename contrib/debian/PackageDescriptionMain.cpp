// Writes the Debian package's description to the file named by the first
// argument: the synopsis on the first line, then the extended description,
// paragraphs apart by an empty line. The synopsis and the list of commands
// come from the command line's own catalogue, so the package never describes
// commands the program does not have, nor leaves out one it has.
#include "cli/CommandCatalog.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

constexpr qsizetype LineWidth = 72;

QString filled(const QString& paragraph) {
    QString text;
    qsizetype lineLength = 0;
    for (const QString& word : paragraph.simplified().split(QLatin1Char(' '))) {
        if (lineLength > 0 && lineLength + 1 + word.size() > LineWidth) {
            text += QLatin1Char('\n');
            lineLength = 0;
        } else if (lineLength > 0) {
            text += QLatin1Char(' ');
            ++lineLength;
        }
        text += word;
        lineLength += word.size();
    }
    return text;
}

QString description(const cfgvault::CommandCatalog& catalog) {
    QStringList commands;
    for (const auto& command : catalog.commands())
        commands << command->name();
    const QStringList paragraphs = {
        QStringLiteral(
            "cfgvault keeps a list of m0n0wall, pfSense and OPNsense firewall appliances "
            "and downloads each one's configuration through its web interface, over HTTP "
            "or HTTPS, into a folder per host and day, keeping every version with its "
            "differences. It reboots the appliances marked for it, runs both jobs on a "
            "weekly schedule and records what it did in a log."),
        QStringLiteral("It lives in the notification area, and every job also runs from the "
                       "command line without a display (cfgvault %1), for cron or the systemd "
                       "user timer that comes with it.")
            .arg(commands.join(QStringLiteral(", "))),
    };
    QStringList body;
    for (const QString& paragraph : paragraphs)
        body << filled(paragraph);
    return cfgvault::CommandCatalog::programSummary() + QLatin1Char('\n') +
           body.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    QFile file(QFile::decodeName(argv[1]));
    const QByteArray text = description(cfgvault::CommandCatalog()).toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
