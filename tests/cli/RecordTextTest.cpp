// The text format as a terminal shows it: which address each column names, texts
// from outside with their control characters escaped, columns aligned by width.
#include "cli/RecordText.h"
#include "platform/InetAddr.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// The address that was probed; a record whose address differs from it stands for a reply sent by
// another host, here kRouter.
const uint32_t kScanned = InetAddr(QStringLiteral("198.18.50.1"));
const uint32_t kRouter = InetAddr(QStringLiteral("198.18.3.2"));

// Builds a record with fixed measurements, so that an expected line can be written out in full:
// sequence 1 and, for a reply, 20316 microseconds, shown as 20.316 ms.
RunRecord Record(RunKind kind, const QString& target, RecordOutcome outcome, uint32_t destination,
                 uint32_t address, const QString& dns = {})
{
    RunRecord r;
    r.kind = kind;
    r.target = target;
    r.outcome = outcome;
    r.sequence = 1;
    r.destination = destination;
    r.address = address;
    r.dnsName = dns;
    // A timeout keeps RunRecord's own initial values for these three; its row shows ---- for the
    // time.
    if (outcome != RecordOutcome::Timeout) {
        r.rttMicros = 20316;
        r.ttl = 63;
        r.bytes = 0;
    }
    return r;
}

struct TextCase {
    const char* what;
    RunRecord record;
    const char* line;
};

// Scan and ping rows print the destination first and the replying address under From, or - when
// both are the same. A trace row prints the replying address itself and has no From. A scan row
// without a DNS name ends after From, with no blanks before the line end.
TEST(RecordText, RowsNameTheScannedAddressFirst)
{
    using K = RunKind;
    using O = RecordOutcome;
    const TextCase cases[] = {
        {"a router's unreachable for a seqscan address",
         Record(K::SeqScan, "198.18.50.1", O::HostUnreachable, kScanned, kRouter),
         "198.18.50.1         20.316  host_unreachable      198.18.3.2\n"},
        {"the address itself answered",
         Record(K::SeqScan, "198.18.50.1", O::Answered, kScanned, kScanned),
         "198.18.50.1         20.316  answered              -\n"},
        {"a silent one", Record(K::SeqScan, "198.18.50.1", O::Timeout, kScanned, kScanned),
         "198.18.50.1           ----  timeout               -\n"},
        {"a list entry by name, a router answering",
         Record(K::ListScan, "far.test", O::HostUnreachable, kScanned, kRouter, "far.test"),
         "far.test                  198.18.50.1         20.316  host_unreachable      198.18.3.2       far.test\n"},
        {"a ping, a router answering",
         Record(K::Ping, "far.test", O::HostUnreachable, kScanned, kRouter),
         "     1  198.18.50.1         20.316   63      0  host_unreachable      198.18.3.2\n"},
        {"a trace's hop is the router",
         Record(K::Trace, "far.test", O::TtlExpiredTransit, kScanned, kRouter, "r3.test"),
         "     1  198.18.3.2          20.316  ttl_expired_transit   r3.test\n"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line;
        // The text is added to the string's end, hence an empty one for each case.
        AppendRecordText(line, c.record);
        EXPECT_EQ(line, c.line);
    }
    EXPECT_EQ(RecordTextHeading(K::SeqScan),
              "IP Address         RTT(ms)  Outcome               From             DNS Name\n");
}

// Columns count what a terminal shows, not bytes: 日本語.test takes 3 * 2 + 5 = 11 columns but 14
// bytes of UTF-8, so 13 blanks fill it up to 24. A combining accent takes no column. A backslash
// is doubled, which keeps a literal \x1b in a name apart from an escaped ESC.
TEST(RecordText, ControlsAreEscapedAndWidthsAreDisplayColumns)
{
    const struct {
        const char* what;
        QString target;
        const char* written;
        int columns;   // on a terminal
    } cases[] = {
        {"ESC and CSI of a colour", QStringLiteral("\x1b[31mred"), "\\x1b[31mred", 11},
        {"C1 controls, DEL, a line break", QString::fromUtf8("a\u009b\u0085\x7f\nb"), "a\\x9b\\x85\\x7f\\x0ab", 18},
        {"a backslash, as the escapes write one", QStringLiteral("a\\x1b"), "a\\\\x1b", 6},
        {"wide characters", QString::fromUtf8("日本語.test"), "日本語.test", 11},
        {"a combining accent", QString::fromUtf8("e\u0301cole.test"), "e\u0301cole.test", 10},
        {"outside the BMP", QString::fromUtf8("\U0001F600.test"), "\U0001F600.test", 7},
        {"a lone surrogate", QString(QChar(0xD800)) + QStringLiteral(".test"), "\uFFFD.test", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line;
        AppendRecordText(line, Record(RunKind::ListScan, c.target, RecordOutcome::Answered, kScanned, kScanned,
                                      c.target));
        // The Host column is 24 wide, then two blanks; the DNS name ends the line.
        const std::string host = c.written + std::string(size_t(24 - c.columns), ' ') + "  ";
        EXPECT_EQ(line.substr(0, host.size() + 11), host + "198.18.50.1") << line;
        // The 3 covers the two blanks before the name and the line end after it.
        EXPECT_EQ(line.substr(line.size() - strlen(c.written) - 3), std::string("  ") + c.written + "\n") << line;
    }
}

} // namespace
