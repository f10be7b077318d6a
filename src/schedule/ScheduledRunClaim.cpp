/*
 * Records in the store which minute of a schedule has been taken, and looks it up again. Claiming
 * and checking both go through minuteText, because the check compares texts: a change of its
 * format would make earlier claims unrecognisable.
 */
#include "schedule/ScheduledRunClaim.h"

#include "store/StoreDatabase.h"

namespace cfgvault::ScheduledRunClaim {

QString minuteText(const ScheduledMinute& minute) {
    return minute.date.toString(Qt::ISODate) + QLatin1Char(' ') +
           QStringLiteral("%1:%2")
               .arg(minute.hour, 2, 10, QLatin1Char('0'))
               .arg(minute.minute, 2, 10, QLatin1Char('0'));
}

bool claim(const QString& schedule, const ScheduledMinute& minute) {
    StoreDatabase store;
    return store.claimScheduledMinute(schedule, minuteText(minute));
}

bool claimed(const QString& schedule, const ScheduledMinute& minute) {
    const StoreDatabase store;
    return store.claimedScheduledMinute(schedule) == minuteText(minute);
}

} // namespace cfgvault::ScheduledRunClaim
