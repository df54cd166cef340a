#pragma once

#include <QHostAddress>
#include <QString>

#include <cstdint>

namespace tessaric {

// Resident set size of this process in bytes (0 when unknown).
std::uint64_t residentBytes();

// True for host texts that name this machine's loopback interface: localhost, 127.0.0.0/8, ::1.
// No name is ever resolved, so nothing outside the machine is reached.
bool isLoopbackHost(const QString& host);
// The address to connect to for a loopback host text.
QHostAddress loopbackAddress(const QString& host);

}  // namespace tessaric
