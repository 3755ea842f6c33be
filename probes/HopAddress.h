#pragma once
// The address of a host that answered at a hop, IPv4 or IPv6, as a value small
// enough to compare once per probe.
#include <QString>

#include <array>
#include <cstdint>

struct HopAddress
{
    enum class Family : uint8_t { None = 0, V4 = 4, V6 = 6 };
    Family family = Family::None;
    std::array<uint8_t, 16> bytes{};  // IPv4 in the first four, network order

    static HopAddress V4(uint32_t networkOrder);
    static HopAddress V6(const std::array<uint8_t, 16>& bytes);
    // None for text that is no numeric address.
    static HopAddress FromText(const QString& text);

    bool IsNone() const { return family == Family::None; }
    QString ToString() const;
    bool operator==(const HopAddress&) const = default;
};
