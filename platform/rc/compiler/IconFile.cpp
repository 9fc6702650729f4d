/*
 * Checks an icon file held in memory from front to back, first the header, then the directory,
 * then each image's range, and returns the first fault as text; the order matters, since the size
 * checks keep the unchecked reads after them in bounds.
 */
#include "IconFile.h"

namespace rc::compiler {

namespace {

std::uint32_t Read16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t Read32(std::span<const std::uint8_t> b, std::size_t at)
{
    return Read16(b, at) | (Read16(b, at + 2) << 16);
}

}  // namespace

// icon file := reserved(0) type(1) count { width height colours reserved planes
//              bitCount bytesInImage(32) imageOffset(32) } images...
std::optional<std::string> CheckIconFile(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t kHeader = 6, kEntry = 16;
    if (bytes.size() < kHeader)
        return "too short for an icon file";
    if (Read16(bytes, 0) != 0 || Read16(bytes, 2) != 1)
        return "not an icon file (bad header)";
    const std::size_t count = Read16(bytes, 4);
    if (count == 0)
        return "icon file holds no image";
    if (kHeader + kEntry * count > bytes.size())
        return "icon directory runs past the end of the file";
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kHeader + kEntry * i;
        // Held in 64 bits so that the sum below cannot wrap: in 32 bits 0xFFFFFFF0 + 0x20 would be
        // 0x10 and pass.
        const std::uint64_t size = Read32(bytes, entry + 8);
        const std::uint64_t offset = Read32(bytes, entry + 12);
        // An image may not overlap the directory: with two entries the lowest offset accepted is 6
        // + 16 * 2 = 38.
        if (size == 0 || offset < kHeader + kEntry * count || offset + size > bytes.size())
            return "icon image " + std::to_string(i + 1) + " lies outside the file";
    }
    return std::nullopt;
}

}  // namespace rc::compiler
