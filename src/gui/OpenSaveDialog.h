#pragma once

#include <QString>

class QWidget;

namespace cfgvault {

// A copy of text with every `find` replaced by `replacement`.
QString replaceChar(const QString& text, QChar find, QChar replacement);

// The open or save dialog for a file. The filter is "description|pattern". Returns
// true when the user confirmed a file; fileName (in: the name offered) is then the
// chosen path, with defaultExtension added to a name without one that names no
// existing file (a typed name; a picked file keeps its name). No
// question is asked before an existing file is replaced.
bool runFileDialog(QWidget* owner, const QString& defaultExtension, const QString& filter,
                   bool open, QString& fileName, const QString& title,
                   const QString& initialFolder = QString());

} // namespace cfgvault
