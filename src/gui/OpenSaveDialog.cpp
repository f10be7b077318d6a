#include "gui/OpenSaveDialog.h"

#include "gui/Dialogs.h"

#include <QFileInfo>

namespace cfgvault {

QString replaceChar(const QString& text, QChar find, QChar replacement) {
    QString copy = text;
    copy.replace(find, replacement);
    return copy;
}

bool runFileDialog(QWidget* owner, const QString& defaultExtension, const QString& filter,
                   bool open, QString& fileName, const QString& title,
                   const QString& initialFolder) {
    // The filter is a list of description and pattern pairs.
    const QStringList parts = replaceChar(filter, QLatin1Char('|'), QChar(0)).split(QChar(0));
    Dialogs::FileRequest request;
    request.open = open;
    request.title = title;
    request.filterName = parts.value(0);
    request.filterPattern = parts.value(1);
    request.defaultSuffix = defaultExtension;
    request.initialName = initialFolder.isEmpty() || fileName.isEmpty()
                              ? fileName
                              : initialFolder + QLatin1Char('/') + fileName;
    const auto chosen = Dialogs::instance().chooseFile(owner, request);
    if (!chosen || chosen->isEmpty())
        return false;
    fileName = *chosen;
    // Only a typed name gets the extension: a file picked as it is keeps its name.
    if (!defaultExtension.isEmpty() && QFileInfo(fileName).suffix().isEmpty() &&
        !QFileInfo::exists(fileName))
        fileName += QLatin1Char('.') + defaultExtension;
    return true;
}

} // namespace cfgvault
