#pragma once
// What korvex-cli says before it exits 4 because the echo socket of a family does
// not open: the family, and how to allow one.
#include "platform/IpAddress.h"

#include <QString>

// Two lines without the program's prefix: the refusal naming the family's ICMP,
// and the advice for the errno of the refusal.
QString CliNoEchoSocketMessage(IpAddress::Family family, int error);
