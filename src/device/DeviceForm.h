#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

namespace cfgvault {

// A form posted to a page of the appliance's web interface: the page path,
// the text fields in the order they go into the body, and a file to upload.
struct DeviceForm {
    // A file part: the field's name, the file name a browser would send, the bytes.
    struct File {
        QByteArray field;
        QByteArray fileName;
        QByteArray content;
    };

    QByteArray page;
    QList<std::pair<QByteArray, QByteArray>> fields;
    std::optional<File> file;

    // "/diag_backup.php" with "Submit" = "Download configuration".
    static const DeviceForm& backup();
    // "/reboot.php" with "Submit" = " Yes ", then "Submit1" = " Yes1 " (blanks included).
    static const DeviceForm& reboot();
    // "/diag_backup.php" with the file `conffile` and "Submit" = "Restore configuration".
    static DeviceForm restore(const QByteArray& configuration);
};

} // namespace cfgvault
