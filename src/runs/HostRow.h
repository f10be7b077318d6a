#pragma once

#include <QString>

namespace cfgvault {

// One row of the host table as a run reads it: the cells of columns 0 to 6.
// User and Pass are in plain text (after the credential transform).
struct HostRow {
    QString alias;  // column 0: the host's key in the store and its folder name
    QString host;   // column 1: address or DNS name, optionally ":" and a port
    QString status; // column 2: "ON" or "OFF"
    QString user;   // column 3
    QString pass;   // column 4
    QString https;  // column 5: "1" selects HTTPS
    QString reboot; // column 6: "1" marks the host for the reboot run
};

} // namespace cfgvault
