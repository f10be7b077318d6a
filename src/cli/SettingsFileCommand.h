#pragma once

#include "cli/Command.h"

class QString;

namespace cfgvault {

// "export" and "import": the window's "Save settings" and "Load settings"
// without the file dialog. The same file format; an import is read and checked
// as a whole first and then applied in one store transaction, so a file that
// cannot be applied leaves the store as it was.
class SettingsFileCommand : public Command {
public:
    enum class Direction { Export, Import };
    explicit SettingsFileCommand(Direction direction) : m_direction(direction) {}

    QString name() const override;
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<CommandArgument> arguments() const override;
    int run(const QCommandLineParser& parser, Console& console) const override;

private:
    Direction m_direction;
};

} // namespace cfgvault
