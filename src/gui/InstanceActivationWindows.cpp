#include "gui/InstanceActivation.h"

#include "runs/RunNotice.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <windows.h>

#include <thread>

namespace cfgvault {

// Windows: a named pipe in place of the local socket (the Windows build has no
// Qt Network). Its default access list lets the creator's user, SYSTEM and
// administrators in, and remote clients are refused; the folder's name is in
// the pipe's, so that separate homes never meet. A thread of its own waits for
// each second start and hands the request to the window's thread.
namespace {

const QByteArray Request = QByteArrayLiteral("activate\n");
const QByteArray PageRequest = QByteArrayLiteral("show ");
const QByteArray Answer = QByteArrayLiteral("shown\n");
constexpr DWORD MaxRequestSize = 1024;
constexpr int ConnectPatienceMs = 3000;
constexpr DWORD ExchangeTimeoutMs = 3000;

std::wstring pipeName(const QString& folder) {
    return QStringLiteral("\\\\.\\pipe\\%1")
        .arg(InstanceActivation::socketPath(folder))
        .toStdWString();
}

// One request line, read until its line end, at most MaxRequestSize bytes.
QByteArray readLine(HANDLE pipe) {
    QByteArray line;
    char byte = 0;
    DWORD read = 0;
    while (line.size() <= qsizetype(MaxRequestSize) && ReadFile(pipe, &byte, 1, &read, nullptr) &&
           read == 1) {
        line += byte;
        if (byte == '\n')
            break;
    }
    return line;
}

void serve(const std::wstring& name, QPointer<InstanceActivation> window) {
    for (;;) {
        HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                                           PIPE_REJECT_REMOTE_CLIENTS,
                                       PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE)
            return;
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            const QByteArray line = readLine(pipe);
            const QString page = line.startsWith(PageRequest) && line.endsWith('\n')
                                     ? QString::fromUtf8(line.mid(PageRequest.size()).chopped(1))
                                     : QString();
            const bool activation = line == Request || RunNotice::namesPage(page);
            if (activation) {
                DWORD written = 0;
                WriteFile(pipe, Answer.constData(), DWORD(Answer.size()), &written, nullptr);
                FlushFileBuffers(pipe);
                if (window)
                    QMetaObject::invokeMethod(
                        window.data(),
                        [window, page] {
                            if (window)
                                emit window->activationRequested(page);
                        },
                        Qt::QueuedConnection);
            }
            DisconnectNamedPipe(pipe);
        }
        CloseHandle(pipe);
    }
}

} // namespace

InstanceActivation::InstanceActivation(QObject* parent) : QObject(parent), m_server(nullptr) {}

InstanceActivation::~InstanceActivation() = default;

// The name in the pipe namespace: the folder and the socket's name, hashed
// into the characters a pipe name may have.
QString InstanceActivation::socketPath(const QString& folder) {
    const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(QLatin1String(SocketName)));
    return QStringLiteral("cfgvault-") +
           QString::fromLatin1(
               QCryptographicHash::hash(path.toLower().toUtf8(), QCryptographicHash::Sha256)
                   .toHex()
                   .left(32));
}

bool InstanceActivation::listen(const QString& folder) {
    const std::wstring name = pipeName(folder);
    // The first instance of the name is made here, so that a failure shows now.
    HANDLE probe =
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES, 512,
                         512, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        setProperty("cfgvault.error",
                    QStringLiteral("Cannot create the pipe (error %1)").arg(GetLastError()));
        return false;
    }
    // The window lives as long as the process: the thread does too.
    std::thread([name, probe, window = QPointer<InstanceActivation>(this)] {
        CloseHandle(probe);
        serve(name, window);
    }).detach();
    return true;
}

QString InstanceActivation::errorString() const {
    return property("cfgvault.error").toString();
}

bool InstanceActivation::requestActivation(const QString& folder, const QString& page) {
    const QByteArray request = page.isEmpty() || page.contains(QLatin1Char('\n'))
                                   ? Request
                                   : PageRequest + page.toUtf8() + QByteArrayLiteral("\n");
    const std::wstring name = pipeName(folder);
    QDeadlineTimer patience(ConnectPatienceMs);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            break;
        if (GetLastError() == ERROR_PIPE_BUSY)
            WaitNamedPipeW(name.c_str(), ExchangeTimeoutMs);
        else if (patience.hasExpired())
            return false;
        else
            QThread::msleep(100);
        if (patience.hasExpired())
            return false;
    }
    DWORD written = 0;
    const bool sent =
        WriteFile(pipe, request.constData(), DWORD(request.size()), &written, nullptr) &&
        written == DWORD(request.size());
    const QByteArray answer = sent ? readLine(pipe) : QByteArray();
    CloseHandle(pipe);
    return answer == Answer;
}

void InstanceActivation::onNewConnection() {}

void InstanceActivation::readRequest(QLocalSocket*) {}

} // namespace cfgvault
