#pragma once
// The allow-list of novr16-ports: the cards whose ports it may grant, one base a line
// in hexadecimal, '#' starting a comment. It is trusted only as a careful tool trusts
// its own configuration: a regular file owned by root and writable by root alone, in
// a folder that is the same.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace ports {

// A card takes 8 ports: base to base+7.
inline constexpr std::uint32_t CARD_PORTS = 8;

// Hexadecimal digits with an optional 0x, nothing else, at most 0xFFFFFFFF.
bool ParseHex(std::string_view text, std::uint32_t& value);

// Why a card at base may not be granted (the PC's own devices, past the port space,
// PCI configuration), or empty when it may.
std::string CardRefusal(std::uint32_t base);

// "300": a base as the list writes it.
std::string BaseText(std::uint16_t base);

// "300-307": the ports of the card at base.
std::string CardPorts(std::uint16_t base);

struct AllowList {
    std::vector<std::uint16_t> bases;  // in the order listed, each once
    std::string error;                 // why nothing may be granted; empty when read
};

// The cards the text lists; any line it cannot accept refuses the whole list, as a
// half-read configuration would grant what nobody meant.
AllowList ParseAllowList(std::string_view text);

// Called with the status of the file and of its folder before they are judged, so a
// test can stand in for what it cannot make, such as a file owned by root.
using StatusAmend = std::function<void(struct stat& file, struct stat& folder)>;

// Reads and parses the list at path if it may be trusted. error names the file and
// the reason: missing, not to be trusted, a bad line, or no card listed.
AllowList LoadAllowList(const std::string& path, const StatusAmend& amend = {});

}  // namespace ports
