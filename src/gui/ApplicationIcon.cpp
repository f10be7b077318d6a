/*
 * Builds the program's icon from one SVG resource or, where the caller says SVG cannot be read,
 * from seven PNG sizes, 16 to 256 pixels.
 */
#include "gui/ApplicationIcon.h"

#include <QImageReader>

namespace cfgvault {

QIcon applicationIcon() {
    return applicationIcon(QImageReader::supportedImageFormats().contains("svg"));
}

QIcon applicationIcon(bool svgReadable) {
    if (svgReadable)
        return QIcon(QStringLiteral(":/icons/cfgvault.svg"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/cfgvault-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace cfgvault
