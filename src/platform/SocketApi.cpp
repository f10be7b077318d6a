#include "platform/SocketApi.h"

#include <cerrno>
#include <cstring>

namespace cfgvault::SocketApi {

void start() {}

QString lookupFailure(int status) {
    return status == EAI_SYSTEM ? QString::fromLocal8Bit(std::strerror(errno))
                                : QString::fromLocal8Bit(gai_strerror(status));
}

} // namespace cfgvault::SocketApi
