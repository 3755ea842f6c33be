#pragma once
// The echo transport over real ICMP sockets: one thread serves every socket through
// epoll, with many requests in flight.
//
// - Sockets per family: datagram ones where they open (the kernel owns the
//   identifier, so each is one channel of 65,536 sequences), else one raw socket
//   whose BPF filter takes a block of 64 identifiers of ours (64 channels). A
//   channel is added when every sequence of the others is still reserved.
// - A sequence stays reserved until its request can no longer be answered: the
//   deadline, plus the late window unless it was answered in time.
// - An answer is matched by channel, sequence, source (a router's answer: the
//   destination its quoted header names; only the quoted ICMP header is read) and
//   receive time (the kernel's: a packet queued before the request left is not its
//   answer). Round trips are the kernel's receive time minus the send time.
// - Deadlines and the ends of reservations come from one heap; the thread sleeps
//   until the next one or the next paced send.
// The clients must be gone before the engine is.
#include "probes/IEchoTransport.h"

#include <memory>

struct EchoEngineOptions {
    EchoSocketPreference kind = EchoSocketPreference::Auto;
    std::chrono::milliseconds lateWindow{5000};
    int receiveBufferBytes = 4 << 20;  // raised for the widest burst; SO_RCVBUFFORCE when allowed
    int maxChannels = 64;              // per family
};

class EchoEngine : public IEchoTransport {
public:
    explicit EchoEngine(EchoEngineOptions options = {});
    ~EchoEngine() override;
    EchoEngine(const EchoEngine&) = delete;
    EchoEngine& operator=(const EchoEngine&) = delete;

    std::unique_ptr<IEchoClient> OpenClient(IEchoSink& sink) override;
    EchoFamilyStatus OpenFamily(IpAddress::Family family) override;
    int64_t NowUs() const override;
    EchoStats Stats() const override;

    // Sockets open now for the family (channels of a raw socket count once).
    int SocketCount(IpAddress::Family family) const;
    // The receive buffer the kernel granted a socket of the family (0: none open).
    int ReceiveBufferBytes(IpAddress::Family family) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
