#pragma once

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace cfgvault::test {

// A Secret Service of its own for a test: GNOME Keyring on a private session
// bus (dbus-run-session), its login keyring created and unlocked by the test,
// in a home of its own. Processes reach it through busAddress(); the desktop's
// own keyring is never touched.
class SecretServiceSession {
public:
    // Whether the daemon is installed; CI installs it (tools/install-deps.sh).
    static bool available() {
        return !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty();
    }

    SecretServiceSession() {
        const QString home = m_dir.filePath(QStringLiteral("home"));
        const QString runtime = m_dir.filePath(QStringLiteral("run"));
        for (const QString& folder :
             {home + QStringLiteral("/.cache"), home + QStringLiteral("/.local/share"), runtime})
            QDir().mkpath(folder);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        m_addressFile = m_dir.filePath(QStringLiteral("bus-address"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // No prompt can show: the keyring is unlocked here or not at all.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_session.setProcessEnvironment(env);
        m_session.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_session.setStandardOutputFile(QProcess::nullDevice());
        m_session.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_session.start(
            QStringLiteral("dbus-run-session"),
            {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("printf pw | gnome-keyring-daemon --unlock --components=secrets "
                            ">/dev/null && printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > \"$1.new\" "
                            "&& mv \"$1.new\" \"$1\" && exec sleep 100000"),
             QStringLiteral("sh"), m_addressFile});
        EXPECT_TRUE(m_session.waitForStarted());
        // A minute only guards against a hang.
        for (int wait = 0; wait < 600 && !QFile::exists(m_addressFile); ++wait)
            QThread::msleep(100);
        QFile file(m_addressFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the session bus did not start";
        m_address = file.readAll();
    }

    ~SecretServiceSession() {
        const qint64 pid = m_session.processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGTERM);
        m_session.waitForFinished(10000);
    }

    SecretServiceSession(const SecretServiceSession&) = delete;
    SecretServiceSession& operator=(const SecretServiceSession&) = delete;

    QByteArray busAddress() const { return m_address; }

    // The keyring's items of the program, as secret-tool shows them: {"label":
    // ..., "secret": ..., "attribute.user": ...}; with `key`, only the item of
    // that key. (secret-tool writes an item's attributes to standard error,
    // the rest to standard output: one item at a time keeps them together.)
    QList<QMap<QString, QString>> items(const QString& key = QString()) const {
        QStringList attributes{QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")};
        if (!key.isEmpty())
            attributes << QStringLiteral("user") << key;
        const QString shown =
            secretTool(QStringList{QStringLiteral("search"), QStringLiteral("--all"),
                                   QStringLiteral("--unlock")} +
                       attributes);
        QList<QMap<QString, QString>> found;
        for (const QString& line : shown.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('['))) {
                found.append(QMap<QString, QString>());
                continue;
            }
            const qsizetype equals = line.indexOf(QStringLiteral(" = "));
            if (equals > 0 && !found.isEmpty())
                found.last().insert(line.left(equals), line.mid(equals + 3));
        }
        return found;
    }

private:
    QString secretTool(const QStringList& arguments) const {
        QProcess tool;
        QProcessEnvironment env = m_session.processEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(m_address));
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("secret-tool"), arguments);
        EXPECT_TRUE(tool.waitForFinished(60000));
        return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    }

    QTemporaryDir m_dir;
    QString m_addressFile;
    QProcess m_session;
    QByteArray m_address;
};

} // namespace cfgvault::test
