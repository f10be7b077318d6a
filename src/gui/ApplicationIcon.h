#pragma once

#include <QIcon>

namespace cfgvault {

// The program's icon, for its window and its tray icon: drawn from the SVG
// where Qt reads SVG, else from PNG renditions of it. The Windows build's Qt
// has no SVG plugin; an icon from the SVG alone would be empty there, and a
// tray icon without one is not shown at all.
QIcon applicationIcon();
// The same, as for a Qt that does or does not read SVG.
QIcon applicationIcon(bool svgReadable);

} // namespace cfgvault
