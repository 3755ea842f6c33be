#pragma once
// A range of addresses of one family, as a scan walks it: FIRST-LAST (both
// included) or ADDRESS/PREFIX. It holds only its bounds; each address is made when
// the scan comes to it, so a /8 costs what a /30 does.
//
// IPv4 is strict dotted decimal. An IPv4 prefix range holds what fping -g pings for
// it: below /31 neither the network's nor the broadcast address. IPv6 (any form
// IpAddress reads, brackets and zone included) holds every address of its prefix.
// Host bits of a prefix's address are ignored. At most kMaxAddresses addresses: an
// IPv4 /8, an IPv6 /104.
#include "platform/IpAddress.h"

#include <QString>
#include <cstdint>
#include <optional>

struct IpRangeFailure {
    enum class Kind { Syntax, Reversed, MixedFamilies, DifferentZones, TooLarge };
    Kind kind = Kind::Syntax;
    QString text;   // for the user: what is wrong with the range
};

class IpRange {
public:
    static constexpr uint64_t kMaxAddresses = 16777216;

    // nullopt, and *failure (when given) says why.
    static std::optional<IpRange> Parse(QStringView text, IpRangeFailure* failure = nullptr);
    static std::optional<IpRange> FromBounds(const IpAddress& first, const IpAddress& last,
                                             IpRangeFailure* failure = nullptr);

    IpAddress::Family family() const { return m_first.family(); }
    const IpAddress& First() const { return m_first; }
    const IpAddress& Last() const { return m_last; }
    uint64_t Size() const { return m_size; }
    // The index-th address, 0 <= index < Size().
    IpAddress At(uint64_t index) const { return m_first.Plus(index); }

    bool operator==(const IpRange&) const = default;

private:
    static std::optional<IpRange> Check(const IpAddress& first, const IpAddress& last, QStringView text,
                                        IpRangeFailure* failure);
    IpRange(const IpAddress& first, const IpAddress& last, uint64_t size)
        : m_first(first), m_last(last), m_size(size) {}

    IpAddress m_first;
    IpAddress m_last;
    uint64_t m_size = 0;
};
