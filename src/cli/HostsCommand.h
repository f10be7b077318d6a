#pragma once

#include "cli/Command.h"
#include "model/Host.h"

namespace cfgvault {

// "hosts": the host list as the window's host grid shows it, without the
// credentials: a table, or JSON for scripts.
class HostsCommand : public Command {
public:
    QString name() const override { return QStringLiteral("hosts"); }
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<CommandArgument> arguments() const override { return {}; }
    int run(const QCommandLineParser& parser, Console& console) const override;

    // Columns Alias, Host, Status, Https and Reboot as stored, and Pinned ("yes",
    // "no", or "-" for an HTTP host), padded to line up.
    static QString table(const QList<Host>& hosts);
    // An array of objects: alias, host and status as stored; https and reboot
    // true when the switch is "1"; pinned true for an HTTPS host with a pin.
    static QString json(const QList<Host>& hosts);
    // "fw1: key replaced 2026-01-02T03:04:05Z (why)", for a host whose pinned
    // key a run replaced on the trust store's word.
    static QString replacementLine(const Host& host);
};

} // namespace cfgvault
