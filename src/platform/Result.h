#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace cfgvault {

// Why a call could not do its job, in words a person can act on.
struct Failure {
    QString reason;
};

// What a call that may fail, and does not throw, gives back: the value it made,
// or the Failure. `std::optional` elsewhere means only that there may be no
// value; an error always travels as a Result.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const QString& reason() const { return std::get<1>(m_state).reason; }

private:
    std::variant<T, Failure> m_state;
};

// Done, or the Failure.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return !m_failure; }
    explicit operator bool() const { return ok(); }

    const QString& reason() const { return m_failure->reason; }

private:
    std::optional<Failure> m_failure;
};

} // namespace cfgvault
