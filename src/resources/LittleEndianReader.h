#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace cfgvault {

// Bounds-checked little-endian reads from an untrusted byte view: a read that
// does not lie wholly inside the view gives none.
class LittleEndianReader {
public:
    explicit LittleEndianReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t size() const { return m_bytes.size(); }

    // Whether `count` bytes from `offset` lie inside the view; 64-bit sums
    // cannot wrap for the 32-bit offsets and counts the format stores.
    bool holds(std::uint64_t offset, std::uint64_t count) const {
        return offset <= m_bytes.size() && count <= m_bytes.size() - offset;
    }

    std::optional<std::uint16_t> u16(std::uint64_t offset) const {
        if (!holds(offset, 2))
            return std::nullopt;
        return std::uint16_t(m_bytes[offset] | m_bytes[offset + 1] << 8);
    }

    std::optional<std::uint32_t> u32(std::uint64_t offset) const {
        if (!holds(offset, 4))
            return std::nullopt;
        return std::uint32_t(m_bytes[offset]) | std::uint32_t(m_bytes[offset + 1]) << 8 |
               std::uint32_t(m_bytes[offset + 2]) << 16 | std::uint32_t(m_bytes[offset + 3]) << 24;
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

} // namespace cfgvault
