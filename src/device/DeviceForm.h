#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

namespace cfgvault {

// A form posted to a page of the appliance's web interface: the page path and
// the text fields in the order they go into the body.
struct DeviceForm {
    QByteArray page;
    QList<std::pair<QByteArray, QByteArray>> fields;

    // "/diag_backup.php" with "Submit" = "Download configuration".
    static const DeviceForm& backup();
    // "/reboot.php" with "Submit" = " Yes ", then "Submit1" = " Yes1 " (blanks included).
    static const DeviceForm& reboot();
};

} // namespace cfgvault
