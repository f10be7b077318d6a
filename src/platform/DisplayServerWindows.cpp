#include "platform/DisplayServer.h"

namespace cfgvault::DisplayServer {

// A Windows session always has its desktop to draw on.
bool windowCanShow(char**) {
    return true;
}

} // namespace cfgvault::DisplayServer
