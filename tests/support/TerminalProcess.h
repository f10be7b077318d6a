#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

// A program run with its standard streams on a pseudo-terminal, as a user runs it
// at a shell: what the terminal showed, keys typed at it, the terminal's settings.
namespace cfgvault::test {

class TerminalProcess {
public:
    TerminalProcess(const QString& program, const QStringList& arguments, const QString& folder) {
        QList<QByteArray> words{QFile::encodeName(program)};
        for (const QString& argument : arguments)
            words << argument.toUtf8();
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const QByteArray directory = QFile::encodeName(folder);
        m_child = forkpty(&m_terminal, nullptr, nullptr, nullptr);
        if (m_child == 0) {
            if (::chdir(directory.constData()) == 0)
                ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        EXPECT_GT(m_child, 0);
    }

    ~TerminalProcess() {
        if (m_child > 0 && !m_ended) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        if (m_terminal >= 0)
            ::close(m_terminal);
    }

    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    // Reads what the terminal shows until it holds `text`; false when the program
    // closed the terminal first or showed nothing for a minute.
    bool waitFor(const QByteArray& text) {
        while (!m_shown.contains(text)) {
            if (!readSome())
                return false;
        }
        return true;
    }

    void type(const QByteArray& keys) {
        EXPECT_EQ(::write(m_terminal, keys.constData(), size_t(keys.size())), keys.size());
    }

    // The terminal's settings as the program left them; they outlive the program.
    termios settings() const {
        termios now{};
        EXPECT_EQ(::tcgetattr(m_terminal, &now), 0);
        return now;
    }

    // Reads to the end of the program's output and waits for its end; the status
    // as waitpid gives it.
    int finish() {
        while (readSome()) {
        }
        int status = 0;
        EXPECT_EQ(::waitpid(m_child, &status, 0), m_child);
        m_ended = true;
        return status;
    }

    const QByteArray& shown() const { return m_shown; }

private:
    bool readSome() {
        pollfd ready{m_terminal, POLLIN, 0};
        if (::poll(&ready, 1, 60000) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(m_terminal, buffer, sizeof buffer);
        if (n <= 0)
            return false; // EIO: the program closed its end
        m_shown.append(buffer, n);
        return true;
    }

    pid_t m_child = -1;
    int m_terminal = -1;
    bool m_ended = false;
    QByteArray m_shown;
};

// Runs the program on a terminal to its end: what the terminal showed, or nothing
// when it did not end with `exitCode`.
inline QByteArray runOnTerminal(const QString& program, const QStringList& arguments,
                                const QString& folder, int exitCode) {
    TerminalProcess process(program, arguments, folder);
    const int status = process.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitCode)
        << process.shown().toStdString();
    return process.shown();
}

} // namespace cfgvault::test
