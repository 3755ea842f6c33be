#pragma once
// One ICMP socket behind an echo handle: sends an echo request and waits for the
// matching echo reply or router answer.
#include "platform/EchoService.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// IP status of an ICMP error (type, code); 0 when the answer is none of ours to
// report (redirects, unknown types).
uint32_t EchoStatusForIcmp(uint8_t type, uint8_t code);
// The same for an ICMPv6 error.
uint32_t EchoStatusForIcmp6(uint8_t type, uint8_t code);
// IP status of a local send error (errno).
uint32_t EchoStatusForErrno(int error);

class EchoSocket {
public:
    // Opens a socket of the given kind; a raw socket filters on rawIdentifier.
    // Returns null and sets *error (errno) when the system refuses.
    static std::unique_ptr<EchoSocket> open(EchoSocketKind kind, uint16_t rawIdentifier, int* error);
    ~EchoSocket();
    EchoSocket(const EchoSocket&) = delete;
    EchoSocket& operator=(const EchoSocket&) = delete;

    EchoSocketKind kind() const { return m_kind; }
    uint16_t rawIdentifier() const { return m_identifier; }

    // Makes a waiting echo() return at once, and every later one fail.
    void interrupt();

    // One request. reply must have room for the record plus size bytes. Returns
    // the number of replies (0 or 1); reply->status tells why when 0. With an answer,
    // *roundTripMicros (when given) gets its round trip in microseconds.
    uint32_t echo(uint32_t destination, const uint8_t* data, uint16_t size,
                  const EchoRequestOptions* options, EchoReply* reply, uint32_t timeoutMs,
                  uint32_t* roundTripMicros = nullptr);

private:
    enum class Answer { None, Matched };

    EchoSocket(EchoSocketKind kind, int fd, int wakeFd, uint16_t identifier);
    uint32_t applyOptions(const EchoRequestOptions* options);
    void drainStale();
    Answer readReplies(uint32_t destination, uint16_t sequence, const uint8_t* data,
                       uint16_t size, EchoReply* reply);
    Answer readErrors(uint32_t destination, uint16_t sequence, EchoReply* reply);
    Answer matchDatagram(ssize_t length, const uint8_t* ttl, uint32_t source, uint16_t sequence,
                         const uint8_t* data, uint16_t size, EchoReply* reply);
    Answer matchRaw(ssize_t length, uint32_t destination, uint16_t sequence, const uint8_t* data,
                    uint16_t size, EchoReply* reply);

    const EchoSocketKind m_kind;
    const int m_fd;
    const int m_wakeFd;
    const uint16_t m_identifier;
    std::mutex m_mutex; // one request at a time per socket
    uint16_t m_sequence = 0;
    int m_ttl = -1;      // -1: the system's default
    int m_pmtuMode;      // IP_MTU_DISCOVER value in force
    int m_tos = 0;
    bool m_maybeStale = true; // something may be queued that no request waits for
    std::vector<uint8_t> m_sendBuffer;
    std::vector<uint8_t> m_receiveBuffer;
};
