#pragma once
#include <QString>
#include <cstdint>

// Text of an echo status row for an IP status code. Status 0 means the platform
// gave no reason; with don't-fragment on, the likeliest reason is the packet size.
QString EchoStatusText(uint32_t status, bool fragmentOption);

// Layout kinds carried by WM_RUN_ECHO_STATUS: which table the row interrupts.
enum EchoLayoutKind : uint32_t {
    kEchoLayoutPing = 6,       // template 5500's table
    kEchoLayoutTrace = 7,      // trace table without the DNS column
    kEchoLayoutTraceDns = 8,   // trace table with the DNS column
};

// Template number of the echo status row for a layout kind.
int EchoStatusTemplate(uint32_t layoutKind);
