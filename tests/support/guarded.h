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
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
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

// A zeroed image of `size` elements between two guard regions of `guard` elements.
template <typename T>
class GuardedArray {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    explicit GuardedArray(std::size_t size, std::size_t guard = 0x10000 / sizeof(T))
        : guard_(guard), size_(size), elements_(guard + size + guard) {
        std::memset(elements_.data(), kGuardByte, elements_.size() * sizeof(T));
        std::fill(begin(), end(), T{});
    }

    T* data() { return elements_.data() + guard_; }
    const T* data() const { return elements_.data() + guard_; }
    std::size_t size() const { return size_; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T& at(std::size_t i) {
        if (i >= size_) throw std::out_of_range("index past the image");
        return data()[i];
    }
    const T& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("index past the image");
        return data()[i];
    }
    // A copy of the image alone, for comparing before and after.
    std::vector<T> contents() const { return {begin(), end()}; }
    operator std::vector<T>() const { return contents(); }
    friend bool operator==(const GuardedArray& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

    std::string damage() const {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(elements_.data());
        const std::size_t guard_bytes = guard_ * sizeof(T);
        std::string d = detail::guard_damage(bytes, guard_bytes, "before the image");
        if (d.empty()) {
            d = detail::guard_damage(bytes + guard_bytes + size_ * sizeof(T), guard_bytes,
                                     "after the image");
        }
        return d;
    }
    bool untouched() const { return damage().empty(); }

  private:
    std::size_t guard_;
    std::size_t size_;
    std::vector<T> elements_;
};

using GuardedBytes = GuardedArray<std::uint8_t>;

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
