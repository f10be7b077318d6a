#include "cli/ScheduleService.h"

#include "cli/CommandRunSink.h"
#include "cli/Console.h"
#include "cli/RunNoticeSender.h"
#include "cli/StoreRunSettings.h"
#include "model/HostRepository.h"
#include "model/SettingRules.h"
#include "model/SettingsRepository.h"
#include "platform/AppPaths.h"
#include "platform/StopSignals.h"
#include "runs/DeviceRun.h"
#include "runs/RunLogWriter.h"
#include "runs/RunSinks.h"
#include "schedule/ScheduledRunClaim.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>

namespace cfgvault {

namespace {

// How long a due run waits for another program's run to let go of the lock:
// never past its minute, since a scheduled run starts within its own minute or
// not at all.
constexpr auto LockPoll = std::chrono::milliseconds(200);

// How a schedule reads in the journal: "every day at 02:30", "on Monday,
// Friday at 02:30", "off".
QString describe(const ScheduleValues& values) {
    if (!values.enabled)
        return QStringLiteral("off");
    QString days = QStringLiteral("every day");
    if (values.dayMode != QLatin1String("Every day")) {
        QStringList ticked;
        const QDate monday(2024, 1, 1);
        for (int day = 0; day < 7; ++day) {
            if (values.weekdayTicked[size_t(day)])
                ticked << weekdayName(monday.addDays(day));
        }
        days = ticked.isEmpty() ? QStringLiteral("on no day")
                                : QStringLiteral("on ") + ticked.join(QStringLiteral(", "));
    }
    return QStringLiteral("%1 at %2:%3")
        .arg(days, values.hourText.rightJustified(2, QLatin1Char('0')),
             values.minuteText.rightJustified(2, QLatin1Char('0')));
}

} // namespace

ScheduleService::ScheduleService(Console& console) : m_console(console) {}

ScheduleService::~ScheduleService() = default;

void ScheduleService::run() {
    StopSignals::watch();
    // It stays, so its notices offer their action: a click opens the window.
    m_notices = std::make_unique<RunNoticeSender>(RunNoticeSender::Actions::Served);
    m_console.printLine(
        QStringLiteral("cfgvault service: running the schedules of %1").arg(AppPaths::storeFile()));
    while (!StopSignals::stopRequested()) {
        int wait = MaxIdleTickMsecs;
        try {
            wait = tick();
            m_lastError.clear();
        } catch (const std::exception& e) {
            // A store that cannot be read now may be readable at the next tick;
            // the service says so once and goes on.
            sayError(QString::fromUtf8(e.what()));
        }
        waitForNextTick(wait);
    }
    m_console.printLine(QStringLiteral("cfgvault service: stopped"));
}

int ScheduleService::tick() {
    const QDateTime now = clock();
    const Settings settings = SettingsRepository::load();
    const ScheduleValues backup = scheduleValuesOf(settings.backup);
    const ScheduleValues reboot = scheduleValuesOf(settings.reboot);
    sayWhenChanged(backup, reboot);
    // A change read now was made after the last tick: a schedule set before its
    // minute began fires in it, one set during its minute waits for the next.
    // The ticks land at the start of each minute, so the last tick tells which.
    m_scheduler.valuesChanged(backup, reboot, m_lastTick.isValid() ? m_lastTick : now);
    m_lastTick = now;
    // Each run is over when its call returns: the service is idle at every tick.
    m_scheduler.tick(
        now, backup, reboot, [] { return !StopSignals::stopRequested(); },
        [&] { runScheduled(RunKind::Backup, minuteOf(now)); },
        [&] { runScheduled(RunKind::Reboot, minuteOf(now)); });
    const QDateTime after = clock();
    return msecsToNextTick(after, namesMinute(backup, after) || namesMinute(reboot, after));
}

void ScheduleService::runScheduled(RunKind kind, const ScheduledMinute& minute) {
    RunLock lock;
    switch (waitForLock(lock, kind, minute)) {
    case LockWait::Acquired:
        break;
    case LockWait::RunElsewhere:
    case LockWait::Stopped:
        return;
    case LockWait::NotStarted: {
        const StoreRunSettings settings = StoreRunSettings::read();
        RunLogWriter::logScheduledRunNotStarted(settings.storePath(), settings.loggingEnabled(),
                                                settings.timeFormats(), kind);
        m_console.printError(RunLogWriter::scheduledRunNotStartedMessage(kind) + QLatin1Char('\n'),
                             Console::Priority::Error);
        sendNotice(RunNotice::scheduledRunNotStarted(kind));
        return;
    }
    }
    if (!ScheduledRunClaim::claim(runName(kind), minute))
        return; // a window on the same store ran this minute already
    runHoldingLock(kind);
}

ScheduleService::LockWait ScheduleService::waitForLock(RunLock& lock, RunKind kind,
                                                       const ScheduledMinute& minute) {
    for (;;) {
        if (lock.tryAcquire())
            return LockWait::Acquired;
        // The program holding the lock (a window) may be running this very minute.
        if (ScheduledRunClaim::claimed(runName(kind), minute))
            return LockWait::RunElsewhere;
        if (minuteOf(clock()) != minute)
            return LockWait::NotStarted;
        if (!StopSignals::sleepUnlessStopped(LockPoll))
            return LockWait::Stopped;
    }
}

void ScheduleService::runHoldingLock(RunKind kind) {
    // Read once the lock is held, as a command's run does. Nobody watches the
    // service's runs: a failure leaves a notice.
    StoreRunSettings settings = StoreRunSettings::read();
    settings.setFailuresUnwatched(true);
    const QList<Host> hosts = DeviceRun::selected(kind, HostRepository::load());
    if (!QFileInfo(settings.storePath()).isDir()) {
        m_console.printError(QStringLiteral("cfgvault service: the scheduled %1 run did not start: "
                                            "the store folder '%2' does not exist\n")
                                 .arg(runName(kind), settings.storePath()),
                             Console::Priority::Error);
        return;
    }
    const int atOnce =
        int(settingRuleStoring(SettingNames::HostsAtOnce).usableNumber(settings.hostsAtOnce()));
    m_console.printLine(QStringLiteral("Scheduled %1 run started: %2 host(s).")
                            .arg(runName(kind))
                            .arg(hosts.size()));
    CommandRunSink results(m_console, false, atOnce);
    RunSinks sinks(settings, results, &StopSignals::stopRequested());
    DeviceRun run(settings, sinks.events(), {}, &StopSignals::stopRequested());
    run.run(kind, hosts, atOnce);
    if (sinks.notice())
        sendNotice(*sinks.notice());
    const bool failed = results.failedHosts() > 0 || results.historyFailed();
    m_console.printLine(StopSignals::stopRequested()
                            ? QStringLiteral("Scheduled %1 run cancelled.").arg(runName(kind))
                            : QStringLiteral("Scheduled %1 run ended: %2 of %3 host(s) failed.")
                                  .arg(runName(kind))
                                  .arg(results.failedHosts())
                                  .arg(hosts.size()),
                        failed ? Console::Priority::Error : Console::Priority::Info);
}

void ScheduleService::sayWhenChanged(const ScheduleValues& backup, const ScheduleValues& reboot) {
    if (m_said && m_said->first == backup && m_said->second == reboot)
        return;
    m_said = std::pair(backup, reboot);
    m_console.printLine(
        QStringLiteral("Schedules: backup %1; reboot %2.").arg(describe(backup), describe(reboot)));
}

void ScheduleService::sendNotice(const RunNotice& notice) {
    if (!m_notices)
        return;
    if (const Result<void> sent = m_notices->send(notice); !sent) {
        m_console.printError(
            QStringLiteral("cfgvault service: the desktop notice was not shown: ") + sent.reason() +
                QLatin1Char('\n'),
            Console::Priority::Warning);
    }
}

void ScheduleService::waitForNextTick(int msecs) {
    if (StopSignals::stopRequested())
        return;
    QEventLoop loop;
    QTimer::singleShot(msecs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // A signal that came after the check above has left its byte in the pipe:
    // the loop ends at once.
    // Windows has no such pipe: there the wait runs to the tick.
    std::optional<QSocketNotifier> wake;
    if (StopSignals::wakeDescriptor() >= 0) {
        wake.emplace(StopSignals::wakeDescriptor(), QSocketNotifier::Read);
        QObject::connect(&*wake, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    }
    loop.exec();
}

void ScheduleService::sayError(const QString& message) {
    if (message == m_lastError)
        return;
    m_lastError = message;
    m_console.printError(QStringLiteral("cfgvault service: ") + message + QLatin1Char('\n'),
                         Console::Priority::Error);
}

} // namespace cfgvault
