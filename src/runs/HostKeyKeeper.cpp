#include "runs/HostKeyKeeper.h"

#include "model/HostRepository.h"

namespace cfgvault {

void HostKeyKeeper::keyPinned(const Host& host, const QString& pin, bool) {
    HostRepository::savePin(host.alias, host.host, pin);
}

} // namespace cfgvault
