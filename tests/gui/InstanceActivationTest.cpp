// The local socket by which a second start reaches the running window.
#include "gui/InstanceActivation.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace cfgvault;

namespace {

// A second start asks from its own thread here: the listener needs this
// thread's event loop to answer.
QFuture<bool> requestFromAnotherStart(const QString& folder, const QString& page = QString()) {
    // Both strings are captured by value, so the worker thread reads its own copies whatever
    // becomes of the caller's.
    return QtConcurrent::run(
        [folder, page] { return InstanceActivation::requestActivation(folder, page); });
}

// What an instance killed by force leaves: a socket file that nobody listens on.
void leaveDeadSocket(const QString& path) {
    // bind() creates the socket file. As listen() is never called and close() does not delete the
    // file, a later connect finds the path but is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
    ::close(fd);
}

} // namespace

// Each slot makes its own temporary folder, and the socket path is derived from that folder, so
// the tests do not meet. Where there is a listener, the folder is declared before it and so
// outlives it.
class InstanceActivationTest : public QObject {
    Q_OBJECT
private slots:
    void aSecondStartReachesTheWindow() {
        QTemporaryDir folder;
        InstanceActivation running;
        QSignalSpy requested(&running, &InstanceActivation::activationRequested);
        QVERIFY(running.listen(folder.path()));
        // Only its own user may connect.
        QCOMPARE(QFileInfo(InstanceActivation::socketPath(folder.path())).permissions() & 0x0077,
                 QFileDevice::Permissions());

        // Two rounds show that the listener goes on after its first answer. The count has to be 1
        // and then 2, so one request gives one signal.
        for (int start = 1; start <= 2; ++start) {
            QFuture<bool> answered = requestFromAnotherStart(folder.path());
            // This wait keeps the event loop turning. Calling result() at once would block the
            // very thread that has to answer.
            QTRY_VERIFY_WITH_TIMEOUT(answered.isFinished(), 20000);
            QVERIFY(answered.result());
            QCOMPARE(requested.size(), start);
        }
    }

    // A notice's action started the second window on a page: the running one
    // is asked for that page.
    void aSecondStartCarriesThePageItWasAskedFor() {
        QTemporaryDir folder;
        InstanceActivation running;
        QSignalSpy requested(&running, &InstanceActivation::activationRequested);
        QVERIFY(running.listen(folder.path()));
        for (const QString& page : {QString("log"), QString("history:fw 1"), QString()}) {
            QFuture<bool> answered = requestFromAnotherStart(folder.path(), page);
            QTRY_VERIFY_WITH_TIMEOUT(answered.isFinished(), 20000);
            QVERIFY(answered.result());
            // takeFirst() empties the spy for the next round. The request without a page must
            // signal too, and a null and an empty QString compare equal.
            QCOMPARE(requested.takeFirst().value(0).toString(), page);
        }
    }

    void aSocketLeftByAKilledInstanceIsReplaced() {
        QTemporaryDir folder;
        // The file has to exist before listen(), because binding to a path that is already there
        // fails.
        leaveDeadSocket(InstanceActivation::socketPath(folder.path()));
        InstanceActivation running;
        QSignalSpy requested(&running, &InstanceActivation::activationRequested);
        QVERIFY(running.listen(folder.path()));
        QFuture<bool> answered = requestFromAnotherStart(folder.path());
        QTRY_VERIFY_WITH_TIMEOUT(answered.isFinished(), 20000);
        QVERIFY(answered.result());
        QCOMPARE(requested.size(), 1);
    }

    void withoutAWindowNobodyAnswers() {
        QTemporaryDir folder;
        leaveDeadSocket(InstanceActivation::socketPath(folder.path()));
        // This can be called on the test's own thread, since no listener waits for the event loop.
        QVERIFY(!InstanceActivation::requestActivation(folder.path()));
    }

    void anythingButTheRequestActivatesNothing() {
        QTemporaryDir folder;
        InstanceActivation running;
        QSignalSpy requested(&running, &InstanceActivation::activationRequested);
        QVERIFY(running.listen(folder.path()));
        // Four of these are whole lines; the last is 4096 letters with no line end.
        for (const QByteArray& junk :
             {QByteArray("show\n"), QByteArray("activate now\n"), QByteArray("show settings\n"),
              QByteArray("show history:\n"), QByteArray(4096, 'a')}) {
            QLocalSocket socket;
            socket.connectToServer(InstanceActivation::socketPath(folder.path()));
            // Client and listener share this thread. Connecting and writing need only the system's
            // queue and buffer; the listener reads and closes once the QTRY loop below runs
            // events.
            QVERIFY(socket.waitForConnected(5000));
            socket.write(junk);
            QVERIFY(socket.waitForBytesWritten(5000));
            // The window closes the connection without an answer.
            QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 10000);
            QCOMPARE(socket.readAll(), QByteArray());
        }
        QCOMPARE(requested.size(), 0);
    }
};

QTEST_MAIN(InstanceActivationTest)
#include "InstanceActivationTest.moc"
