#include "gui/InstanceActivation.h"

#include "runs/RunNotice.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace cfgvault {

namespace {

const QByteArray Request = QByteArrayLiteral("activate\n");
// "show <page>\n": to the front, on that page.
const QByteArray PageRequest = QByteArrayLiteral("show ");
const QByteArray Answer = QByteArrayLiteral("shown\n");

// A request is one line, a page with a host's Alias at most; anything longer
// is not one of ours.
constexpr qint64 MaxRequestSize = 1024;

// A second start may come while the first is between taking the lock and
// listening: it tries again for this long before it gives up.
constexpr int ConnectPatienceMs = 3000;
constexpr int ExchangeTimeoutMs = 3000;

// The folder is owner-only already; the peer's user is checked too, so that a
// socket reached in some other way still serves its own user alone.
bool peerIsThisUser(const QLocalSocket& socket) {
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

bool connectWithPatience(QLocalSocket& socket, const QString& path) {
    QDeadlineTimer patience(ConnectPatienceMs);
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(ExchangeTimeoutMs))
            return true;
        if (patience.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

} // namespace

InstanceActivation::InstanceActivation(QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this)) {
    connect(m_server, &QLocalServer::newConnection, this, &InstanceActivation::onNewConnection);
}

InstanceActivation::~InstanceActivation() = default;

QString InstanceActivation::socketPath(const QString& folder) {
    // A name without a leading '/' would be taken as one in the temporary folder.
    return QDir(folder).absoluteFilePath(QLatin1String(SocketName));
}

bool InstanceActivation::listen(const QString& folder) {
    const QString path = socketPath(folder);
    QLocalServer::removeServer(path);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    return m_server->listen(path);
}

QString InstanceActivation::errorString() const {
    return m_server->errorString();
}

bool InstanceActivation::requestActivation(const QString& folder, const QString& page) {
    // A line end in the page would end the request early.
    const QByteArray request = page.isEmpty() || page.contains(QLatin1Char('\n'))
                                   ? Request
                                   : PageRequest + page.toUtf8() + QByteArrayLiteral("\n");
    QLocalSocket socket;
    if (!connectWithPatience(socket, socketPath(folder)))
        return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(ExchangeTimeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(ExchangeTimeoutMs))
            return false;
    }
    return socket.readLine() == Answer;
}

void InstanceActivation::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void InstanceActivation::readRequest(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MaxRequestSize) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const QByteArray line = socket->readLine(MaxRequestSize + 1);
    const QString page = line.startsWith(PageRequest) && line.endsWith('\n')
                             ? QString::fromUtf8(line.mid(PageRequest.size()).chopped(1))
                             : QString();
    const bool activation = line == Request || RunNotice::namesPage(page);
    if (activation)
        socket->write(Answer);
    socket->disconnectFromServer();
    if (activation)
        emit activationRequested(page);
}

} // namespace cfgvault
