/*
 * Builds the three forms: the fixed ones for backup and reboot are made once, on first call, and
 * shared by reference, while restore makes a new one each time.
 */
#include "device/DeviceForm.h"

namespace cfgvault {

const DeviceForm& DeviceForm::backup() {
    static const DeviceForm form{.page = "/diag_backup.php",
                                 .fields = {{"Submit", "Download configuration"}},
                                 .file = std::nullopt};
    return form;
}

const DeviceForm& DeviceForm::reboot() {
    static const DeviceForm form{.page = "/reboot.php",
                                 .fields = {{"Submit", " Yes "}, {"Submit1", " Yes1 "}},
                                 .file = std::nullopt};
    return form;
}

// Returned by value because the content differs per call; a shared static would keep the first
// caller's configuration.
DeviceForm DeviceForm::restore(const QByteArray& configuration) {
    return DeviceForm{
        .page = "/diag_backup.php",
        .fields = {{"Submit", "Restore configuration"}},
        .file = File{.field = "conffile", .fileName = "config.xml", .content = configuration}};
}

} // namespace cfgvault
