#pragma once

#include "cli/Command.h"
#include "model/Host.h"
#include "model/HostResult.h"

#include <QDateTime>
#include <QList>

namespace cfgvault {

// "status": each host's last backup as the store recorded it, and an exit
// status a monitoring system reads as a check: 0 while every enabled host had
// a good backup within the age, 1 otherwise.
class StatusCommand : public Command {
public:
    // A host with its results, and whether they pass the check.
    struct HostStatus {
        Host host;
        HostResult result;
        bool good = false;                               // a good backup within the age
        bool isChecked() const { return !host.isOff(); } // an OFF host is listed, not checked
    };

    static constexpr qint64 DefaultMaxAgeHours = 24;
    static constexpr qint64 LongestMaxAgeHours = 10 * 366 * 24;

    QString name() const override { return QStringLiteral("status"); }
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<CommandArgument> arguments() const override { return {}; }
    int run(const QCommandLineParser& parser, Console& console) const override;

    // Columns Alias, Status, Last backup, Result, Last good, Last change and
    // Version, then a line for each failed backup and each host that fails
    // the check.
    static QString table(const QList<HostStatus>& hosts, qint64 maxAgeHours);
    // An array of one object per host; times in UTC, null when there is none.
    static QString json(const QList<HostStatus>& hosts);
};

} // namespace cfgvault
