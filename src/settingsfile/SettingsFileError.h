#pragma once

#include <QString>

#include <stdexcept>

namespace cfgvault {

// A settings file that cannot be saved, read or accepted. The message names the
// file and, for a file that is read, the line and what is wrong on it, so that the
// error box alone tells the administrator what to mend.
class SettingsFileError : public std::runtime_error {
public:
    // line is 1 for the first line of the file, 0 when the problem concerns no line.
    SettingsFileError(const QString& action, const QString& fileName, int line,
                      const QString& problem)
        : std::runtime_error(compose(action, fileName, line, problem).toStdString()),
          m_fileName(fileName), m_line(line), m_problem(problem) {}

    static SettingsFileError loading(const QString& fileName, int line, const QString& problem) {
        return SettingsFileError(QStringLiteral("loaded"), fileName, line, problem);
    }
    static SettingsFileError saving(const QString& fileName, const QString& problem) {
        return SettingsFileError(QStringLiteral("saved"), fileName, 0, problem);
    }

    QString message() const { return QString::fromStdString(what()); }
    const QString& fileName() const { return m_fileName; }
    int line() const { return m_line; }
    const QString& problem() const { return m_problem; }

private:
    static QString compose(const QString& action, const QString& fileName, int line,
                           const QString& problem) {
        QString text =
            QStringLiteral("The settings file \"%1\" cannot be %2: ").arg(fileName, action);
        if (line > 0)
            text += QStringLiteral("line %1: ").arg(line);
        // Problems are phrased without a final full stop; the message ends with one.
        return text + problem + QLatin1Char('.');
    }

    QString m_fileName;
    int m_line;
    QString m_problem;
};

} // namespace cfgvault
