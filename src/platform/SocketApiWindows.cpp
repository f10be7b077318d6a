#include "platform/SocketApi.h"

namespace cfgvault::SocketApi {

// Once is enough for the process.
void start() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    static_cast<void>(started);
}

QString lookupFailure(int status) {
    return QString::fromWCharArray(gai_strerrorW(status)).trimmed();
}

} // namespace cfgvault::SocketApi
