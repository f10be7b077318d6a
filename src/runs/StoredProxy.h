#pragma once

#include "device/DeviceProxy.h"

namespace cfgvault {

// The way to the devices that the "proxy" setting names, read from the store
// now: every request of a run and every key check take it. A stored text that
// is no allowed value follows the environment, as a missing one does.
DeviceProxy storedProxy();

} // namespace cfgvault
