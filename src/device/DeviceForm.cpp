#include "device/DeviceForm.h"

namespace cfgvault {

const DeviceForm& DeviceForm::backup() {
    static const DeviceForm form{"/diag_backup.php", {{"Submit", "Download configuration"}}};
    return form;
}

const DeviceForm& DeviceForm::reboot() {
    static const DeviceForm form{"/reboot.php", {{"Submit", " Yes "}, {"Submit1", " Yes1 "}}};
    return form;
}

} // namespace cfgvault
