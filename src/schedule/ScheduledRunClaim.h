#pragma once

#include "schedule/ScheduleDecision.h"

#include <QString>

namespace cfgvault {

// A scheduled minute's run, claimed in the user's store. The window and the
// service may run the same schedules of one store; the program that holds the
// run lock claims the minute before it starts the run, so each scheduled run
// happens once whichever program comes first. A minute is claimed once per
// schedule, by exactly one program.
namespace ScheduledRunClaim {

// The text a minute is kept as: "2026-12-18 02:30".
QString minuteText(const ScheduledMinute& minute);

// Claims `minute` for `schedule` ("backup", "reboot"): true when no program had
// claimed it. Called holding the run lock.
bool claim(const QString& schedule, const ScheduledMinute& minute);

// Whether a program claimed `minute` for `schedule` already: a run waiting for
// the lock gives up quietly when the program holding it runs the same minute.
bool claimed(const QString& schedule, const ScheduledMinute& minute);

} // namespace ScheduledRunClaim
} // namespace cfgvault
