#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cfgvault {

struct TResItem;

// A resource type or name as a lookup gives it: a UTF-16 text or a number
// below 65536.
class ResourceId {
public:
    ResourceId(std::u16string_view text) : m_text(text) {}
    // A literal (u"DLLFILE"); an array rather than a pointer, so that the
    // number 0 does not read as a null text.
    template <std::size_t N>
    ResourceId(const char16_t (&text)[N]) : m_text(std::u16string_view(text)) {}
    explicit ResourceId(std::uint16_t number) : m_number(number), m_isNumber(true) {}

    bool isNumber() const { return m_isNumber; }
    std::uint16_t number() const { return m_number; }
    const std::u16string& text() const { return m_text; }

    // A number matches a node with an empty name and that id; a text matches a
    // node whose name has the same units, letter case included.
    bool matches(const TResItem& node) const;

private:
    std::u16string m_text;
    std::uint16_t m_number = 0;
    bool m_isNumber = false;
};

} // namespace cfgvault
