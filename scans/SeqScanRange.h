#pragma once
// The range of a SeqScan: the six octet texts of its fields (start octets 1 to 4, end
// octets 3 and 4; the end's octets 1 and 2 are the start's), the check made before a
// run starts or a group is added, and the addresses a run goes through.
#include <QString>
#include <cstdint>
#include <optional>

struct SeqScanRange {
    QString start1, start2, start3, start4, end3, end4;

    bool AnyEmpty() const;
    bool operator==(const SeqScanRange&) const = default;
};

enum class SeqScanField { Start1, Start2, Start3, Start4, End3, End4 };

// Why a range may not run: the field to blame and the error shown on it.
struct SeqScanCheckFailure {
    SeqScanField field = SeqScanField::Start1;
    QString balloonText;   // as a balloon tip at the field
    QString boxText;       // as a message box
    bool showPane = false; // the SeqScan pane is shown and brought to the front first
};

// The first empty field, else an end before the start. nullopt when the range may run.
std::optional<SeqScanCheckFailure> CheckSeqScanRange(const SeqScanRange& range);

// The addresses of a range in ascending order: S1.S2.x.y from the start octets up to
// and including the end octets, the last octet wrapping from 255 to 0 into the next
// block. Never past the end address nor past octet 3 = 255; an end before the start
// gives no address.
class SeqScanAddresses {
public:
    explicit SeqScanAddresses(const SeqScanRange& range);
    bool AtEnd() const { return m_atEnd; }
    QString Text() const;   // the octets 1 and 2 as typed, then x and y
    uint32_t Address() const;   // InetAddr(Text()), network byte order
    void Next();

private:
    QString m_prefix;
    // The octets 1 and 2 in host order when typed in plain dotted form: the address
    // then needs no parse per step. Empty otherwise (a leading zero reads as octal).
    std::optional<uint32_t> m_prefixBits;
    int m_x = 0, m_y = 0, m_endX = 0, m_endY = 0;
    bool m_atEnd = false;
};
