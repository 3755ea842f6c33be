#pragma once
// Sees the ICMP echo requests that leave this network namespace, through a packet
// socket opened before the run. A test that must act while a request is
// outstanding waits until its packet has left: the sender is then inside its
// wait for the answer, whatever a status text said before. Needs CAP_NET_RAW
// (the namespace tests run as root).
#include <cstdint>
#include <vector>

class EchoRequestWatch {
public:
    EchoRequestWatch();
    ~EchoRequestWatch();
    EchoRequestWatch(const EchoRequestWatch&) = delete;
    EchoRequestWatch& operator=(const EchoRequestWatch&) = delete;

    bool ok() const { return m_fd >= 0; }
    // True once a request to destination (dotted) has left, with this TTL unless
    // ttl is negative. Takes in what was captured so far; never waits.
    bool Seen(const char* destination, int ttl = -1);

private:
    struct Request {
        uint32_t destination;   // network byte order
        int ttl;
    };
    void Drain();

    int m_fd = -1;
    std::vector<Request> m_seen;
};
