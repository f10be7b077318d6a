#pragma once

namespace cfgvault {

// Keeps this process's memory, where passwords pass through, out of core dumps
// and out of reach of a debugger attached by the same user. Called first
// thing by the window and the command line; what they start inherits the
// limit on core files.
void disableCoreDumps();

} // namespace cfgvault
