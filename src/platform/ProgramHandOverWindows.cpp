#include "platform/ProgramHandOver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace cfgvault::ProgramHandOver {

namespace {

// One argument as CommandLineToArgvW and the C runtime split it again:
// quoted, with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

QString lastError() {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString reason = text ? QString::fromWCharArray(text).trimmed() : QString();
    LocalFree(text);
    return reason;
}

} // namespace

QByteArray siblingProgram(const char* name) {
    wchar_t self[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    if (n == 0 || n >= std::size(self))
        return name;
    const QString folder = QFileInfo(QString::fromWCharArray(self, int(n))).absolutePath();
    QByteArray program = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(name));
    if (!program.endsWith(".exe"))
        program += ".exe";
    return program;
}

// Windows cannot put another program in a running process: the program starts
// as a child with the same console and standard streams, and this process
// waits for it and ends with its exit status, so that whoever started the
// first one still sees one program from start to end.
//
// The arguments go on as this process was given them, from its own command
// line: argv holds them in the ANSI code page, where a name outside it (an
// alias in Cyrillic, say) has already turned into question marks.
QString replaceProcess(const QByteArray& program, char**) {
    const QString path = QDir::toNativeSeparators(QFile::decodeName(program));
    std::wstring commandLine = quoted(path.toStdWString());
    int count = 0;
    wchar_t** given = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; given && i < count; ++i)
        commandLine += L' ' + quoted(given[i]);
    LocalFree(given);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    const std::wstring application = path.toStdWString();
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &started))
        return lastError();
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    ExitProcess(status);
}

} // namespace cfgvault::ProgramHandOver
