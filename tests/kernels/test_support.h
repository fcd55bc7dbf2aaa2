// Memory helpers shared by the kernel and rsp00 engine tests; the engine services
// double is the shared one of tests/support.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "abi/host_records.h"
#include "tests/support/guarded.h"
#include "tests/support/recording_services.h"

namespace veld::test {

// An RDRAM image of exactly the size every engine requires, between guard regions:
// an access past either end is seen by a plain run (untouched()), not only by the
// address sanitizer.
inline GuardedBytes make_rdram() {
    return GuardedBytes(kRdramSize);
}

// Console views of a host-order image (a std::vector or a GuardedBytes): byte a lies
// at a ^ 3, half-word a at a ^ 2.
template <typename Image>
void put_console_byte(Image& image, std::uint32_t a, std::uint8_t v) {
    image.at(a ^ 3u) = v;
}
template <typename Image>
void put_console_half(Image& image, std::uint32_t a, std::int32_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    put_console_byte(image, a, static_cast<std::uint8_t>(u >> 8));
    put_console_byte(image, a + 1, static_cast<std::uint8_t>(u & 0xff));
}
template <typename Image>
std::int16_t console_half(const Image& image, std::uint32_t a) {
    const unsigned hi = image.at(a ^ 3u);
    const unsigned lo = image.at((a + 1) ^ 3u);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((hi << 8) | lo));
}
template <typename Image>
void put_word(Image& image, std::uint32_t offset, std::uint32_t v) {
    for (unsigned b = 0; b < 4; ++b) image.at(offset + b) = static_cast<std::uint8_t>(v >> (8 * b));
}
template <typename Image>
std::uint32_t word_at(const Image& image, std::uint32_t offset) {
    std::uint32_t v = 0;
    for (unsigned b = 0; b < 4; ++b) v |= std::uint32_t{image.at(offset + b)} << (8 * b);
    return v;
}

}  // namespace veld::test
