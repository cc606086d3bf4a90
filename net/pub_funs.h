// Small shared procedures of name resolution: the byte split of the socket
// layer's version word, the dotted form of an address, and the dial-up test.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace tarvolin::net {

// The low-order and the high-order byte of a 16-bit word.
constexpr std::uint8_t LoByte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
constexpr std::uint8_t HiByte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }

// The four bytes, in the order given, in decimal joined by ".".
std::string DottedAddress(const std::array<std::uint8_t, 4>& bytes);

// -1 when the registry's "Remote Connection" value of the remote-access key
// is non-zero, else 0. Any failure reads as not connected.
std::int16_t IsDialUpConnected(platform::Registry& registry);

}  // namespace tarvolin::net
