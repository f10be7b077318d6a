/*
 * Keeps one table that ties the name a setting has outside the window to the values it stands for
 * in the store, and translates between the two. Reading goes from a loaded Settings through a
 * rule's `shown` to text; setting goes from typed text through storedValues(), which checks it
 * against the rule's form and returns name and text pairs, or nothing. Nothing here writes to the
 * store or carries out a rule's effect: that is left to the caller. The table is built at the
 * first call of settingRules() and shared from then on, and SettingsRepository takes its defaults
 * from it.
 */
#include "model/SettingRules.h"

#include "model/HostSecrets.h"
#include "model/ProxySetting.h"
#include "platform/DateTimeFormats.h"
#include "platform/DateTimePatternCheck.h"
#include "platform/UrlCredentials.h"
#include "store/WholeNumber.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace cfgvault {

namespace {

using TextOf = std::function<QString(const Settings&)>;
using ScheduleOf = ScheduleSettings Settings::*;

// The words a user types and sees; the store holds "1" and "0" in their place.
const QString On = QStringLiteral("on");
const QString Off = QStringLiteral("off");
const QString Ticked = QStringLiteral("1");
const QString Unticked = QStringLiteral("0");
// The typed form of the day menu's first entry. The store holds the menu text below instead, so
// the two must not be swapped.
const QString EveryDayValue = QStringLiteral("every-day");
// The texts of a schedule's day menu, as the window offers them.
const QString EveryDayMenu = QStringLiteral("Every day");
const QString SelectedDaysMenu = QStringLiteral("Only selected days");
// Monday to Sunday, as SettingNames::Days names the weekday boxes.
const std::array<QString, 7> DayValues = {
    QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"), QStringLiteral("thu"),
    QStringLiteral("fri"), QStringLiteral("sat"), QStringLiteral("sun")};

// Only the exact texts "1" and "0" are translated. Anything else, "01" or "yes" for instance,
// comes back unchanged, so a listing reveals an odd stored value instead of hiding it behind
// "off".
QString onOffShown(const QString& stored) {
    if (stored == Ticked)
        return On;
    if (stored == Unticked)
        return Off;
    return stored;
}

// The weekdays whose box the window ticks when it loads the schedule.
QString daysShown(const ScheduleSettings& schedule) {
    // Any other menu text, even an unknown one, falls through to the weekday boxes.
    if (schedule.dayMode == EveryDayMenu)
        return EveryDayValue;
    QStringList ticked;
    for (size_t d = 0; d < DayValues.size(); ++d) {
        // The comparison is with an optional: a box whose text is no number compares unequal to 1
        // and counts as not ticked.
        if (parseWholeNumber(schedule.days[d]) == 1)
            ticked << DayValues[d];
    }
    // The names come out in week order, whatever order they were typed in: "fri,mon" is listed as
    // "mon,fri". With no box ticked the text is empty.
    return ticked.join(QLatin1Char(','));
}

// The `stored` list for settings that stand for a single value; SettingRule::defaultText() reads
// its first entry.
QList<StoredSetting> one(const QString& storedName, const QString& defaultText) {
    return {{storedName, defaultText}};
}

// A schedule's day menu and its weekday boxes: every day, none ticked.
QList<StoredSetting> dayValues(const QString& prefix) {
    // For the prefix "D" this gives eight entries, "DSchedMenu" and then "DMonday" to "DSunday".
    // They have to cover what daysValues() writes, since settingDefault() finds a default only for
    // names listed in a rule.
    QList<StoredSetting> values{{prefix + SettingNames::DayMode, EveryDayMenu}};
    for (const QString& day : SettingNames::Days)
        values.append({prefix + day, Unticked});
    return values;
}

// The default is midnight, "00" and "00", in the two-digit form that timeValues() stores.
QList<StoredSetting> hourAndMinute(const QString& prefix) {
    return {{prefix + SettingNames::Hours, QStringLiteral("00")},
            {prefix + SettingNames::Minutes, QStringLiteral("00")}};
}

SettingRule folderRule(const QString& name, const QString& storedName, TextOf text) {
    // Designated initialisers must follow the order in which SettingRule declares its members.
    // Members left out keep the default given there, so this rule has no number range beyond the
    // initial one.
    return {.name = name,
            .form = SettingForm::Folder,
            .storedName = storedName,
            .stored = one(storedName, QString()),
            .effect = SettingEffect::StoreWhenChanged,
            .shown = text};
}

SettingRule onOffRule(const QString& name, const QString& storedName, const QString& defaultText,
                      TextOf text, SettingEffect effect = SettingEffect::None) {
    // The inner lambda holds its own copy of `text`, because the rule outlives this call and its
    // parameters.
    return {.name = name,
            .form = SettingForm::OnOff,
            .storedName = storedName,
            .stored = one(storedName, defaultText),
            .effect = effect,
            .shown = [text](const Settings& s) { return onOffShown(text(s)); }};
}

// `schedule` is a pointer to a member of Settings, so the same code serves backup and reboot:
// `s.*schedule` picks the one the rule was made for. `storedName` is only a prefix here, to which
// daysValues() adds the names.
SettingRule daysRule(const QString& name, const QString& prefix, ScheduleOf schedule) {
    return {.name = name,
            .form = SettingForm::Days,
            .storedName = prefix,
            .stored = dayValues(prefix),
            .shown = [schedule](const Settings& s) { return daysShown(s.*schedule); }};
}

SettingRule timeRule(const QString& name, const QString& prefix, ScheduleOf schedule) {
    // Hour and minute are joined as stored, without a check or padding: a stored "7" and "5" show
    // as "7:5", a form that timeValues() would not take back.
    return {.name = name,
            .form = SettingForm::Time,
            .storedName = prefix,
            .stored = hourAndMinute(prefix),
            .shown = [schedule](const Settings& s) {
                return (s.*schedule).hours + QLatin1Char(':') + (s.*schedule).minutes;
            }};
}

// Command and Text go through the same check in commandValues(); the form only changes the wording
// that allowedValues() gives.
SettingRule commandRule(const QString& name, const QString& storedName, TextOf text,
                        SettingForm form = SettingForm::Command) {
    return {.name = name,
            .form = form,
            .storedName = storedName,
            .stored = one(storedName, QString()),
            .shown = text};
}

// A URL whose password is kept as the token of the remote it names.
SettingRule remoteRule(const QString& name, const QString& storedName, TextOf text) {
    // Built as a plain line of text first; the effect is what tells the caller that a password in
    // the URL needs separate handling.
    SettingRule rule = commandRule(name, storedName, std::move(text), SettingForm::Text);
    rule.effect = SettingEffect::RemoteToken;
    return rule;
}

// The first start stores the desktop's patterns (SettingsRepository::storeFolder);
// a store that has none reads as the C locale's.
SettingRule patternRule(const QString& name, SettingForm form, const QString& storedName,
                        const QString& defaultText, TextOf text) {
    return {.name = name,
            .form = form,
            .storedName = storedName,
            .stored = one(storedName, defaultText),
            .shown = text};
}

struct NumberRange {
    qint64 minimum = 0;
    std::optional<qint64> maximum;
};

// `offered` is what the page lists and "set" takes; `usable` what a run acts on.
SettingRule numberRule(const QString& name, const QString& storedName, const QString& defaultText,
                       NumberRange offered, NumberRange usable, TextOf text) {
    // The two ranges serve different functions: numberValues() checks typed text against `minimum`
    // and `maximum`, while usableNumber() judges stored text by the usable pair. A value can
    // therefore be accepted and stored and still count as the default in a run.
    return {.name = name,
            .form = SettingForm::Number,
            .storedName = storedName,
            .stored = one(storedName, defaultText),
            .minimum = offered.minimum,
            .maximum = offered.maximum,
            .usableMinimum = usable.minimum,
            .usableMaximum = usable.maximum,
            .shown = text};
}

// A schedule's values are shared out among three rules: the on/off rule has "DScheduling", the
// days rule the menu and the boxes, the time rule the hour and the minute. No stored name may
// appear in two rules, because settingRuleStoring() returns the first match.
QList<SettingRule> makeRules() {
    using namespace SettingNames;
    const QString backupScheduling = BackupPrefix + Scheduling;
    const QString rebootScheduling = RebootPrefix + Scheduling;
    // The page's retry lists offer 2 to 15; a run takes any limit as typed.
    const NumberRange retries{2, 15};
    const NumberRange hostsAtOnce{1, 32};
    // Day files older than some 270 years are none a run could find.
    const NumberRange keepDays{0, std::nullopt};
    // A typed 200000 passes the open range above and is stored, but lies over this limit, so
    // usableNumber() gives the default 0, which keeps all day files.
    const NumberRange keepDaysUsable{0, 100000};
    const NumberRange deadline{MinAttemptDeadlineSeconds, MaxAttemptDeadlineSeconds};
    // Shorter deadlines stored before the page's range still hold.
    const NumberRange deadlineUsable{1, MaxAttemptDeadlineSeconds};
    // The order of the entries is the order in which the settings are listed. `shown` must not
    // give away a password, which is why "history.remote" and "proxy" pass through a function of
    // their own instead of returning the stored text.
    return {
        folderRule(QStringLiteral("store-folder"), StorePath,
                   [](const Settings& s) { return s.storePath; }),
        onOffRule(QStringLiteral("logging"), Logging, Unticked,
                  [](const Settings& s) { return s.logging; }),
        onOffRule(
            QStringLiteral("start-with-session"), StartWithSession, Unticked,
            [](const Settings& s) { return s.startWithSession; }, SettingEffect::Autostart),
        onOffRule(QStringLiteral("start-minimized"), StartMinimized, Unticked,
                  [](const Settings& s) { return s.startMinimized; }),
        onOffRule(QStringLiteral("backup.schedule"), backupScheduling, Unticked,
                  [](const Settings& s) { return s.backup.scheduling; }),
        onOffRule(QStringLiteral("reboot.schedule"), rebootScheduling, Unticked,
                  [](const Settings& s) { return s.reboot.scheduling; }),
        daysRule(QStringLiteral("backup.days"), BackupPrefix, &Settings::backup),
        daysRule(QStringLiteral("reboot.days"), RebootPrefix, &Settings::reboot),
        timeRule(QStringLiteral("backup.time"), BackupPrefix, &Settings::backup),
        timeRule(QStringLiteral("reboot.time"), RebootPrefix, &Settings::reboot),
        numberRule(QStringLiteral("backup.retries"), BackupRetries, QStringLiteral("2"), retries,
                   retries, [](const Settings& s) { return s.backupRetries; }),
        numberRule(QStringLiteral("reboot.retries"), RebootRetries, QStringLiteral("2"), retries,
                   retries, [](const Settings& s) { return s.rebootRetries; }),
        numberRule(QStringLiteral("hosts-at-once"), HostsAtOnce, QStringLiteral("1"), hostsAtOnce,
                   hostsAtOnce, [](const Settings& s) { return s.hostsAtOnce; }),
        onOffRule(QStringLiteral("history"), History, Ticked,
                  [](const Settings& s) { return s.history; }),
        remoteRule(QStringLiteral("history.remote"), HistoryRemote,
                   [](const Settings& s) { return urlWithoutPassword(s.historyRemote); }),
        commandRule(
            QStringLiteral("history.ssh-key"), HistorySshKey,
            [](const Settings& s) { return s.historySshKey; }, SettingForm::Text),
        commandRule(
            QStringLiteral("history.user"), HistoryRemoteUser,
            [](const Settings& s) { return s.historyRemoteUser; }, SettingForm::Text),
        numberRule(QStringLiteral("keep-days"), KeepDays, QStringLiteral("0"), keepDays,
                   keepDaysUsable, [](const Settings& s) { return s.keepDays; }),
        numberRule(QStringLiteral("attempt-deadline"), AttemptDeadline, QStringLiteral("300"),
                   deadline, deadlineUsable, [](const Settings& s) { return s.attemptDeadline; }),
        {.name = QStringLiteral("proxy"),
         .form = SettingForm::Proxy,
         .storedName = Proxy,
         .stored = one(Proxy, QStringLiteral("system")),
         .effect = SettingEffect::ProxyPassword,
         .shown = [](const Settings& s) { return ProxySetting::shown(s.proxy); }},
        commandRule(QStringLiteral("hooks.failure"), HookFailure,
                    [](const Settings& s) { return s.hookFailure; }),
        commandRule(QStringLiteral("hooks.change"), HookChange,
                    [](const Settings& s) { return s.hookChange; }),
        commandRule(QStringLiteral("hooks.run"), HookRun,
                    [](const Settings& s) { return s.hookRun; }),
        onOffRule(QStringLiteral("notify.changes"), NotifyChanges, Unticked,
                  [](const Settings& s) { return s.notifyChanges; }),
        patternRule(QStringLiteral("date-format"), SettingForm::DatePattern, DateFormat,
                    DateTimeFormats::fallback().date,
                    [](const Settings& s) { return s.dateFormat; }),
        patternRule(QStringLiteral("time-format"), SettingForm::TimePattern, TimeFormat,
                    DateTimeFormats::fallback().time,
                    [](const Settings& s) { return s.timeFormat; }),
        {.name = QStringLiteral("secrets"),
         .form = SettingForm::Secrets,
         .storedName = Secrets,
         .stored = one(Secrets, QString()),
         .effect = SettingEffect::MoveSecrets,
         .shown = [](const Settings& s) { return HostSecrets::placeShown(s.secrets); }},
    };
}

std::optional<StoredSettings> folderValues(const SettingRule& rule, const QString& value) {
    const QFileInfo folder(value);
    // An empty value is refused, so a store folder can be replaced but not cleared this way.
    if (value.isEmpty() || !folder.isDir())
        return std::nullopt;
    // The path the window's folder chooser stores.
    return StoredSettings{{rule.storedName, QDir::cleanPath(folder.absoluteFilePath())}};
}

std::optional<StoredSettings> onOffValues(const SettingRule& rule, const QString& value) {
    // The words must match exactly: "On", "1" or "true" are refused.
    if (value != On && value != Off)
        return std::nullopt;
    return StoredSettings{{rule.storedName, value == On ? Ticked : Unticked}};
}

// "every-day" sets only the day menu: the weekday boxes keep their ticks, as they
// do in the window. A list of days selects "Only selected days" and ticks just those.
std::optional<StoredSettings> daysValues(const SettingRule& rule, const QString& value) {
    // For the prefix "D" this is "DSchedMenu".
    const QString menu = rule.storedName + SettingNames::DayMode;
    if (value == EveryDayValue)
        return StoredSettings{{menu, EveryDayMenu}};
    // Ticks are collected first and written afterwards, so a day named twice does no harm and one
    // unknown name refuses the whole list with nothing half set.
    std::array<bool, 7> ticked{};
    // Empty parts are kept by split(), so "", "mon,,wed" and "mon," each hold a part that is no
    // weekday and are refused. A blank after the comma fails the same way.
    for (const QString& day : value.split(QLatin1Char(','))) {
        const auto found = std::find(DayValues.begin(), DayValues.end(), day);
        if (found == DayValues.end())
            return std::nullopt;
        // The distance from the start is the day's index, 2 for "wed", which DayValues and
        // SettingNames::Days share.
        ticked[size_t(found - DayValues.begin())] = true;
    }
    // All seven boxes are written, the unticked ones too; otherwise ticks from an earlier choice
    // would remain. "mon,wed" gives eight values: the menu, "1" for Monday and Wednesday and "0"
    // for the other five days.
    StoredSettings values{{menu, SelectedDaysMenu}};
    for (size_t d = 0; d < ticked.size(); ++d)
        values.append({rule.storedName + SettingNames::Days[d], ticked[d] ? Ticked : Unticked});
    return values;
}

// Two digits each, as the window's hour and minute lists offer them.
std::optional<StoredSettings> timeValues(const SettingRule& rule, const QString& value) {
    // "07:05" yields the hour "07" and the minute "05"; "7:05" and "24:00" do not match. The
    // expression is static so that it is compiled once.
    static const QRegularExpression time(QStringLiteral("^([01][0-9]|2[0-3]):([0-5][0-9])$"));
    const QRegularExpressionMatch match = time.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    return StoredSettings{{rule.storedName + SettingNames::Hours, match.captured(1)},
                          {rule.storedName + SettingNames::Minutes, match.captured(2)}};
}

std::optional<StoredSettings> proxyValues(const SettingRule& rule, const QString& value) {
    // Parsing serves only as the check; the text goes on as typed. A password in the URL is thus
    // still in the returned value, and the caller has to act on the rule's ProxyPassword effect
    // before writing it.
    if (!ProxySetting::parse(value))
        return std::nullopt;
    return StoredSettings{{rule.storedName, value}};
}

// One line: the page's field holds no more, and a line break would end the
// command early in the settings file.
std::optional<StoredSettings> commandValues(const SettingRule& rule, const QString& value) {
    // An empty value passes, which is how a command or a line of text is cleared.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return std::nullopt;
    return StoredSettings{{rule.storedName, value}};
}

// Shared by patternValues() and refusalReason(), so the reason given stems from the same check
// that refused the value. Any form other than DatePattern is checked as a time pattern, so call it
// for the two pattern forms only.
Result<void> checkedPattern(const SettingRule& rule, const QString& value) {
    return rule.form == SettingForm::DatePattern ? checkDatePattern(value)
                                                 : checkTimePattern(value);
}

std::optional<StoredSettings> patternValues(const SettingRule& rule, const QString& value) {
    if (!checkedPattern(rule, value))
        return std::nullopt;
    return StoredSettings{{rule.storedName, value}};
}

std::optional<StoredSettings> secretsValues(const SettingRule& rule, const QString& value) {
    // The empty default cannot be set through here: once one of the two words is stored, a typed
    // value can only switch to the other.
    if (value != HostSecrets::KeyringWord && value != HostSecrets::StoreWord)
        return std::nullopt;
    return StoredSettings{{rule.storedName, value}};
}

std::optional<StoredSettings> numberValues(const SettingRule& rule, const QString& value) {
    // Digits only: no blanks or signs, which the store's reading would let pass.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(value).hasMatch())
        return std::nullopt;
    // Digits alone do not ensure a number: a text that parseWholeNumber() cannot turn into one is
    // refused along with those out of range.
    const std::optional<qint64> number = parseWholeNumber(value);
    if (!number || *number < rule.minimum || (rule.maximum && *number > *rule.maximum))
        return std::nullopt;
    // Written back from the number, not the text, so leading zeros go: "007" is stored as "7".
    return StoredSettings{{rule.storedName, QString::number(*number)}};
}

} // namespace

// Stored text may be missing, edited or from an older range, so this never refuses: what it cannot
// use becomes the rule's default, and 0 if that default is no number either.
qint64 SettingRule::usableNumber(const QString& text) const {
    const std::optional<qint64> number = parseWholeNumber(text);
    if (number && *number >= usableMinimum && (!usableMaximum || *number <= *usableMaximum))
        return *number;
    return parseWholeNumber(defaultText()).value_or(0);
}

QStringList SettingRule::offeredNumbers() const {
    QStringList items;
    // Without a maximum the loop does not run and the list stays empty, as for "keep-days". The
    // list holds each number of the range, so it suits short ones: "backup.retries" gives 14
    // items, "attempt-deadline" would give 86391.
    for (qint64 n = minimum; maximum && n <= *maximum; ++n)
        items << QString::number(n);
    return items;
}

const QList<SettingRule>& settingRules() {
    // A function-local static is initialised once, even when several threads call at the same
    // time. The list is const and lasts until the program ends, so the pointers and references
    // handed out below stay valid.
    static const QList<SettingRule> rules = makeRules();
    return rules;
}

// The comparison is exact, including case. A name typed by a user may well be unknown, hence
// nullptr here where settingRuleStoring() throws.
const SettingRule* findSettingRule(const QString& name) {
    for (const SettingRule& rule : settingRules()) {
        if (rule.name == name)
            return &rule;
    }
    return nullptr;
}

const SettingRule& settingRuleStoring(const QString& storedName) {
    for (const SettingRule& rule : settingRules()) {
        // The search goes through `stored` and not `storedName`, which is only the prefix "D" for
        // both "backup.days" and "backup.time". "DHours" is found in the latter.
        for (const StoredSetting& value : rule.stored) {
            if (value.name == storedName)
                return rule;
        }
    }
    // HistoryToken and its companions in SettingNames have no rule and end up here; read them with
    // a default of their own.
    throw std::logic_error("no setting stores " + storedName.toStdString());
}

QString settingDefault(const QString& storedName) {
    // The rule may stand for several values, so the matching one is looked up again inside it.
    for (const StoredSetting& value : settingRuleStoring(storedName).stored) {
        if (value.name == storedName)
            return value.defaultText;
    }
    // Not reached: the rule was chosen because it holds this name, and an unknown name has already
    // thrown.
    return {};
}

QString allowedValues(const SettingRule& rule) {
    // There is no default case, which lets a compiler that checks enum switches point at a form
    // left out. A new SettingForm needs a case here and in storedValues().
    switch (rule.form) {
    case SettingForm::Folder:
        return QStringLiteral("an existing folder");
    case SettingForm::OnOff:
        return QStringLiteral("on or off");
    case SettingForm::Days:
        return QStringLiteral("every-day or days from mon to sun apart by commas (mon,wed,fri)");
    case SettingForm::Time:
        return QStringLiteral("HH:MM, hours 00 to 23 and minutes 00 to 59");
    case SettingForm::Number:
        // The limits come from the rule, so the text agrees with what numberValues() accepts: "a
        // whole number from 2 to 15" for the retries.
        if (rule.maximum)
            return QStringLiteral("a whole number from %1 to %2")
                .arg(rule.minimum)
                .arg(*rule.maximum);
        return QStringLiteral("a whole number, %1 or more").arg(rule.minimum);
    case SettingForm::Proxy:
        return QStringLiteral("system (the proxy variables of the environment), none (no proxy) "
                              "or a proxy's URL, %1://[user[:password]@]host[:port]")
            .arg(ProxySetting::schemes().join(QLatin1Char('|')));
    case SettingForm::Command:
        return QStringLiteral("a command line for /bin/sh, or \"\" for none");
    case SettingForm::DatePattern:
        return QStringLiteral("a Qt date pattern with a day, month or year and without \"|\", "
                              "yyyy-MM-dd for instance");
    case SettingForm::TimePattern:
        return QStringLiteral("a Qt time pattern with an hour, minute or second and without "
                              "\"|\", HH:mm:ss for instance");
    case SettingForm::Secrets:
        return QStringLiteral("keyring (the desktop's keyring) or store (the store, obfuscated "
                              "only)");
    case SettingForm::Text:
        return QStringLiteral("one line, or \"\" for none");
    }
    return {};
}

QString refusalReason(const SettingRule& rule, const QString& value) {
    // An empty answer does not mean that the value is accepted: other forms have no reason beyond
    // allowedValues(). Ask storedValues() whether a value is taken.
    if (rule.form != SettingForm::DatePattern && rule.form != SettingForm::TimePattern)
        return {};
    const Result<void> checked = checkedPattern(rule, value);
    return checked ? QString() : checked.reason();
}

// Each accepted value gives at least one pair, so an empty optional is the only sign of refusal.
// Pass the whole result to SettingsRepository::write() in one call, which stores the pairs
// together, and look at the rule's effect first, as it is not applied here.
std::optional<StoredSettings> storedValues(const SettingRule& rule, const QString& value) {
    switch (rule.form) {
    case SettingForm::Folder:
        return folderValues(rule, value);
    case SettingForm::OnOff:
        return onOffValues(rule, value);
    case SettingForm::Days:
        return daysValues(rule, value);
    case SettingForm::Time:
        return timeValues(rule, value);
    case SettingForm::Number:
        return numberValues(rule, value);
    case SettingForm::Proxy:
        return proxyValues(rule, value);
    case SettingForm::Command:
    case SettingForm::Text:
        return commandValues(rule, value);
    case SettingForm::DatePattern:
    case SettingForm::TimePattern:
        return patternValues(rule, value);
    case SettingForm::Secrets:
        return secretsValues(rule, value);
    }
    return std::nullopt;
}

} // namespace cfgvault
