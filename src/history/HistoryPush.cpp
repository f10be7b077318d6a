/*
 * Sends the local main branch to one remote, and only forward. The entry point opens the
 * repository inside a libgit2 session and hands it to an inner function, which connects, compares
 * the remote's branch with the local one and uploads when the remote's commit is an ancestor or
 * there is none. While connected, libgit2 calls back for credentials, for the server's key or
 * certificate and for the remote's verdict on the branch; these callbacks share one context
 * object, where they leave the reason for stopping. Failures, HistoryError included, come back as
 * a result.
 */
#include "history/HistoryPush.h"

#include "history/GitCheck.h"
#include "history/GitObjects.h"
#include "history/HistoryError.h"
#include "history/HistoryRepository.h"
#include "history/KnownHosts.h"
#include "history/LibGit2Session.h"
#include "history/PrivateRepository.h"
#include "platform/UrlCredentials.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <git2.h>

#include <optional>

namespace cfgvault {

namespace {

constexpr const char* Branch = "refs/heads/main";

using Remote = git::Owned<git_remote, git_remote_free>;

// The server's name and port of an ssh URL ("ssh://user@host:2222/path" or
// scp's "user@host:path"); an empty host for any other kind of URL.
struct SshServer {
    QString host;
    int port = 22;
};

SshServer sshServerOf(const QString& url) {
    if (url.startsWith(QLatin1String("ssh://"), Qt::CaseInsensitive) ||
        url.startsWith(QLatin1String("git+ssh://"), Qt::CaseInsensitive)) {
        const QUrl parsed(url);
        return {.host = parsed.host(), .port = parsed.port(22)};
    }
    static const QRegularExpression scpLike(
        QStringLiteral("^(?:[^@/:]+@)?(\\[[^\\]]+\\]|[^:/]+):"));
    // Without this test the pattern below would take the scheme of an https URL for a server named
    // https.
    if (url.contains(QLatin1String("://")))
        return {};
    const QRegularExpressionMatch match = scpLike.match(url);
    if (!match.hasMatch())
        return {};
    QString host = match.captured(1);
    // An IPv6 address stands in brackets: [::1] has 5 characters, so mid(1, 3) leaves ::1.
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    return {.host = host};
}

// One per push, handed to the callbacks as their payload. It refers to the caller's RemoteAccess,
// which must outlive it.
struct PushContext {
    const RemoteAccess& access;
    SshServer server;
    int credentialAttempts = 0;
    QString refusal; // why the push stopped, in our words, before libgit2's
    // Kept apart from the refusal because an upload can succeed as a transfer while the remote
    // turns the branch down.
    QString rejection;
};

int provideCredentials(git_credential** out, const char*, const char* userFromUrl,
                       unsigned int allowed, void* payload) {
    auto& context = *static_cast<PushContext*>(payload);
    // libgit2 asks again after each refusal: one try each, never a loop.
    if (++context.credentialAttempts > 1) {
        context.refusal = QStringLiteral("the remote refused the credentials");
        return GIT_EAUTH;
    }
    const QByteArray user = userFromUrl && *userFromUrl     ? QByteArray(userFromUrl)
                            : context.access.user.isEmpty() ? QByteArray("git")
                                                            : context.access.user.toUtf8();
    if (allowed & GIT_CREDENTIAL_SSH_KEY) {
        if (context.access.sshKeyFile.isEmpty())
            return git_credential_ssh_key_from_agent(out, user.constData());
        const QByteArray key = QFile::encodeName(context.access.sshKeyFile);
        return git_credential_ssh_key_new(out, user.constData(), nullptr, key.constData(), nullptr);
    }
    if (allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT) {
        if (context.access.token.isEmpty()) {
            context.refusal = QStringLiteral("the remote asks for a user and a token "
                                             "(history.user, cfgvault history token)");
            return GIT_EAUTH;
        }
        return git_credential_userpass_plaintext_new(out, user.constData(),
                                                     context.access.token.constData());
    }
    if (allowed & GIT_CREDENTIAL_USERNAME)
        return git_credential_username_new(out, user.constData());
    context.refusal =
        QStringLiteral("the remote asks for credentials of a kind cfgvault has none of");
    return GIT_EAUTH;
}

QString knownHostsFile(const RemoteAccess& access) {
    return access.knownHostsFile.isEmpty() ? QDir::homePath() + QStringLiteral("/.ssh/known_hosts")
                                           : access.knownHostsFile;
}

// An ssh server's key must be the one known_hosts holds for it, as OpenSSH
// demands; a TLS certificate must verify, as libgit2 found.
int checkServer(git_cert* certificate, int valid, const char* host, void* payload) {
    auto& context = *static_cast<PushContext*>(payload);
    // Only an ssh host key is compared with known_hosts; for any other certificate libgit2's own
    // verdict in valid decides.
    if (certificate->cert_type != GIT_CERT_HOSTKEY_LIBSSH2) {
        if (!valid)
            context.refusal = QStringLiteral("the server's certificate does not verify");
        return valid ? 0 : GIT_ECERTIFICATE;
    }
    const auto* key = reinterpret_cast<const git_cert_hostkey*>(certificate);
    const QString name =
        context.server.host.isEmpty() ? QString::fromUtf8(host) : context.server.host;
    // The comparison needs the whole key, so a certificate that carries only hashes of it is
    // refused.
    if (!(key->type & GIT_CERT_SSH_RAW)) {
        context.refusal = QStringLiteral("the key of %1 cannot be checked").arg(name);
        return GIT_ECERTIFICATE;
    }
    QFile file(knownHostsFile(context.access));
    // A file that is missing or cannot be opened is treated as an empty one.
    const QByteArray known = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    switch (checkKnownHost(known, name, context.server.port,
                           QByteArray(key->hostkey, qsizetype(key->hostkey_len)))) {
    case HostKeyVerdict::Known:
        return 0;
    case HostKeyVerdict::Unknown:
        context.refusal = QStringLiteral("%1 is not in %2: connect to it once with ssh to check "
                                         "and keep its key")
                              .arg(name, file.fileName());
        break;
    case HostKeyVerdict::Changed:
        context.refusal = QStringLiteral("the key of %1 is not the one %2 holds for it")
                              .arg(name, file.fileName());
        break;
    case HostKeyVerdict::Revoked:
        context.refusal =
            QStringLiteral("the key of %1 is revoked in %2").arg(name, file.fileName());
        break;
    }
    return GIT_ECERTIFICATE;
}

// Called for each pushed reference; a null status means that the remote accepted it. Returning 0
// even after a refusal lets the upload finish, and push() then looks at the rejection.
int noteRejection(const char* reference, const char* status, void* payload) {
    if (status) {
        static_cast<PushContext*>(payload)->rejection =
            QStringLiteral("the remote refused %1: %2")
                .arg(QString::fromUtf8(reference), QString::fromUtf8(status));
    }
    return 0;
}

git_remote_callbacks callbacksFor(PushContext& context) {
    git_remote_callbacks callbacks = GIT_REMOTE_CALLBACKS_INIT;
    callbacks.credentials = provideCredentials;
    callbacks.certificate_check = checkServer;
    callbacks.push_update_reference = noteRejection;
    // The callbacks keep a bare pointer to the context, so it has to outlive the remote: push()
    // declares it before the remote and it is therefore destroyed after it.
    callbacks.payload = &context;
    return callbacks;
}

// The remote's branch as it is now; nothing when it has none yet.
std::optional<git_oid> remoteBranch(git_remote* remote) {
    // The list belongs to the remote and is not freed here; the id is returned by value, so it
    // stays valid afterwards.
    const git_remote_head** heads = nullptr;
    size_t count = 0;
    git::check(git_remote_ls(&heads, &count, remote), "Cannot list the remote's branches");
    for (size_t i = 0; i < count; ++i) {
        if (qstrcmp(heads[i]->name, Branch) == 0)
            return heads[i]->oid;
    }
    return std::nullopt;
}

// libgit2 over mbedTLS trusts only the authorities of the system's bundle it
// was built with; SSL_CERT_FILE and SSL_CERT_DIR, which OpenSSL's programs
// honour, name others (a company's own authority, say).
void useNamedAuthorities() {
    const QByteArray file = qgetenv("SSL_CERT_FILE");
    const QByteArray folder = qgetenv("SSL_CERT_DIR");
    if (file.isEmpty() && folder.isEmpty())
        return;
    // The setting holds for the whole process and needs libgit2 initialised, hence the call after
    // the session in pushHistory. A variable left empty is passed as null, meaning not given.
    git::check(git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS,
                                file.isEmpty() ? nullptr : file.constData(),
                                folder.isEmpty() ? nullptr : folder.constData()),
               "Cannot read the certificate authorities of SSL_CERT_FILE or SSL_CERT_DIR");
}

PushResult failed(const QString& reason) {
    return {.outcome = PushResult::Outcome::Failed, .reason = reason};
}

// libgit2's reason, or ours when a callback stopped it; never a credential,
// which libgit2 may quote with the URL it was given.
QString reasonFor(const PushContext& context, const QString& remoteUrl) {
    // libgit2 keeps only the last error of the thread, so this has to be called before another
    // libgit2 call fails. A refusal noted by a callback takes precedence.
    const QString reason = context.refusal.isEmpty() ? git::lastErrorText() : context.refusal;
    return withoutSecrets(reason, remoteUrl, {context.access.token});
}

PushResult push(git_repository* repo, const QString& remoteUrl, const RemoteAccess& access) {
    git_oid local;
    if (git_reference_name_to_id(&local, repo, Branch) < 0)
        return failed(QStringLiteral("the history holds no version yet"));
    PushContext context{.access = access, .server = sshServerOf(remoteUrl)};
    git_remote* raw = nullptr;
    const QByteArray url = remoteUrl.toUtf8();
    // An anonymous remote lives in memory only; the URL, which may hold a password, is not written
    // to the repository's config.
    if (git_remote_create_anonymous(&raw, repo, url.constData()) < 0)
        return failed(reasonFor(context, remoteUrl));
    const Remote remote(raw);
    const git_remote_callbacks callbacks = callbacksFor(context);
    if (git_remote_connect(remote.get(), GIT_DIRECTION_PUSH, &callbacks, nullptr, nullptr) < 0)
        return failed(reasonFor(context, remoteUrl));
    const std::optional<git_oid> theirs = remoteBranch(remote.get());
    // The equal case has to be settled first: git_graph_descendant_of does not count a commit as
    // its own descendant, so it would end as rejected.
    if (theirs && git_oid_equal(&*theirs, &local))
        return {.outcome = PushResult::Outcome::UpToDate};
    // Their branch must lie behind ours: a commit we do not have, or one off
    // our line, would be lost by the push.
    bool behind = false;
    if (theirs) {
        git_odb* odb = nullptr;
        git::check(git_repository_odb(&odb, repo), "Cannot read the history");
        const git::Odb owned(odb);
        // With our line A, B, C, a remote at B passes both tests and the push goes on; a remote at
        // an unknown D fails the first test, and the graph is not asked about a commit it cannot
        // find. Comparing with 1 makes an error count as not behind.
        behind =
            git_odb_exists(odb, &*theirs) && git_graph_descendant_of(repo, &local, &*theirs) == 1;
        if (!behind) {
            return {.outcome = PushResult::Outcome::Rejected,
                    .reason = QStringLiteral("its branch main has moved on (it holds versions "
                                             "this history does not have): nothing was pushed")};
        }
    }
    // No leading +, so this asks for a fast-forward and not a forced update. The array is writable
    // because git_strarray holds char pointers.
    char refspec[] = "refs/heads/main:refs/heads/main";
    char* refspecs[] = {refspec};
    const git_strarray specs{.strings = refspecs, .count = 1};
    git_push_options options = GIT_PUSH_OPTIONS_INIT;
    options.callbacks = callbacks;
    if (git_remote_upload(remote.get(), &specs, &options) < 0)
        return failed(reasonFor(context, remoteUrl));
    // An upload without an error does not mean that the branch moved: noteRejection may have
    // recorded a refusal.
    if (!context.rejection.isEmpty())
        return {.outcome = PushResult::Outcome::Rejected, .reason = context.rejection};
    git_remote_disconnect(remote.get());
    return {.outcome = PushResult::Outcome::Pushed};
}

} // namespace

PushResult pushHistory(const QString& storeFolder, const QString& remoteUrl,
                       const RemoteAccess& access) {
    // Opening would create a missing repository, so a store without one is answered before that.
    if (!HistoryRepository::existsIn(storeFolder))
        return failed(QStringLiteral("the history holds no version yet"));
    try {
        const git::LibGit2Session session;
        useNamedAuthorities();
        const git::Repository repo =
            PrivateRepository::openOrCreate(HistoryRepository::folderIn(storeFolder));
        PushResult result = push(repo.get(), remoteUrl, access);
        // Covers the failed and the rejected outcome; a rejection quotes the remote and has not
        // been through reasonFor. A successful push has no reason and gets no prefix.
        if (!result.reason.isEmpty())
            result.reason = QStringLiteral("%1: %2").arg(
                urlWithoutPassword(remoteUrl),
                withoutSecrets(result.reason, remoteUrl, {access.token}));
        return result;
    } catch (const HistoryError& e) {
        // git::check throws from inside push() too, so those failures end here as a result.
        return failed(withoutSecrets(QString::fromUtf8(e.what()), remoteUrl, {access.token}));
    }
}

} // namespace cfgvault
