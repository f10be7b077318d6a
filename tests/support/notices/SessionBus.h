#pragma once

#include "support/ScopedEnvironment.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace cfgvault::test {

// A private session bus for one test, with no service but those the test
// starts: the programs it starts, and this process's first use of the session
// bus, reach this one and never the desktop's. With recordNotices, a
// notification service on it (NotificationRecorder) records every notice.
class SessionBus {
public:
    SessionBus() {
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                         "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                         "busconfig.dtd\">\n<busconfig><type>session</type><listen>unix:dir=" +
                         QFile::encodeName(m_dir.path()) +
                         "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                         "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
            config.close();
        }
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(),
                        QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QDeadlineTimer patience(10000);
        while (!m_daemon.canReadLine() && !patience.hasExpired())
            m_daemon.waitForReadyRead(100);
        m_address = m_daemon.readLine().trimmed();
        m_environment.set("DBUS_SESSION_BUS_ADDRESS", m_address);
    }
    ~SessionBus() {
        stopRecorder();
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool running() const { return !m_address.isEmpty(); }
    QByteArray address() const { return m_address; }

    // The notification service, started on this bus with no notice recorded;
    // true once it owns its name.
    bool recordNotices() {
        QFile::remove(recordFile());
        m_recorder = std::make_unique<QProcess>();
        m_recorder->start(QStringLiteral(CFGVAULT_NOTIFICATION_RECORDER), {recordFile()});
        QDeadlineTimer patience(10000);
        while (!m_recorder->canReadLine() && !patience.hasExpired())
            m_recorder->waitForReadyRead(100);
        return m_recorder->readLine() == "ready\n";
    }
    void stopRecorder() {
        if (!m_recorder)
            return;
        m_recorder->closeWriteChannel(); // its end of input ends it
        if (!m_recorder->waitForFinished(5000))
            m_recorder->kill();
        m_recorder.reset();
    }

    // Every Notify call the service had, oldest first.
    QList<QJsonObject> notices() const {
        QList<QJsonObject> calls;
        QFile file(recordFile());
        if (!file.open(QIODevice::ReadOnly))
            return calls;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                calls << QJsonDocument::fromJson(line).object();
        }
        return calls;
    }

    // The user clicks the notice's action `key` ("default" for the notice itself).
    void invokeAction(qint64 id, const QString& key) {
        m_recorder->write("invoke " + QByteArray::number(id) + ' ' + key.toUtf8() + '\n');
        m_recorder->waitForBytesWritten(5000);
    }

private:
    QString recordFile() const { return m_dir.filePath(QStringLiteral("notices.jsonl")); }

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QByteArray m_address;
    ScopedEnvironment m_environment;
    std::unique_ptr<QProcess> m_recorder;
};

} // namespace cfgvault::test
