/*
 * Runs the stored schedules from the command line until a stop signal arrives. The command has no
 * options or arguments of its own and leaves all the work to a ScheduleService, which prints
 * through the console handed to it.
 */
#include "cli/ServiceCommand.h"

#include "cli/CommandError.h"
#include "cli/ScheduleService.h"

namespace cfgvault {

QString ServiceCommand::summary() const {
    return QStringLiteral("Run the backup and reboot schedules without the window, until stopped.");
}

QString ServiceCommand::description() const {
    return QStringLiteral(
        "Runs the stored schedules (the Settings page's, or those set with \"cfgvault\n"
        "set backup.*\" and \"reboot.*\") with no display: at the scheduled minute it\n"
        "runs the backup or the reboot of every host as the window's schedule does,\n"
        "with the same log lines, history, hooks and results. A change of a schedule\n"
        "counts from the next minute; a schedule changed into its own minute waits\n"
        "for its next occurrence. A scheduled run starts within its minute or not at\n"
        "all: while another run holds the run lock for the whole minute, the run is\n"
        "logged as not started.\n"
        "\n"
        "The window and the service may run for the same store: each scheduled run\n"
        "happens once, in whichever takes it first.\n"
        "\n"
        "It writes one line per host and per run to standard output (the journal,\n"
        "under systemd). SIGTERM or Ctrl+C cancels a run in progress, as the window's\n"
        "Cancel does, and ends the service with exit status 0. The package ships it\n"
        "as the systemd unit cfgvault.service, for a user and for the system.");
}

int ServiceCommand::run(const QCommandLineParser&, Console& console) const {
    ScheduleService service(console);
    // Blocks until SIGTERM or SIGINT. The scheduled runs happen inside this call, one after the
    // other. A standard exception from a tick is printed there and the loop goes on, so neither
    // that nor a failed host changes the exit status returned below.
    service.run();
    return ExitDone;
}

} // namespace cfgvault
