#include "device/MonowallSession.h"

#include "device/SuccessorPage.h"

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

MonowallSession::MonowallSession(const DeviceForm& form, const QString& alias,
                                 const DeviceTarget& target, DeviceTimeouts timeouts)
    : m_alias(alias), m_request(form, target.host, target.user, target.password,
                                target.https ? QStringLiteral("1") : QString(), timeouts) {
    m_request.setPin(target.pin);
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
    QString kind;
    QString option;
    switch (SuccessorPage::loginOf(body)) {
    case SuccessorPage::Login::None:
        return {};
    case SuccessorPage::Login::PfSense:
        kind = QStringLiteral("pfSense");
        option = QStringLiteral("pfsense");
        break;
    case SuccessorPage::Login::OpnSense:
        kind = QStringLiteral("OPNsense");
        option = QStringLiteral("opnsense");
        break;
    case SuccessorPage::Login::Either:
        kind = QStringLiteral("pfSense or OPNsense");
        option = QStringLiteral("pfsense (or opnsense)");
        break;
    }
    return QStringLiteral("The device answered with the login page of %1, not as m0n0wall does: "
                          "set the host's Device to %1 in the host editor, or run "
                          "\"cfgvault host edit %2 --kind %3\".")
        .arg(kind, shellWord(alias), option);
}

} // namespace cfgvault
