#pragma once
// korvex-cli's standard descriptors as the shell handed them over: closed ones,
// non-blocking ones, short writes, and the system's reason when they fail.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>

// Which of descriptors 0, 1 and 2 were closed. A closed one would be the next
// descriptor opened (Qt's event loop opens an eventfd at once), and list lines would
// be read from it or rows written into it; so each is opened on /dev/null here, which
// must come before anything else opens a descriptor.
struct ClosedStandardStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};
ClosedStandardStreams OpenClosedStandardStreams();

// Writes all of data: through short writes and interrupts, and on a descriptor left
// non-blocking it waits until the descriptor takes more. False with errno set when
// the system refused.
bool WriteAll(int fd, const char* data, size_t size);
inline bool WriteAll(int fd, const QByteArray& data) { return WriteAll(fd, data.constData(), size_t(data.size())); }

// Reads to the end, waiting where a non-blocking descriptor has nothing yet. nullopt
// with errno set when the system refused.
std::optional<QByteArray> ReadAll(int fd);

