#include "platform/ShellCommand.h"

#include <QProcess>

#include <windows.h>

#include <memory>
#include <vector>

namespace cfgvault::ShellCommand {

namespace {

const char* const JobName = "cfgvaultCommandJob";

// The command's job object: the shell and every process it starts are in it,
// so that ending the job ends them all, as ending a process group does on
// Linux. Owned by the QProcess; the job ends nothing when it is closed, only
// when the command is killed.
class CommandJob : public QObject {
public:
    explicit CommandJob(QObject* process)
        : QObject(process), m_handle(CreateJobObjectW(nullptr, nullptr)) {
        setObjectName(QLatin1String(JobName));
    }
    ~CommandJob() override {
        if (m_handle)
            CloseHandle(m_handle);
    }
    CommandJob(const CommandJob&) = delete;
    CommandJob& operator=(const CommandJob&) = delete;

    HANDLE handle() const { return m_handle; }

private:
    HANDLE m_handle;
};

// The start-up information that creates the shell inside the job, before it
// can start anything that would stay outside; kept until the QProcess goes.
class JobStartup {
public:
    ~JobStartup() {
        if (m_initialised)
            DeleteProcThreadAttributeList(list());
    }

    // Points `args` at start-up information that names the job; leaves them
    // as they are when the system cannot.
    void apply(QProcess::CreateProcessArguments* args, HANDLE job) {
        m_job = job;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_attributes.resize(size);
        m_initialised = InitializeProcThreadAttributeList(list(), 1, 0, &size);
        if (!m_initialised || !UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_JOB_LIST,
                                                         &m_job, sizeof m_job, nullptr, nullptr))
            return;
        m_info.StartupInfo = *args->startupInfo;
        m_info.StartupInfo.cb = sizeof m_info;
        m_info.lpAttributeList = list();
        args->startupInfo = &m_info.StartupInfo;
        args->flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

private:
    LPPROC_THREAD_ATTRIBUTE_LIST list() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_attributes.data());
    }

    STARTUPINFOEXW m_info{};
    std::vector<char> m_attributes;
    HANDLE m_job = nullptr;
    bool m_initialised = false;
};

// Where the system did not create the shell in the job, it goes in as soon
// as it runs; assigning it again changes nothing.
void assignOnStart(QProcess& process, const CommandJob* job) {
    QObject::connect(&process, &QProcess::started, job, [&process, job] {
        HANDLE shell =
            OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
        if (!shell)
            return;
        AssignProcessToJobObject(job->handle(), shell);
        CloseHandle(shell);
    });
}

} // namespace

// cmd.exe reads the line as typed, quotes and all (/S), without the user's
// AutoRun commands (/D), in a console process group of its own and without a
// window of its own, in a job object of its own.
void prepare(QProcess& process, const QString& command) {
    process.setProgram(QStringLiteral("cmd.exe"));
    process.setNativeArguments(QStringLiteral("/D /S /C \"%1\"").arg(command));
    const auto* job = new CommandJob(&process);
    auto startup = std::make_shared<JobStartup>();
    process.setCreateProcessArgumentsModifier(
        [job, startup](QProcess::CreateProcessArguments* args) {
            args->flags |= CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
            if (job->handle())
                startup->apply(args, job->handle());
        });
    if (job->handle())
        assignOnStart(process, job);
}

// The job ends the shell and everything it started at once.
void killGroup(QProcess& process) {
    const auto* job = dynamic_cast<const CommandJob*>(
        process.findChild<QObject*>(QLatin1String(JobName), Qt::FindDirectChildrenOnly));
    if (job && job->handle())
        TerminateJobObject(job->handle(), 1);
    process.kill();
    process.waitForFinished(-1);
}

} // namespace cfgvault::ShellCommand
