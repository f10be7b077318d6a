/*
 * Implements two commands in one class: sending the history to its remote, and keeping the token
 * an https remote needs. The action given at construction picks the name, the help, the options
 * and the branch run takes. A push reads the remote from the settings and turns the outcome into a
 * message and an exit status. Keeping a token reads it from standard input or a hidden prompt,
 * checks it, saves it and wipes the copies held in its own variables along the way.
 */
#include "cli/HistoryRemoteCommand.h"

#include "cli/CommandError.h"
#include "cli/Console.h"
#include "history/HistoryPush.h"
#include "model/HistoryToken.h"
#include "model/Settings.h"
#include "model/SettingsRepository.h"
#include "platform/SecretWiping.h"
#include "platform/UrlCredentials.h"
#include "runs/HistoryPusher.h"

#include <QCommandLineParser>

namespace cfgvault {

namespace {

const QString TokenStdinOption = QStringLiteral("token-stdin");
// What the store's transform keeps whole.
constexpr qsizetype LongestToken = 255;

} // namespace

QString HistoryRemoteCommand::name() const {
    return m_action == Action::Push ? QStringLiteral("history push")
                                    : QStringLiteral("history token");
}

QString HistoryRemoteCommand::summary() const {
    return m_action == Action::Push
               ? QStringLiteral("Push the history to the remote of the history.remote setting.")
               : QStringLiteral("Keep the token of an https history remote.");
}

QString HistoryRemoteCommand::description() const {
    if (m_action == Action::Push) {
        return QStringLiteral(
            "Pushes the history's branch (main) to the remote that history.remote names:\n"
            "an ssh URL (ssh://user@host/path or user@host:path; through the ssh agent,\n"
            "or the key file of history.ssh-key; the server must be in ~/.ssh/known_hosts),\n"
            "an https URL (the user of history.user and the token of \"cfgvault\n"
            "history token\"), git:// or a local path. Every backup run pushes by itself;\n"
            "this is for the first push and after a failed one.\n"
            "\n"
            "A remote whose branch has moved on (it holds versions this history does not\n"
            "have) is never overwritten: nothing is pushed, and the exit status is 1, as\n"
            "for a remote that cannot be reached. Exit status 0: pushed, or up to date.");
    }
    return QStringLiteral(
        "Reads the token of an https history remote from the terminal without echo, or\n"
        "with --token-stdin from the first line of standard input, and keeps it where\n"
        "the hosts' credentials are kept (the secrets setting): in the desktop's keyring,\n"
        "as the item \"cfgvault: history remote (URL)\", or in the store in the same form\n"
        "as the hosts' passwords. An empty token removes it. The token never appears in\n"
        "a log line, a message or \"cfgvault settings\".");
}

QList<QCommandLineOption> HistoryRemoteCommand::options() const {
    // Push takes nothing from the command line; run does not even hand it the parser.
    if (m_action == Action::Push)
        return {};
    return {QCommandLineOption(TokenStdinOption,
                               QStringLiteral("Read the token from standard input."))};
}

int HistoryRemoteCommand::run(const QCommandLineParser& parser, Console& console) const {
    return m_action == Action::Push ? push(console) : keepToken(parser, console);
}

int HistoryRemoteCommand::push(Console& console) const {
    // Checked before the push, so that a missing setting gets a hint on how to set it instead of
    // the report of a failed push.
    const QString remote = HistoryPusher::storedRemote();
    if (remote.isEmpty())
        throw CommandError(QStringLiteral("no remote is set: cfgvault set history.remote URL"));
    const PushResult pushed = HistoryPusher::pushStored(SettingsRepository::storeFolder(), remote);
    // There is no default branch, so a compiler that checks enum switches can point here when
    // Outcome gains a value.
    switch (pushed.outcome) {
    case PushResult::Outcome::Pushed:
        // A remote URL can carry a password, so the messages show it only through
        // urlWithoutPassword.
        console.printLine(QStringLiteral("pushed to %1").arg(urlWithoutPassword(remote)));
        return ExitDone;
    case PushResult::Outcome::UpToDate:
        console.printLine(QStringLiteral("%1 is up to date").arg(urlWithoutPassword(remote)));
        return ExitDone;
    // Both leave the switch for the shared error below; only the reason text tells them apart.
    case PushResult::Outcome::Rejected:
    case PushResult::Outcome::Failed:
        break;
    }
    console.printError(QStringLiteral("cfgvault: history not pushed: ") + pushed.reason +
                           QLatin1Char('\n'),
                       Console::Priority::Error);
    return ExitHostFailed;
}

int HistoryRemoteCommand::keepToken(const QCommandLineParser& parser, Console& console) const {
    // No value and an empty value differ: without a value the command ends with an error, while an
    // empty line goes on to save as the empty token, which is how a token is removed.
    std::optional<QString> token;
    // The option is looked at first, so it also decides on a terminal. Without it, piped input is
    // refused, not taken for a token unasked.
    if (parser.isSet(TokenStdinOption))
        token = console.readLine();
    else if (console.inputIsTerminal())
        token = console.askHidden(QStringLiteral("Token: "));
    else
        throw CommandError(QStringLiteral("give the token on standard input with --token-stdin"));
    if (!token)
        throw CommandError(QStringLiteral("no token was given"));
    // The size counts UTF-16 units, not bytes: 255 pass and 256 are refused, because a longer
    // token would not be kept whole.
    if (token->size() > LongestToken)
        throw CommandError(
            QStringLiteral("the token is longer than %1 characters").arg(LongestToken));
    QByteArray bytes = token->toUtf8();
    // The text is no longer needed once its UTF-8 bytes exist; save works from those.
    wipeSecret(*token);
    const Result<void> kept = HistoryToken::save(bytes);
    // Wiped before the result is looked at, since the throw below would otherwise leave with the
    // bytes still in memory.
    wipeSecret(bytes);
    if (!kept)
        throw CommandError(kept.reason());
    return ExitDone;
}

} // namespace cfgvault
