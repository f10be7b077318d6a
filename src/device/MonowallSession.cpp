#include "device/MonowallSession.h"

#include "device/DeviceKinds.h"

#include <algorithm>

namespace cfgvault {

namespace {

// The Alias as a shell takes it: bare when it is plainly safe, else quoted.
QString shellWord(const QString& alias) {
    static const QString plain =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+@%,");
    const bool bare = !alias.isEmpty() && std::all_of(alias.cbegin(), alias.cend(),
                                                      [](QChar c) { return plain.contains(c); });
    if (bare)
        return alias;
    QString quoted = alias;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

MonowallSession::MonowallSession(const DeviceSessionSetup& setup)
    : m_alias(setup.alias),
      m_request(setup.action == DeviceAction::Backup ? DeviceForm::backup() : DeviceForm::reboot(),
                setup.target.host, setup.target.user, setup.target.password,
                setup.target.https ? QStringLiteral("1") : QString(), setup.timeouts, setup.proxy) {
    m_request.setPin(setup.target.pin);
}

void MonowallSession::setCancelFlag(const std::atomic<bool>* cancelled) {
    m_request.setCancelFlag(cancelled);
}

void MonowallSession::setAnswerFolder(const QString& folder) {
    m_request.setAnswerFolder(folder);
}

DeviceAnswer MonowallSession::send() {
    DeviceAnswer answer = m_request.send();
    if (answer.ok) {
        const QString reason = successorReason(answer.body, m_alias);
        if (!reason.isEmpty()) {
            answer.ok = false;
            answer.failure = reason;
        }
    }
    return answer;
}

QString MonowallSession::successorReason(const QByteArray& body, const QString& alias) {
    QStringList names;
    QStringList words;
    for (const DeviceKind& kind : DeviceKinds::all()) {
        const DeviceKind::Login login =
            kind.loginPage ? kind.loginPage(body) : DeviceKind::Login::No;
        if (login == DeviceKind::Login::Yes) {
            names = {kind.name};
            words = {kind.optionWord()};
            break;
        }
        if (login == DeviceKind::Login::Perhaps) {
            names << kind.name;
            words << kind.optionWord();
        }
    }
    if (names.isEmpty())
        return {};
    // A login form several kinds share: the first is suggested, the others named.
    QString option = words.takeFirst();
    if (!words.isEmpty())
        option += QStringLiteral(" (or ") + words.join(QStringLiteral(" or ")) + QLatin1Char(')');
    return QStringLiteral("The device answered with the login page of %1, not as m0n0wall does: "
                          "set the host's Device to %1 in the host editor, or run "
                          "\"cfgvault host edit %2 --kind %3\".")
        .arg(DeviceKinds::sentenceList(names), shellWord(alias), option);
}

} // namespace cfgvault
