#pragma once

#include <QByteArray>
#include <QList>

#include <tuple>

namespace cfgvault::test {

// Environment variables set or unset for one test; the earlier values come
// back when it goes out of scope.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            const auto& [name, had, value] = *it;
            if (had)
                qputenv(name.constData(), value);
            else
                qunsetenv(name.constData());
        }
    }

    void set(const QByteArray& name, const QByteArray& value) {
        save(name);
        qputenv(name.constData(), value);
    }
    void unset(const QByteArray& name) {
        save(name);
        qunsetenv(name.constData());
    }

private:
    void save(const QByteArray& name) {
        m_saved.append(
            {name, qEnvironmentVariableIsSet(name.constData()), qgetenv(name.constData())});
    }

    QList<std::tuple<QByteArray, bool, QByteArray>> m_saved;
};

} // namespace cfgvault::test
