#pragma once

#include "runs/RunSink.h"

namespace cfgvault {

// The store's side of a run: a key the run learnt becomes the host's Pin. Only
// the Pin value is written, and only while the host still has the address the
// run used, so an edit made while the run went on is neither undone nor given a
// key it never saw.
class HostKeyKeeper : public RunSink {
public:
    void keyPinned(const Host& host, const QString& pin, bool verified) override;
};

} // namespace cfgvault
