/*
 * Catches outgoing IPv4 echo requests in the kernel and answers queries from what has queued up.
 * The constructor leaves m_fd at -1 when a step fails, and Seen then reports false. Otherwise Seen
 * first drains the socket into m_seen, which only grows, so a request observed once stays
 * observed.
 */
#include "EchoRequestWatch.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

EchoRequestWatch::EchoRequestWatch()
{
    // Protocol 0 captures nothing until bound: the filter is in place first.
    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Outgoing IPv4 ICMP echo requests, first fragments only: nothing else fills
    // the queue while the test is busy elsewhere.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(SKF_AD_OFF + SKF_AD_PKTTYPE)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PACKET_OUTGOING, 0, 9),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(SKF_AD_OFF + SKF_AD_PROTOCOL)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 0, 7),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_ICMP, 0, 5),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 6),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x1FFF, 3, 0),
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 8, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, 0),
        BPF_STMT(BPF_RET | BPF_K, 64),
    };
    // Jump offsets count the instructions to skip. A packet that is not outgoing skips 9 and lands
    // on the RET 0 that drops it; ICMP type 8 skips 1 and lands on RET 64, which keeps up to 64
    // bytes.
    const sock_fprog program{uint16_t(sizeof code / sizeof code[0]), code};
    sockaddr_ll all{};
    all.sll_family = AF_PACKET;
    all.sll_protocol = htons(ETH_P_ALL);
    if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&all), sizeof all) != 0) {
        close(fd);
        return;
    }
    m_fd = fd;
}

EchoRequestWatch::~EchoRequestWatch()
{
    if (m_fd >= 0)
        close(m_fd);
}

void EchoRequestWatch::Drain()
{
    uint8_t packet[64];
    for (;;) {
        const ssize_t size = recv(m_fd, packet, sizeof packet, 0);
        // The socket is non-blocking, so an empty queue fails here too and ends the loop.
        if (size < 0)
            return;
        // SOCK_DGRAM strips the link header, so the packet starts at the IPv4 header: TTL at byte
        // 8, destination at 16 to 19.
        if (size < 20)
            continue;
        uint32_t destination;
        std::copy(packet + 16, packet + 20, reinterpret_cast<uint8_t*>(&destination));
        m_seen.push_back({destination, packet[8]});
    }
}

bool EchoRequestWatch::Seen(const char* destination, int ttl)
{
    if (m_fd < 0)
        return false;
    Drain();
    const uint32_t wanted = inet_addr(destination);
    return std::any_of(m_seen.begin(), m_seen.end(), [&](const Request& r) {
        return r.destination == wanted && (ttl < 0 || r.ttl == ttl);
    });
}
