#pragma once

#include "history/HostConfiguration.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// A long history for the benchmarks: Versions runs over LongHistoryHosts
// hosts, laid out as cfgvault lays them out.
namespace cfgvault::bench {

constexpr int Versions = 10000;
constexpr int LongHistoryHosts = 20;

// The first run's time; run n comes n hours later.
inline const QDateTime FirstRun(QDate(2000, 1, 1), QTime(2, 0));

QString aliasOf(int host);

// About `bytes` of configuration: one rule a line, like a large rule set.
QByteArray configuration(int host, int bytes);

// Changes one line of a configuration for round `round`.
void change(QByteArray& text, int round);

// The listed host's configuration in run `run`: one line differs from run to run.
QByteArray listedConfiguration(const QByteArray& base, int run);

// The hosts of the long history, each with a configuration of 4 KiB.
QList<HostConfiguration> longHistoryHosts();

// Commits Versions runs over the hosts straight through libgit2: the listed
// host (the first) changes every run, one of the others every fifth. Objects
// are not flushed to disk one by one here, which would take cfgvault's own
// commits most of an hour for this many runs. Leaves the hosts as the last run
// had them.
bool writeLongHistory(const QString& store, QList<HostConfiguration>& hosts);

} // namespace cfgvault::bench
