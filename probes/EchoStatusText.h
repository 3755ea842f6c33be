#pragma once
#include <QString>
#include <cstdint>

// Text of an echo status row for an IP status code. Status 0 means the platform
// gave no reason; with don't-fragment on, the likeliest reason is the packet size.
QString EchoStatusText(uint32_t status, bool fragmentOption);
