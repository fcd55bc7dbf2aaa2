// Memories with guard regions around them, so that a plain native test run sees a
// write past either end of an image or a state record, not only the sanitizer
// stages: the guards hold a fixed pattern, and untouched() says whether they still
// do. A read past an end picks up the pattern, which no engine computes by accident.
//
//   GuardedBytes rdram(kRdramSize);          // rdram.data(), rdram[i], begin()/end()
//   ... code under test on rdram.data() ...
//   EXPECT_TRUE(rdram.untouched()) << rdram.damage();
//
//   GuardedRecord<Rsp00State> state;         // state->..., *state, state.get()
//   EXPECT_TRUE(state.untouched()) << state.damage();
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace veld::test {

constexpr std::uint8_t kGuardByte = 0xA5;

namespace detail {
// The first byte of `guard` that lost the pattern, described for a failure message,
// or "" when all of it holds.
inline std::string guard_damage(const std::uint8_t* guard, std::size_t n, const char* where) {
    for (std::size_t i = 0; i < n; ++i) {
        if (guard[i] != kGuardByte) {
            std::ostringstream out;
            out << "guard " << where << " changed at byte " << i << " (0x" << std::hex
                << static_cast<unsigned>(guard[i]) << ")";
            return out.str();
        }
    }
    return {};
}
}  // namespace detail

// A zeroed byte image of `size` bytes between two guard regions of `guard` bytes.
class GuardedBytes {
  public:
    explicit GuardedBytes(std::size_t size, std::size_t guard = 0x10000)
        : guard_(guard), size_(size), bytes_(guard + size + guard, kGuardByte) {
        std::fill(begin(), end(), std::uint8_t{0});
    }

    std::uint8_t* data() { return bytes_.data() + guard_; }
    const std::uint8_t* data() const { return bytes_.data() + guard_; }
    std::size_t size() const { return size_; }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size_; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size_; }
    std::uint8_t& operator[](std::size_t i) { return data()[i]; }
    const std::uint8_t& operator[](std::size_t i) const { return data()[i]; }
    std::uint8_t& at(std::size_t i) {
        if (i >= size_) throw std::out_of_range("offset past the image");
        return data()[i];
    }
    const std::uint8_t& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("offset past the image");
        return data()[i];
    }
    // A copy of the image alone, for comparing before and after.
    std::vector<std::uint8_t> contents() const { return {begin(), end()}; }

    std::string damage() const {
        std::string d = detail::guard_damage(bytes_.data(), guard_, "before the image");
        if (d.empty())
            d = detail::guard_damage(bytes_.data() + guard_ + size_, guard_, "after the image");
        return d;
    }
    bool untouched() const { return damage().empty(); }

  private:
    std::size_t guard_;
    std::size_t size_;
    std::vector<std::uint8_t> bytes_;
};

// A value-initialised record (zero, as in a library's static storage) on the heap,
// between two guard regions.
template <typename T, std::size_t kGuard = 4096>
class GuardedRecord {
  public:
    GuardedRecord() : frame_(std::make_unique<Frame>()) {
        frame_->before.fill(kGuardByte);
        frame_->after.fill(kGuardByte);
    }

    T* get() { return &frame_->value; }
    const T* get() const { return &frame_->value; }
    T& operator*() { return frame_->value; }
    T* operator->() { return &frame_->value; }
    const T& operator*() const { return frame_->value; }
    const T* operator->() const { return &frame_->value; }

    std::string damage() const {
        std::string d = detail::guard_damage(frame_->before.data(), kGuard, "before the record");
        if (d.empty()) d = detail::guard_damage(frame_->after.data(), kGuard, "after the record");
        return d;
    }
    bool untouched() const { return damage().empty(); }

  private:
    struct Frame {
        std::array<std::uint8_t, kGuard> before;
        T value{};
        std::array<std::uint8_t, kGuard> after;
    };
    std::unique_ptr<Frame> frame_;
};

}  // namespace veld::test
