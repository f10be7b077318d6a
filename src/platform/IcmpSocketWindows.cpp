#include "platform/IcmpSocket.h"

// winsock2 before windows.h, and both before the ICMP helper's headers.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>
// after iphlpapi.h, whose types it uses
#include <icmpapi.h>

#include <cstring>

namespace cfgvault {

// Windows lets every user ping, but only through the ICMP helper
// (IcmpSendEcho), which sends one echo request and waits for its reply in one
// call. send() keeps the request; receive() makes the call and hands back the
// reply as the socket would have: an echo reply with the request's identifier,
// sequence and data, from the address that answered. Over IPv6 the helper's
// other call would be needed; the socket refuses that family for now.
namespace {

constexpr quint8 EchoReplyV4 = 0;
constexpr qsizetype EchoHeaderSize = 8;

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

} // namespace

IcmpSocket::~IcmpSocket() {
    close();
}

void IcmpSocket::close() {
    if (m_fd >= 0)
        IcmpCloseHandle(handleOf(m_fd));
    m_fd = -1;
    m_pendingRequest.clear();
}

bool IcmpSocket::open(Kind, IpAddress::Family family, QString& reason) {
    close();
    m_family = family;
    if (family == IpAddress::Family::V6) {
        reason = QStringLiteral("Ping over IPv6 is not available on Windows");
        return false;
    }
    const HANDLE helper = IcmpCreateFile();
    if (helper == INVALID_HANDLE_VALUE) {
        reason = QStringLiteral("The ICMP helper cannot be opened (error %1)").arg(GetLastError());
        return false;
    }
    // The helper's handle is a small number, as a descriptor would be.
    m_fd = int(reinterpret_cast<intptr_t>(helper));
    return true;
}

bool IcmpSocket::send(const IpAddress& target, QByteArrayView message) {
    if (m_fd < 0 || target.family != m_family || message.size() < EchoHeaderSize)
        return false;
    m_pendingTarget = target;
    m_pendingRequest = message.toByteArray();
    return true;
}

std::optional<IcmpSocket::Datagram>
IcmpSocket::receive(std::chrono::steady_clock::time_point deadline) {
    if (m_fd < 0 || m_pendingRequest.isEmpty())
        return std::nullopt;
    const QByteArray request = m_pendingRequest;
    m_pendingRequest.clear();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return std::nullopt;
    IPAddr to = 0;
    std::memcpy(&to, m_pendingTarget.bytes.data(), sizeof to);
    QByteArray data = request.mid(EchoHeaderSize);
    QByteArray replies(qsizetype(sizeof(ICMP_ECHO_REPLY) + data.size() + 8 + 64), '\0');
    const DWORD count = IcmpSendEcho(handleOf(m_fd), to, data.data(), WORD(data.size()), nullptr,
                                     replies.data(), DWORD(replies.size()), DWORD(left.count()));
    if (count == 0)
        return std::nullopt;
    const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(replies.constData());
    if (reply->Status != IP_SUCCESS)
        return std::nullopt;
    QByteArray message = request.left(EchoHeaderSize);
    message[0] = char(EchoReplyV4);
    message[2] = message[3] = 0; // the checksum is the system's business, as on a datagram socket
    message.append(static_cast<const char*>(reply->Data), reply->DataSize);
    IpAddress source;
    std::memcpy(source.bytes.data(), &reply->Address, sizeof reply->Address);
    return Datagram{message, source};
}

} // namespace cfgvault
