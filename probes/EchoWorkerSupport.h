#pragma once
// What the ping and trace workers share: the foreground echo handle, the status
// text of a ping request and the rows written for a reply.
#include "platform/EchoService.h"
#include "probes/IRunReporter.h"

#include <QString>
#include <atomic>

// Opens the foreground echo handle when it is none. On failure the user is told
// (on the UI thread) with the run's text and how to allow ICMP sockets, and false
// comes back.
bool OpenForegroundEchoHandle(IRunReporter& reporter,
                              const QString& failureText = EchoHandleFailureText());
// Closes the handle; it becomes none only when the close succeeded.
void CloseEchoHandleSlot(std::atomic<EchoHandle>& handle);

// "Pinging  host  [address]...." for a target found by name, else "Pinging  host....".
QString PingingStatusText(const RunTarget& target, uint32_t displayAddress);

// A ping request's latency sample: answered by the target (counted as the rows
// count it), an answer of another host or an error, a timeout; InFlight when its
// handle was closed under it as the run stopped.
PingSample PingSampleOf(uint32_t replies, const EchoReply& reply, uint32_t rttUs, uint32_t target, bool stopping);

// The row of a counted reply.
RunEvent PingReplyEvent(uint32_t packet, const EchoReply& reply);
// The echoed bytes up to the first zero, in the locale's encoding.
RunEvent ReturnedDataEvent(const EchoReply& reply);
