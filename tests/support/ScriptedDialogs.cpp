/*
 * Stands in for the real dialogs: a call records what it was asked, then answers from a queue
 * without waiting for a user.
 */
#include "support/ScriptedDialogs.h"

namespace cfgvault::test {

namespace {
std::optional<QString> next(std::deque<QString>& queue) {
    if (queue.empty())
        return std::nullopt;
    const QString answer = queue.front();
    queue.pop_front();
    // The empty entry is already popped, so a cancel uses up one place: with "" then "/a" queued,
    // the first call cancels and the second gives "/a".
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}
} // namespace

ScriptedDialogs::ScriptedDialogs() {
    Dialogs::install(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    Dialogs::install(nullptr);
}

Dialogs::Answer ScriptedDialogs::message(QWidget*, const QString& text, const QString& caption,
                                         Buttons buttons, Icon icon) {
    const Shown shown{text, caption, buttons, icon};
    messages.append(shown);
    // Runs after the recording and before the answer is picked, so the callback can still queue
    // the answer to this very message.
    if (onMessage)
        onMessage(shown);
    if (!answers.empty()) {
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

std::optional<QString> ScriptedDialogs::chooseFolder(QWidget*, const QString& title,
                                                     const QString&) {
    folderTitles.append(title);
    return next(folders);
}

std::optional<QString> ScriptedDialogs::chooseFile(QWidget*, const FileRequest& request) {
    fileRequests.append(request);
    return next(files);
}

} // namespace cfgvault::test
