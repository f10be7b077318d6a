#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

namespace cfgvault::test {

// Environment variables changed for a while: set or removed now, and as they
// were again when it goes out of scope. Processes a test starts meanwhile
// inherit the change.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() {
        // Newest first, so a name changed twice ends as it was before the first.
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // `value` nothing removes the variable.
    void set(const QByteArray& name, const std::optional<QByteArray>& value) {
        save(name);
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    void unset(const QByteArray& name) { set(name, std::nullopt); }

private:
    void save(const QByteArray& name) {
        m_saved.append({name, qEnvironmentVariableIsSet(name.constData())
                                  ? std::optional<QByteArray>(qgetenv(name.constData()))
                                  : std::nullopt});
    }

    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

} // namespace cfgvault::test
