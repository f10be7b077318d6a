#pragma once

#include <QString>

// The system's socket interface: POSIX sockets, or Winsock on Windows.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace cfgvault::SocketApi {

// Readies the system's sockets before a first call: Winsock answers only once
// the process has started it.
void start();

// Why getaddrinfo() failed with `status`, in the system's words.
QString lookupFailure(int status);

} // namespace cfgvault::SocketApi
