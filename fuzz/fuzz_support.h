// What every fuzz target shares: the host's images as heap blocks of their exact
// sizes (so AddressSanitizer's red zones sit right at their ends), zero for every
// input; an
// EngineServices double that touches every byte an engine hands out and never shows a
// box, and a reader that takes fixed-size records from the front of the input.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "abi/engine_services.h"
#include "abi/host_records.h"

namespace veld::fuzz {

// A fault the target itself found (a broken promise of the code under test, not a
// sanitizer report): print it and abort so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "veld fuzz check failed: %s\n", what);
    std::abort();
}
inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// A heap block of exactly `bytes` bytes that lives as long as the process and is
// zeroed again before each input. It comes from malloc itself, so AddressSanitizer's
// red zones sit right at both of its ends and any stray byte is reported. Zeroing
// hands the block's whole pages back to the kernel (they come back as zero pages
// when touched) and clears the partial pages at its ends by hand: an input costs only
// the pages it touched, not a pass over megabytes.
class ZeroedBlock {
  public:
    explicit ZeroedBlock(std::size_t bytes) : size_(bytes) {
        data_ = static_cast<std::uint8_t*>(std::malloc(bytes));
        if (data_ == nullptr) fail("out of memory");
        std::memset(data_, 0, bytes);
    }
    ZeroedBlock(const ZeroedBlock&) = delete;
    ZeroedBlock& operator=(const ZeroedBlock&) = delete;
    ~ZeroedBlock() { std::free(data_); }

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

    void zero() {
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(data_);
        const std::uintptr_t end = begin + size_;
        const std::uintptr_t inner_begin = (begin + page - 1) & ~(page - 1);
        const std::uintptr_t inner_end = end & ~(page - 1);
        if (inner_end <= inner_begin + page) {
            std::memset(data_, 0, size_);
            return;
        }
        std::memset(data_, 0, inner_begin - begin);
        std::memset(data_ + (inner_end - begin), 0, end - inner_end);
        if (madvise(reinterpret_cast<void*>(inner_begin), inner_end - inner_begin, MADV_DONTNEED) !=
            0)
            std::memset(data_ + (inner_begin - begin), 0, inner_end - inner_begin);
    }

  private:
    std::uint8_t* data_;
    std::size_t size_;
};

// The host's RDRAM: exactly kRdramSize bytes, nothing on either side that belongs to
// us; one per process, zero at the start of every input.
inline std::uint8_t* fresh_rdram() {
    static ZeroedBlock image(kRdramSize);
    image.zero();
    return image.data();
}

// A record of T (plain data) on the heap: one per process, left as the last input
// left it; the target resets what it needs (a plain memset keeps its pages resident,
// which costs less than taking them back for records a few hundred KB long).
template <typename T>
T& record() {
    static ZeroedBlock block(sizeof(T));
    return *reinterpret_cast<T*>(block.data());
}

// Reads the whole of a region so that AddressSanitizer checks every byte of it.
inline std::uint32_t touch(const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum = sum * 31u + p[i];
    return sum;
}

// A folder of our own for the files an engine opens ("c:/rsp_dump", the log), made
// once per process under $TMPDIR (else /tmp) and removed when the process exits; the
// files are overwritten by later inputs.
inline const std::string& scratch_dir() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/veld-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch folder");
        return pattern;
    }();
    static const bool cleaned_at_exit = [] {
        return std::atexit([] {
                   std::error_code ignored;
                   std::filesystem::remove_all(scratch_dir(), ignored);
               }) == 0;
    }();
    (void)cleaned_at_exit;
    return dir;
}

// The engines' window on the world during fuzzing. Appends are read byte by byte
// (and must fit the largest chunk an engine may hand over), boxes are checked for
// terminated texts and counted, and files either open inside the scratch folder
// or are refused, as the input chose.
class FuzzServices final : public EngineServices {
  public:
    explicit FuzzServices(bool allow_files, std::uint32_t max_append)
        : allow_files_(allow_files), max_append_(max_append) {}

    void append(const void* source, std::uint32_t length) override {
        check(source != nullptr || length == 0, "append of a null source");
        check(length <= max_append_, "append longer than any chunk an engine forms");
        checksum = checksum * 131u + touch(source, length);
        appended += length;
    }
    void message_box(void*, const char* text, const char* caption) override {
        check(text != nullptr && caption != nullptr, "message box without a text");
        // strlen runs to the terminator: an unterminated text reads past its buffer.
        last_text_length = std::strlen(text);
        last_caption_length = std::strlen(caption);
        ++boxes;
    }
    std::FILE* open_file(const char* path, const char* mode) override {
        check(path != nullptr && mode != nullptr, "open_file without a path");
        ++opens;
        if (!allow_files_) return nullptr;
        // One flat name per drive path: "c:/rsp_dump" -> <scratch>/c_rsp_dump.
        std::string name = scratch_dir() + "/";
        for (const char* p = path; *p != '\0'; ++p)
            name += (*p == '/' || *p == '\\' || *p == ':') ? '_' : *p;
        std::string m;
        for (const char* p = mode; *p != '\0'; ++p)
            if (*p != 't') m += *p;
        return std::fopen(name.c_str(), m.c_str());
    }

    std::uint64_t appended = 0;
    std::uint32_t checksum = 0;
    std::size_t last_text_length = 0;
    std::size_t last_caption_length = 0;
    int boxes = 0;
    int opens = 0;

  private:
    bool allow_files_;
    std::uint32_t max_append_;
};

// A record of plain integers from the front of the input; what the input lacks is zero.
template <typename T>
T take(FuzzedDataProvider& in) {
    T value;
    std::memset(&value, 0, sizeof value);
    in.ConsumeData(&value, sizeof value);
    return value;
}

}  // namespace veld::fuzz
