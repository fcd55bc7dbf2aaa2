// `veld-host rom`'s packer: the image's layout, the replay stream read back as the
// console program walks it (the RDRAM it builds, in the console's byte order, must be
// the capture's, in the host's), and the refusals with their reasons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi/host_records.h"
#include "capture/capture_model.h"
#include "host/rom_image.h"
#include "rom/replay_format.h"
#include "rom/rom_program.h"

namespace veld::host {
namespace {

std::uint32_t be_word(const std::vector<std::uint8_t>& image, std::size_t at) {
    return std::uint32_t{image[at]} << 24 | std::uint32_t{image[at + 1]} << 16 |
           std::uint32_t{image[at + 2]} << 8 | image[at + 3];
}

// The program's view: what the stream does to RDRAM (console order), task by task,
// and the task headers and audio interface writes it makes.
struct Walk {
    std::vector<std::uint8_t> rdram = std::vector<std::uint8_t>(kRdramSize);  // console order
    std::vector<std::vector<std::uint8_t>> rdram_at_task;  // host order, at each task
    std::vector<AudioTask> headers;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> dac_rates, buffers;
};

Walk walk(const std::vector<std::uint8_t>& image) {
    Walk w;
    const std::size_t s = VELD_REPLAY_STREAM_OFFSET;
    EXPECT_EQ(be_word(image, s), VELD_REPLAY_MAGIC);
    const std::uint32_t initial = be_word(image, s + 4), initial_at = be_word(image, s + 8);
    EXPECT_EQ(initial % 8, 0u);
    EXPECT_EQ(initial_at % 8, 0u);
    std::memcpy(w.rdram.data(), image.data() + initial_at, initial);
    std::size_t p = be_word(image, s + 12);
    for (;;) {
        const std::uint32_t tag = be_word(image, p);
        if (tag == VELD_REPLAY_RUN) {
            const std::uint32_t address = be_word(image, p + 4), length = be_word(image, p + 8);
            EXPECT_LE(address + length, kRdramSize);
            std::memcpy(w.rdram.data() + address, image.data() + p + 12, length);
            p += 12 + ((length + 3) & ~3u);
        } else if (tag == VELD_REPLAY_TASK) {
            std::uint32_t words[16];
            for (int i = 0; i < 16; ++i) words[i] = be_word(image, p + 4 + 4 * i);
            AudioTask t;
            std::memcpy(&t, words, sizeof(t));
            w.headers.push_back(t);
            std::vector<std::uint8_t> host(kRdramSize);
            for (std::size_t a = 0; a < kRdramSize; ++a) host[a ^ 3] = w.rdram[a];
            w.rdram_at_task.push_back(std::move(host));
            p += 68;
        } else if (tag == VELD_REPLAY_DACRATE) {
            w.dac_rates.emplace_back(be_word(image, p + 4), be_word(image, p + 8));
            p += 12;
        } else if (tag == VELD_REPLAY_AIBUF) {
            w.buffers.emplace_back(be_word(image, p + 4), be_word(image, p + 8));
            p += 12;
        } else {
            EXPECT_EQ(tag, VELD_REPLAY_END);
            break;
        }
    }
    return w;
}

std::vector<std::uint8_t> pack(const capture::Capture& c, const RomOptions& options = {}) {
    const std::vector<std::uint8_t> file = capture::serialize_capture(c, {.compress = false});
    auto reader = capture::StreamReader::from_bytes(file, "test");
    return pack_rom(*reader, {rom::boot_block(), rom::replay_program()}, options);
}

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}

class RomImage : public ::testing::Test {
  protected:
    void SetUp() override {
        if (rom::replay_program().empty()) GTEST_SKIP() << "built without the MIPS cross compiler";
    }
};

TEST_F(RomImage, HeaderBootAndProgramInTheirPlaces) {
    capture::Capture c;
    c.tasks.push_back({{}, AudioTask{}});
    const std::vector<std::uint8_t> image = pack(c, {.country = 'P'});
    EXPECT_EQ(be_word(image, 0), 0x80371240u);
    EXPECT_EQ(image[0x3E], 'P');
    EXPECT_EQ(image.size() % 4096, 0u);
    EXPECT_TRUE(
        std::equal(rom::boot_block().begin(), rom::boot_block().end(), image.begin() + 0x40));
    EXPECT_TRUE(std::equal(rom::replay_program().begin(), rom::replay_program().end(),
                           image.begin() + VELD_REPLAY_PROGRAM_OFFSET));
}

// Changes at every alignment of start and length become console-order runs that
// rebuild exactly the host-order RDRAM the capture describes, before each task; the
// headers go as the RSP reads them, typed as audio tasks.
TEST_F(RomImage, TheStreamRebuildsTheCapturesRdramAtEveryTask) {
    capture::Capture c;
    c.initial_rdram = pattern(0x2003, 1);  // not a whole word: the rest is zero
    std::vector<std::uint8_t> host(kRdramSize);
    std::copy(c.initial_rdram.begin(), c.initial_rdram.end(), host.begin());
    std::vector<std::vector<std::uint8_t>> want;
    struct Change {
        std::uint32_t offset, length;
    } const cases[] = {{0x1000, 1}, {0x1001, 2}, {0x1003, 2}, {0x2002, 9},        {0x3000, 64},
                       {0x4001, 3}, {0x5003, 1}, {0x6002, 6}, {kRdramSize - 3, 3}};
    std::uint8_t seed = 50;
    for (const Change& k : cases) {
        capture::CaptureTask t;
        t.header.task_type = 0;  // as a host that leaves no type would
        t.header.list_address = k.offset;
        t.changes.push_back({k.offset, pattern(k.length, seed++)});
        std::copy(t.changes[0].bytes.begin(), t.changes[0].bytes.end(), host.begin() + k.offset);
        want.push_back(host);
        c.tasks.push_back(std::move(t));
    }
    const Walk w = walk(pack(c));
    ASSERT_EQ(w.headers.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(w.headers[i].task_type, 2u);
        EXPECT_EQ(w.headers[i].list_address, cases[i].offset);
        EXPECT_TRUE(w.rdram_at_task[i] == want[i]) << "task " << i;
    }
}

TEST_F(RomImage, AudioInterfaceEventsBecomeRegisterWrites) {
    capture::Capture c;
    c.tasks.push_back({{}, AudioTask{}});
    c.tasks.push_back({{}, AudioTask{}});
    c.events.push_back({0, capture::AiEvent::dac_rate_changed, {0, 0, 1, 0, 1520, 15}, {}});
    c.events.push_back(
        {1, capture::AiEvent::length_changed, {0x80100000, 16, 1, 0, 1520, 15}, pattern(16, 9)});
    c.events.push_back(
        {2, capture::AiEvent::length_changed, {0x100010, 8, 1, 0, 1000, 15}, pattern(8, 3)});
    const Walk w = walk(pack(c));
    using P = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(w.dac_rates, (std::vector<P>{{1520, 15}, {1000, 15}}));
    EXPECT_EQ(w.buffers, (std::vector<P>{{0x100000, 16}, {0x100010, 8}}));
    // The buffers' bytes are in RDRAM (console order) where the interface reads them.
    const std::vector<std::uint8_t> first = pattern(16, 9);
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(w.rdram[(0x100000 + i) ^ 3], first[i]);
}

// An image exactly at the limit is packed; one byte less of limit refuses it.
TEST_F(RomImage, AnImageExactlyAtTheLimitIsPacked) {
    capture::Capture c;
    c.initial_rdram = pattern(0x1000, 4);
    c.tasks.push_back({{}, AudioTask{}});
    const std::size_t size = pack(c).size();
    EXPECT_EQ(pack(c, {.limit = size}).size(), size);
    EXPECT_THROW(pack(c, {.limit = size - 1}), RomError);
}

TEST_F(RomImage, RefusesWithTheReason) {
    capture::Capture big;
    big.initial_rdram = pattern(0x40000, 1);
    big.tasks.push_back({{}, AudioTask{}});
    try {
        pack(big, {.limit = 0x20000});
        ADD_FAILURE() << "an image over the limit was packed";
    } catch (const RomError& e) {
        EXPECT_NE(std::string(e.what()).find("cartridge limit"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("initial RDRAM"), std::string::npos) << e.what();
    }
    // Without the program built in.
    const std::vector<std::uint8_t> whole = capture::serialize_capture(big, {.compress = false});
    auto reader = capture::StreamReader::from_bytes(whole, "no program");
    EXPECT_THROW(pack_rom(*reader, {}, {}), RomError);
}

}  // namespace
}  // namespace veld::host
