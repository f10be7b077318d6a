#include "device/MonowallSession.h"

#include "device/DeviceKinds.h"
#include "device/RestorePage.h"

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

DeviceForm formOf(const DeviceSessionSetup& setup) {
    switch (setup.action) {
    case DeviceAction::Backup:
        return DeviceForm::backup();
    case DeviceAction::Reboot:
        return DeviceForm::reboot();
    case DeviceAction::Restore:
        return DeviceForm::restore(setup.configuration);
    }
    return DeviceForm::backup();
}

} // namespace

MonowallSession::MonowallSession(const DeviceSessionSetup& setup)
    : m_alias(setup.alias), m_action(setup.action),
      m_request(formOf(setup), setup.target.host, setup.target.user, setup.target.password,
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
        } else if (m_action == DeviceAction::Restore) {
            checkRestored(answer);
        }
    }
    return answer;
}

// The backup page answers a restore with its note, "The configuration has been
// restored. The firewall is now rebooting.", or with its input errors ("The
// configuration could not be restored.", with the XML error when there is one):
// the same file meets the same refusal at every attempt.
void MonowallSession::checkRestored(DeviceAnswer& answer) {
    if (answer.body.contains("The configuration has been restored."))
        return;
    answer.ok = false;
    if (const std::optional<QString> error = RestorePage::inputError(answer.body)) {
        answer.failure = QStringLiteral("The device refused the configuration: %1").arg(*error);
        answer.lasting = true;
    } else {
        answer.failure = QStringLiteral("The device did not confirm the restore.");
    }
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
