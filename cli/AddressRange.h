#pragma once
// The address ranges the command line takes: FIRST-LAST (dotted quads, both
// included) or A.B.C.D/NN. A prefix range holds what fping -g pings for it: below
// /31 neither the network's nor its broadcast address; host bits are ignored.
#include "scans/SeqScanRange.h"

#include <QString>
#include <cstdint>
#include <optional>

struct AddressRange {
    uint32_t first = 0;   // host byte order, first <= last
    uint32_t last = 0;

    uint64_t size() const { return uint64_t(last) - first + 1; }
    bool operator==(const AddressRange&) const = default;
};

// Strict dotted decimal: four octets of 1 to 3 digits, 0 to 255, none with a leading
// zero.
std::optional<uint32_t> ParseDottedQuad(QStringView text);
// The range, or nullopt and *error says why.
std::optional<AddressRange> ParseAddressRange(const QString& text, QString* error);
// The SeqScan fields of a range inside one A.B.0.0/16 (the span a SeqScan covers).
std::optional<SeqScanRange> SeqScanRangeOf(const AddressRange& range);
