// The rsp00 task loop and the buffer, transfer and output commands.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/rsp00/engine_fixture.h"

namespace veld {
namespace {

using test::Id;
using test::op;
using Engine = test::Rsp00Engine;

TEST_F(Engine, InitiateFillsEveryPageMapEntryWithRdram) {
    EXPECT_EQ(state->page_map.size(), 65535u);
    EXPECT_TRUE(std::all_of(state->page_map.begin(), state->page_map.end(),
                            [&](std::uint8_t* p) { return p == rdram.data(); }));
}

TEST_F(Engine, ListSizeCountsWholeCommandsOnly) {
    // Each command sets loop_address to its own number, so the last one run shows.
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {{0, 0},  {7, 0},  {8, 1}, {15, 1},
                                                             {20, 2}, {24, 3}, {31, 3}};
    for (auto [size, last] : cases) {
        state->registers.loop_address = 0;
        for (std::uint32_t i = 1; i <= 4; ++i) cmd(op(Id::setloop, 0, 0), i);
        EXPECT_EQ(run(size), TaskOutcome::completed);
        EXPECT_EQ(state->registers.loop_address, last) << "list_size " << size;
    }
}

TEST_F(Engine, IdSixteenOrAboveRefusesTheRestOfTheList) {
    for (std::uint32_t bad : {0x10000000u, 0x10ffffffu, 0xff000000u}) {
        services.boxes.clear();
        cmd(op(Id::setloop, 0, 0), 5);
        setbuff(0x10, 0x20, 0x30);
        cmd(bad, 0);
        cmd(op(Id::setloop, 0, 0), 9);
        EXPECT_EQ(run(), TaskOutcome::refused);
        EXPECT_EQ(state->registers.loop_address, 5) << "commands after the refused one do not run";
        EXPECT_EQ(state->registers.count, 0x30) << "commands before it took effect";
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_EQ(services.boxes[0].owner, &window_token);
        EXPECT_EQ(services.boxes[0].text, "Wrong UCODE ... hmm ... Sound blocked");
        EXPECT_EQ(services.boxes[0].caption, "Sound - HLE");
    }
}

TEST_F(Engine, HighestAcceptedWordIsSetloopWithAllFlags) {
    cmd(op(Id::setloop, 0xff, 0xffff), 0x00123456);
    EXPECT_EQ(run(), TaskOutcome::completed);
    EXPECT_EQ(state->registers.loop_address, 0x3456);
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(Engine, IdsWithoutACommandChangeNothing) {
    for (std::uint32_t i = 0; i < 4096; ++i) dbytes()[i] = static_cast<std::uint8_t>(i * 5);
    setbuff(0x100, 0x200, 0x40);
    cmd(op(Id::setbuff, 1, 0x300), AudioCommand::halves(0x400, 0x500));
    cmd(op(Id::setloop, 0, 0), 0x777);
    run();
    for (std::uint32_t id : {0u, 7u, 12u, 14u}) cmd(op(id, 0xff, 0xffff), 0xffffffff);
    run(0);  // puts the list in RDRAM, runs nothing
    const auto before = std::make_unique<rsp00::Rsp00State>(*state);
    const std::vector<std::uint8_t> rdram_before = rdram;
    EXPECT_EQ(run(32), TaskOutcome::completed);  // the four commands already in RDRAM
    EXPECT_EQ(std::memcmp(before.get(), state.get(), sizeof(rsp00::Rsp00State)), 0);
    EXPECT_TRUE(rdram == rdram_before);
    EXPECT_TRUE(services.chunks.empty());
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(Engine, ListPositionWrapsRoundTheImage) {
    list_address = 0xfffffff8;  // the second command lies at offset 0
    cmd(op(Id::setloop, 0, 0), 1);
    cmd(op(Id::setloop, 0, 0), 2);
    run();
    EXPECT_EQ(test::word_at(rdram, 4), 2u);
    EXPECT_EQ(state->registers.loop_address, 2);
}

// The walk reads the commands below the top of the image in one piece each and the
// rest word by word from offset 0 on: four commands with four separate effects, their
// list at, across and past the top and at an offset that is no multiple of 8.
TEST_F(Engine, ListsAcrossTheTopOfTheImageRunEveryCommandInOrder) {
    for (const std::uint32_t at : {0x100003u, 0x100004u, 0x7fffe0u, 0x7fffe8u, 0x7ffff0u, 0x7ffff8u,
                                   0xffffffe8u, 0x807ffff0u}) {
        for (std::uint32_t k = 0; k < 16; ++k) dbytes()[0x100 + k] = 0xee;
        state->registers.loop_address = 0;
        list_address = at;
        setbuff(0x11, 0x22, 0x33);
        cmd(rsp00::encode::setbuff_aux(0x44, 0x55, 0x66));
        cmd(rsp00::encode::setloop(0x77));
        cmd(rsp00::encode::clearbuff(0x100, 16));
        ASSERT_EQ(run(), TaskOutcome::completed) << std::hex << at;
        EXPECT_EQ(state->registers.in, 0x11) << std::hex << at;
        EXPECT_EQ(state->registers.count, 0x33) << std::hex << at;
        EXPECT_EQ(state->registers.aux_a, 0x44) << std::hex << at;
        EXPECT_EQ(state->registers.aux_c, 0x66) << std::hex << at;
        EXPECT_EQ(state->registers.loop_address, 0x77) << std::hex << at;
        EXPECT_TRUE(std::all_of(dbytes() + 0x100, dbytes() + 0x110, [](auto b) { return b == 0; }))
            << std::hex << at;
    }
}

TEST_F(Engine, SetbuffFlagsChooseTheRegisterSet) {
    const std::uint8_t flags[] = {0, 1, 0x80, 0xff};
    for (std::uint8_t f : flags) {
        *state = rsp00::Rsp00State{};
        cmd(op(Id::setbuff, f, 0x1111), AudioCommand::halves(0x2222, 0x3333));
        run();
        const rsp00::Rsp00State& s = *state;
        const bool main = f == 0;
        EXPECT_EQ(s.registers.in, main ? 0x1111 : 0);
        EXPECT_EQ(s.registers.out, main ? 0x2222 : 0);
        EXPECT_EQ(s.registers.count, main ? 0x3333 : 0);
        EXPECT_EQ(s.registers.aux_a, main ? 0 : 0x1111) << int(f);
        EXPECT_EQ(s.registers.aux_b, main ? 0 : 0x2222);
        EXPECT_EQ(s.registers.aux_c, main ? 0 : 0x3333);
    }
}

TEST_F(Engine, LoadbuffExchangesHalvesAndMovesWholeGroups) {
    rdram[0x200] = 0x11, rdram[0x201] = 0x22, rdram[0x202] = 0x33, rdram[0x203] = 0x44;
    rdram[0x204] = 0x55, rdram[0x205] = 0x66, rdram[0x206] = 0x77, rdram[0x207] = 0x88;
    std::fill(dbytes(), dbytes() + 4096, 0xee);
    setbuff(0x80, 0, 6);
    cmd(op(Id::loadbuff, 0, 0), 0x00400200);  // the 4 MB mask drops bit 22
    run();
    const std::uint8_t expected[] = {0x33, 0x44, 0x11, 0x22, 0x77, 0x88, 0x55, 0x66, 0xee};
    for (unsigned b = 0; b < 9; ++b) EXPECT_EQ(dbytes()[0x80 + b], expected[b]) << b;
}

TEST_F(Engine, TransferMasks) {
    // {id, w1, RDRAM offset reached}: loads mask to 4 MB, the save to 8 MB.
    const std::uint32_t cases[][3] = {{4, 0x00400000, 0x000000},
                                      {6, 0x00400000, 0x400000},
                                      {6, 0x00c00010, 0x400010},
                                      {4, 0xffc00020, 0x000020},
                                      {6, 0x807ffff0, 0x7ffff0}};
    for (const auto& c : cases) {
        std::fill(rdram.begin(), rdram.begin() + 0x1000, 0);
        std::fill(rdram.begin() + 0x3ff000, rdram.begin() + 0x401000, 0);
        std::fill(rdram.end() - 0x1000, rdram.end(), 0);
        for (unsigned b = 0; b < 4; ++b) rdram[c[2] + b] = static_cast<std::uint8_t>(0xa0 + b);
        for (unsigned b = 0; b < 4; ++b) dbytes()[0x40 + b] = static_cast<std::uint8_t>(0xb0 + b);
        for (unsigned b = 0; b < 4; ++b) dbytes()[0x80 + b] = 0;
        setbuff(0x80, 0x40, 4);
        cmd(op(c[0], 0, 0), c[1]);
        run();
        if (c[0] == 4) {
            EXPECT_EQ(dbytes()[0x80], 0xa2) << std::hex << c[1];
            EXPECT_EQ(dbytes()[0x82], 0xa0) << std::hex << c[1];
        } else {
            EXPECT_EQ(rdram[c[2] + 2], 0xb0) << std::hex << c[1];
            EXPECT_EQ(rdram[c[2]], 0xb2) << std::hex << c[1];
        }
    }
}

TEST_F(Engine, ClearbuffClearsExactlyTheCount) {
    std::fill(dbytes(), dbytes() + 4096, 0xee);
    cmd(op(Id::clearbuff, 0, 0x101), 0xffff0003);  // w1 high half is not the count
    run();
    EXPECT_EQ(dbytes()[0x100], 0xee);
    for (unsigned b = 0x101; b < 0x104; ++b) EXPECT_EQ(dbytes()[b], 0) << b;
    EXPECT_EQ(dbytes()[0x104], 0xee);
}

TEST_F(Engine, DmemmovCopiesBytesInAscendingOrder) {
    struct Case {
        std::uint16_t source, destination, count;
        std::vector<std::uint8_t> expected;  // bytes from the destination on
    };
    // Source bytes 1, 2, 3, ... at 0x200.
    const Case cases[] = {
        {0x200, 0x300, 5, {1, 2, 3, 4, 5, 0xee}},
        {0x200, 0x300, 0, {0xee}},
        // Destination two above the source: the copy reads what it has just written.
        {0x200, 0x202, 6, {1, 2, 1, 2, 1, 2, 0xee}},
        // One above: the first byte all along.
        {0x200, 0x201, 6, {1, 1, 1, 1, 1, 1, 8}},
        // Overlapping by the source's last byte only: that byte is read as written.
        {0x200, 0x205, 6, {1, 2, 3, 4, 5, 1, 0xee}},
        // Just apart: a plain copy.
        {0x200, 0x206, 6, {1, 2, 3, 4, 5, 6, 0xee}},
        // Destination below the source: a plain copy.
        {0x202, 0x200, 4, {3, 4, 5, 6, 5, 6}},
        // Both ranges wrap round the end of the image.
        {0xffe, 0x7fe, 4, {1, 2, 3, 4, 0xee}},
        // A destination ending on the image's last byte (one memmove), and one byte
        // past it (the byte loop, its last byte at 0): the byte after is DMEM's first.
        {0x200, 0xffa, 6, {1, 2, 3, 4, 5, 6, 0xee}},
        {0x200, 0xffb, 6, {1, 2, 3, 4, 5, 6, 0xee}},
    };
    for (const auto& c : cases) {
        std::fill(dbytes(), dbytes() + 4096, 0xee);
        for (unsigned b = 0; b < 8; ++b)
            dbytes()[(c.source == 0xffe ? 0xffe + b : 0x200 + b) & 4095] =
                static_cast<std::uint8_t>(b + 1);
        cmd(op(Id::dmemmov, 0, c.source), AudioCommand::halves(c.destination, c.count));
        run();
        for (std::size_t b = 0; b < c.expected.size(); ++b)
            EXPECT_EQ(dbytes()[(c.destination + b) & 4095], c.expected[b])
                << std::hex << c.source << "->" << c.destination << " byte " << b;
        // The byte before the destination, where it is not one of the source's eight.
        const unsigned before = (c.destination - 1u) & 4095;
        if (((before - (c.source == 0xffe ? 0xffeu : 0x200u)) & 4095) >= 8) {
            EXPECT_EQ(dbytes()[before], 0xee)
                << std::hex << c.source << "->" << c.destination << " byte before";
        }
    }
}

TEST_F(Engine, LoadadpcmFillsTheCodebookFromItsStart) {
    std::fill(state->codebook.cells.begin(), state->codebook.cells.end(), std::int16_t{0x2e2e});
    for (unsigned b = 0; b < 16; ++b) rdram[0x300 + b] = static_cast<std::uint8_t>(0x10 + b);
    cmd(op(Id::loadadpcm, 0, 6), 0x00400300);  // 6 bytes: two whole groups, from RDRAM 0x300
    cmd(op(Id::loadadpcm, 0, 0), 0x00000000);  // 0 bytes: nothing
    run();
    const auto* cb = reinterpret_cast<const std::uint8_t*>(state->codebook.cells.data());
    const std::uint8_t expected[] = {0x12, 0x13, 0x10, 0x11, 0x16, 0x17, 0x14, 0x15, 0x2e};
    for (unsigned b = 0; b < 9; ++b) EXPECT_EQ(cb[b], expected[b]) << b;
    EXPECT_EQ(state->dmem.cells[0], 0) << "the codebook is not the DMEM image";
    // The smallest count above nothing, 1 byte, still moves one whole group.
    std::fill(state->codebook.cells.begin(), state->codebook.cells.end(), std::int16_t{0x2e2e});
    cmd(op(Id::loadadpcm, 0, 1), 0x00000300);
    run();
    const std::uint8_t one_group[] = {0x12, 0x13, 0x10, 0x11, 0x2e};
    for (unsigned b = 0; b < 5; ++b) EXPECT_EQ(cb[b], one_group[b]) << "count 1, byte " << b;
}

TEST_F(Engine, StateCarriesOverToTheNextTask) {
    for (unsigned b = 0; b < 8; ++b) rdram[0x500 + b] = static_cast<std::uint8_t>(b + 1);
    setbuff(0x40, 0, 8);
    run();
    cmd(op(Id::loadbuff, 0, 0), 0x500);
    run();
    EXPECT_EQ(dbytes()[0x40], 3);
    EXPECT_EQ(dbytes()[0x47], 6);
}

TEST_F(Engine, MicrocodeDumpIsOfferedOnceBeforeTheFirstList) {
    state->ucode_dumped = false;
    cmd(op(0x20u, 0, 0));  // refused at its first command: the dump still came first
    EXPECT_EQ(run(), TaskOutcome::refused);
    EXPECT_TRUE(state->ucode_dumped);
    // The double opens nothing, so the dump stops after its first attempt.
    ASSERT_EQ(services.files.size(), 1u);
    EXPECT_EQ(services.files[0].path, "c:/rsp_dump");
    EXPECT_EQ(services.files[0].mode, "wt");
    run(0);
    EXPECT_EQ(services.files.size(), 1u) << "no later task dumps";
}

// ---- interleave ------------------------------------------------------------------

struct InterleaveCase {
    std::uint16_t count;
    std::uint32_t appended;  // bytes reaching the stream
};

class Interleave : public Engine, public ::testing::WithParamInterface<InterleaveCase> {};

TEST_P(Interleave, JoinsLeftThenRightAndAppendsWholeFrames) {
    const auto [count, appended] = GetParam();
    for (unsigned k = 0; k < 2048; ++k) state->dmem.cells[k] = static_cast<std::int16_t>(k * 3 + 1);
    const std::uint32_t left = 0x000, right = 0x400, out = 0x800;
    std::vector<std::int16_t> l(state->dmem.cells.begin(), state->dmem.cells.begin() + 0x200);
    std::vector<std::int16_t> r(state->dmem.cells.begin() + 0x200,
                                state->dmem.cells.begin() + 0x400);
    setbuff(0, out, count);
    cmd(op(Id::interleave, 0, 0), AudioCommand::halves(left, right));
    run();
    if (appended == 0) {
        EXPECT_TRUE(services.chunks.empty());
        return;
    }
    ASSERT_EQ(services.chunks.size(), 1u);
    const auto& bytes = services.chunks[0];
    ASSERT_EQ(bytes.size(), appended);
    for (std::uint32_t k = 0; k < appended / 4; ++k) {
        const auto at = [&](std::uint32_t b) {
            return static_cast<std::int16_t>(bytes[b] | (bytes[b + 1] << 8));
        };
        EXPECT_EQ(at(4 * k), l[k]) << k;
        EXPECT_EQ(at(4 * k + 2), r[k]) << k;
        EXPECT_EQ(cell(out + 4 * k), l[k]);
    }
}

// Odd counts append the whole last frame (both halves), keeping the stream aligned.
INSTANTIATE_TEST_SUITE_P(Counts, Interleave,
                         ::testing::Values(InterleaveCase{0, 0}, InterleaveCase{1, 4},
                                           InterleaveCase{2, 4}, InterleaveCase{3, 8},
                                           InterleaveCase{0x170, 0x2e0},
                                           InterleaveCase{0x171, 0x2e4}));

TEST_F(Engine, InterleaveTurnsMinus32768IntoMinus32767Only) {
    const std::int16_t left[] = {-32768, -32767, 32767, 0};
    const std::int16_t right[] = {32767, -32768, -1, -32768};
    const std::int16_t frames[] = {-32767, 32767, -32767, -32767, 32767, -1, 0, -32767};
    for (unsigned k = 0; k < 4; ++k) cell(0x100 + 2 * k) = left[k], cell(0x200 + 2 * k) = right[k];
    setbuff(0, 0x300, 8);
    cmd(op(Id::interleave, 0, 0), AudioCommand::halves(0x100, 0x200));
    run();
    ASSERT_EQ(services.chunks.size(), 1u);
    ASSERT_EQ(services.chunks[0].size(), 16u);
    for (unsigned i = 0; i < 8; ++i) {
        const auto& b = services.chunks[0];
        EXPECT_EQ(static_cast<std::int16_t>(b[2 * i] | (b[2 * i + 1] << 8)), frames[i]) << i;
    }
}

TEST_F(Engine, InterleaveInPlaceReadsWhatItHasWritten) {
    // Output over the left buffer: frame 1's left sample is read after frame 0's right
    // sample landed on it.
    cell(0x100) = 10, cell(0x102) = 11;
    cell(0x200) = 20, cell(0x202) = 21;
    setbuff(0, 0x100, 4);
    cmd(op(Id::interleave, 0, 0), AudioCommand::halves(0x100, 0x200));
    run();
    const std::int16_t expected[] = {10, 20, 20, 21};
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(cell(0x100 + 2 * i), expected[i]) << i;
}

// Frames that end on the last byte of DMEM, and (from an odd offset) one byte past
// it, where the last byte wraps to byte 0: the stream gets the frames either way, and
// nothing past DMEM is read or written.
TEST_F(Engine, InterleaveEndingOnTheLastByteAndOneBytePast) {
    for (const std::uint16_t out : {std::uint16_t{0xff0}, std::uint16_t{0xff1}}) {
        SCOPED_TRACE("out " + std::to_string(out));
        services.chunks.clear();
        for (unsigned k = 0; k < 4; ++k) {
            cell(0x100 + 2 * k) = std::int16_t(0x1100 + k);
            cell(0x200 + 2 * k) = std::int16_t(0x2200 + k);
        }
        setbuff(0, out, 8);  // four frames, 16 bytes
        cmd(rsp00::encode::interleave(0x100, 0x200));
        run();
        ASSERT_EQ(services.chunks.size(), 1u);
        const auto& b = services.chunks[0];
        ASSERT_EQ(b.size(), 16u);
        for (unsigned k = 0; k < 4; ++k) {
            EXPECT_EQ(static_cast<std::int16_t>(b[4 * k] | (b[4 * k + 1] << 8)), 0x1100 + k) << k;
            EXPECT_EQ(static_cast<std::int16_t>(b[4 * k + 2] | (b[4 * k + 3] << 8)), 0x2200 + k)
                << k;
        }
    }
}

// Every operand at the end of DMEM (its run ending on the last byte, a frame short of
// it, one byte and one frame past it) and the output coinciding with, overlapping or
// apart from the inputs, against the plain loop on a copy of DMEM: the one-pass zip
// is taken only where it gives the same cells and stream.
TEST_F(Engine, InterleaveAtEveryEdgeAgreesWithThePlainLoop) {
    constexpr std::uint32_t kBytes = 4096;
    const auto get16 = [](const std::vector<std::uint8_t>& m, std::uint32_t b) {
        return static_cast<std::int16_t>(m[b % kBytes] | (m[(b + 1) % kBytes] << 8));
    };
    const auto set16 = [](std::vector<std::uint8_t>& m, std::uint32_t b, std::int16_t v) {
        m[b % kBytes] = static_cast<std::uint8_t>(v & 0xff);
        m[(b + 1) % kBytes] = static_cast<std::uint8_t>((v >> 8) & 0xff);
    };
    std::vector<std::uint32_t> places;  // for a run of `frames` 2-byte samples
    const std::uint32_t frames = 8;
    for (const std::int32_t past : {-4, -2, -1, 0, 1, 2, 4})
        places.push_back(static_cast<std::uint32_t>(kBytes - 2 * frames + past));
    places.push_back(0x100);
    std::uint32_t round = 0;
    for (const std::uint32_t left : places) {
        // Coinciding, overlapping from either side, over the last part of the left or
        // the right run only, apart, and at the end of DMEM.
        for (const std::uint32_t out :
             {left, left + 4, left - 8, left + 2 * frames - 4, 0x600 + 2 * frames - 4, 0x400u,
              kBytes - 4 * frames, kBytes - 4 * frames + 2, kBytes - 4 * frames - 4}) {
            const std::uint32_t right = round % 2 == 0 ? 0x600 : left ^ 0x800;
            SCOPED_TRACE("left " + std::to_string(left) + " right " + std::to_string(right) +
                         " out " + std::to_string(out));
            ++round;
            std::vector<std::uint8_t> model(kBytes);
            for (std::uint32_t b = 0; b < kBytes; ++b)
                model[b] = static_cast<std::uint8_t>(b * 7 + round);
            model[(left + 2) % kBytes] = 0x00, model[(left + 3) % kBytes] = 0x80;  // -32768
            std::memcpy(state->dmem.cells.data(), model.data(), kBytes);
            for (std::uint32_t k = 0; k < frames; ++k) {
                const auto unpin = [](std::int16_t v) {
                    return v == -32768 ? std::int16_t{-32767} : v;
                };
                set16(model, out + 4 * k, unpin(get16(model, left + 2 * k)));
                set16(model, out + 4 * k + 2, unpin(get16(model, right + 2 * k)));
            }
            std::vector<std::uint8_t> stream(4 * frames);
            for (std::uint32_t b = 0; b < stream.size(); ++b) stream[b] = model[(out + b) % kBytes];
            services.chunks.clear();
            setbuff(0, out % kBytes, 2 * frames);
            cmd(rsp00::encode::interleave(static_cast<std::uint16_t>(left % kBytes),
                                          static_cast<std::uint16_t>(right % kBytes)));
            run();
            std::vector<std::uint8_t> cells(kBytes);
            std::memcpy(cells.data(), state->dmem.cells.data(), kBytes);
            EXPECT_EQ(cells, model);
            ASSERT_EQ(services.chunks.size(), 1u);
            EXPECT_EQ(services.chunks[0], stream);
        }
    }
}

TEST_F(Engine, InterleaveRoundTheEndOfDmemStreamsInOrder) {
    for (unsigned k = 0; k < 4; ++k)
        cell(0x100 + 2 * k) = std::int16_t(100 + k), cell(0x200 + 2 * k) = std::int16_t(200 + k);
    setbuff(0, 0xff8, 8);  // 16 bytes from 0xff8: the last two frames land at 0..7
    cmd(op(Id::interleave, 0, 0), AudioCommand::halves(0x100, 0x200));
    run();
    ASSERT_EQ(services.chunks.size(), 1u);
    const auto& b = services.chunks[0];
    ASSERT_EQ(b.size(), 16u);
    const std::int16_t expected[] = {100, 200, 101, 201, 102, 202, 103, 203};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<std::int16_t>(b[2 * i] | (b[2 * i + 1] << 8)), expected[i]) << i;
    EXPECT_EQ(state->dmem.cells[0], 102);
    EXPECT_EQ(state->dmem.cells[3], 203);
}

// Every command at the edge of its stores: offsets near 4095 and past it, counts of
// 0xffff, records at the end of RDRAM. The RDRAM image is exactly kRdramSize bytes and
// Rsp00Dmem ends the heap-allocated state, so the sanitizer sees any escape; the page
// map and codebook, which lie next to the other stores, must come back unchanged.
TEST_F(Engine, NothingOutsideTheStoresIsTouchedWhateverTheList) {
    for (unsigned k = 0; k < 2048; ++k) state->codebook.cells[k] = static_cast<std::int16_t>(k);
    cmd(op(Id::setbuff, 0, 0xfffe), AudioCommand::halves(0xfff3, 0xffff));
    cmd(op(Id::setbuff, 1, 0xffff), AudioCommand::halves(0x0fff, 0xfffd));
    cmd(op(Id::setloop, 0, 0), 0xfffc);
    cmd(op(Id::loadbuff, 0, 0), 0xfffffffd);
    cmd(op(Id::savebuff, 0, 0), 0xfffffffe);
    cmd(op(Id::clearbuff, 0, 0xfff1), 0xffff);
    cmd(op(Id::dmemmov, 0, 0xffff), AudioCommand::halves(0xfff0, 0xffff));
    cmd(op(Id::adpcm, 1, 0), 0xfffffff3);
    cmd(op(Id::adpcm, 2, 0), 0x7ffffffd);
    cmd(op(Id::resample, 1, 0xffff), 0xfffffff1);
    cmd(op(Id::resample, 0, 0xffff), 0x7ffffffe);
    cmd(op(Id::setvol, 2, 0x7fff), 0x2000);
    cmd(op(Id::envmixer, 1, 0), 0xfffffffd);
    cmd(op(Id::envmixer, 0, 0), 0xffffffe9);
    cmd(op(Id::interleave, 0, 0), AudioCommand::halves(0xffff, 0xfffe));
    const auto codebook_before = state->codebook;
    list_address = 0x200000;  // clear of every range the list writes
    EXPECT_EQ(run(), TaskOutcome::completed);
    EXPECT_EQ(state->registers.loop_address, 0xfffc);
    EXPECT_TRUE(std::all_of(state->page_map.begin(), state->page_map.end(),
                            [&](std::uint8_t* p) { return p == rdram.data(); }));
    EXPECT_EQ(std::memcmp(&codebook_before, &state->codebook, sizeof(rsp00::Rsp00Dmem)), 0);
    ASSERT_EQ(services.chunks.size(), 1u);
    EXPECT_EQ(services.chunks[0].size(), 0x20000u);
}

}  // namespace
}  // namespace veld
