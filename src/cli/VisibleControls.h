#pragma once

#include <QString>

namespace cfgvault {

// Text from outside (a device's configuration, a log line, a stored field) as a
// terminal may show it: every control character but tab and line feed becomes
// visible text, so that none of them can move the cursor, clear the screen or
// recolour what follows. C0 controls and DEL in caret notation ("^[" for ESC,
// "^M" for a carriage return, "^?" for DEL), C1 controls as "\x9b".
QString visibleControls(const QString& text);

} // namespace cfgvault
