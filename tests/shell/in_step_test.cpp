// The stream in step (audio_out/in_step.h) through the shell, against the fake
// platform: the test owns the clock and moves the ring's play cursor itself.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio_out/in_step.h"
#include "plugin/plugin_shell.h"
#include "tests/support/fake_platform.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace veld;
using audio_out::kClockMpal;
using audio_out::kClockNtsc;
using audio_out::kClockPal;
using test::FakeBackend;
using test::FakeBuffer;
using test::ScopedBackend;

std::vector<std::uint8_t> g_chunk;

TaskOutcome append_chunk(const HostMemory&, EngineServices& services) {
    services.append(g_chunk.data(), static_cast<std::uint32_t>(g_chunk.size()));
    return TaskOutcome::completed;
}
constexpr BuildEngine kAppender{nullptr, append_chunk};

TEST(InStepRate, ByCountryAndRegister) {
    const struct {
        std::uint8_t country;
        std::uint32_t clock;
    } countries[] = {{'E', kClockNtsc}, {'J', kClockNtsc}, {'P', kClockPal}, {'D', kClockPal},
                     {'U', kClockPal},  {'B', kClockMpal}, {0, kClockNtsc}};
    for (const auto& c : countries) {
        std::array<std::uint8_t, 64> header{};
        header[0x3E ^ 3] = c.country;  // host-order words, as RDRAM
        EXPECT_EQ(audio_out::video_clock_of_header(header.data()), c.clock) << c.country;
    }
    EXPECT_EQ(audio_out::video_clock_of_header(nullptr), kClockNtsc);

    const struct {
        std::uint32_t clock;
        std::uint32_t reg;
        std::uint32_t rate;  // 0: ignored
    } rates[] = {
        {kClockNtsc, 1520, 32006},    // 48,681,812 / 1521
        {kClockPal, 1551, 31995},     // 49,656,530 / 1552
        {kClockMpal, 1519, 31992},    // 48,628,316 / 1520
        {kClockNtsc, 2207, 22048},    // 22,050 Hz games
        {kClockNtsc, 1103, 44096},    // 44,100
        {kClockNtsc, 1013, 48010},    // 48,000
        {kClockNtsc, 12169, 4000},    // 4,000.15: the lowest kept
        {kClockNtsc, 12170, 0},       // 3,999.8: below
        {kClockNtsc, 507, 95830},     // the highest kept
        {kClockNtsc, 506, 0},         // 96,019: above
        {kClockNtsc, 0, 0},           // the whole clock
        {kClockNtsc, 0xFFFFFFFF, 0},  // only the register's 14 bits: 16,384, 2,971 Hz
        {kClockNtsc, 0xFFFF0000 | 1520, 32006},
    };
    for (const auto& r : rates) {
        EXPECT_EQ(audio_out::dac_rate(r.clock, r.reg), r.rate) << r.clock << " " << r.reg;
    }
}

class InStep : public ::testing::Test {
  protected:
    FakeBackend fake;
    ScopedBackend use{fake};
    PluginState state;
    std::vector<std::uint8_t> rdram = std::vector<std::uint8_t>(kRdramSize);
    std::vector<std::uint8_t> dmem = std::vector<std::uint8_t>(0x1000);
    std::array<std::uint8_t, 64> header{};
    std::uint32_t dacrate = 1520;  // 32,006 Hz on NTSC
    std::uint32_t length = 0;
    settings::AudioSettings settings;

    void SetUp() override {
        state.sweep_between_chunks = false;  // the test sweeps through its chunks alone
        settings.timing.value = settings::Timing::in_step;
        header[0x3E ^ 3] = 'E';
    }
    std::int32_t initiate() {
        FullAudioHostInfo info{};
        info.rom_header = header.data();
        info.rdram = rdram.data();
        info.dmem = dmem.data();
        info.ai_dacrate_reg = &dacrate;
        info.ai_len_reg = &length;
        return initiate_audio(state, info, kAppender, settings);
    }
    FakeBuffer& ring() { return *fake.ring(); }
    std::uint32_t lead() const { return audio_out::lead_bytes(state.in_step); }
    // A chunk of `bytes` whose every byte is `fill`, handed over as a task does.
    void task(std::uint32_t bytes, std::uint8_t fill) {
        g_chunk.assign(bytes, fill);
        process_alist(state, kAppender);
    }
    // The ring's bytes [offset, offset + n) are all `fill`.
    bool holds(std::uint32_t offset, std::uint32_t n, std::uint8_t fill) {
        for (std::uint32_t i = 0; i < n; ++i) {
            if (ring().bytes[(offset + i) % ring().bytes.size()] != fill) return false;
        }
        return true;
    }
    // The device plays on as time passes (a hold's sleeps move the cursor).
    void device_plays() {
        fake.on_sleep = [this](std::uint32_t ms) {
            const std::uint32_t bytes = state.in_step.device_rate * ms / 1000 * 4;
            ring().play_position =
                (ring().play_position + bytes) & (audio_out::kInStepRingSize - 1);
        };
    }
};

TEST_F(InStep, RingPlaysAtTheDacRateAndFollowsItsChanges) {
    header[0x3E ^ 3] = 'P';
    dacrate = 1551;
    ASSERT_EQ(initiate(), 1);
    EXPECT_EQ(ring().desc.buffer_bytes, audio_out::kInStepRingSize);
    EXPECT_NE(ring().desc.flags & platform::kBufferCtrlFrequency, 0u);
    EXPECT_EQ(ring().frequencies, (std::vector<std::uint32_t>{31995}));
    dacrate = 2207;  // 22,500 on PAL
    ai_dacrate_changed(state);
    dacrate = 0;  // out of range: ignored, the last good rate stays
    ai_dacrate_changed(state);
    dacrate = 0x3FFF;
    ai_dacrate_changed(state);
    EXPECT_EQ(ring().frequencies, (std::vector<std::uint32_t>{31995, 22489}));
    EXPECT_EQ(state.in_step.rate, 22489u);
    EXPECT_TRUE(fake.message_boxes.empty());
}

TEST_F(InStep, RateTheDeviceRefusesIsSaidOnceAndTheNearestIsUsed) {
    dacrate = 1013;  // 48,010 Hz
    ASSERT_EQ(initiate(), 1);
    ring().max_frequency = 44100;
    dacrate = 1013;
    state.in_step.rate = 0;  // take the register again
    ai_dacrate_changed(state);
    dacrate = 506 + 1;  // 95,830
    ai_dacrate_changed(state);
    EXPECT_EQ(state.in_step.device_rate, 44100u);
    ASSERT_EQ(fake.message_boxes.size(), 1u);
    EXPECT_EQ(fake.message_boxes[0].text,
              "The sound device cannot play the game's rate of 48010 Hz; it plays 44100 Hz "
              "instead.");
}

TEST_F(InStep, FirstChunkLandsTheLeadAheadAndTheNextFollowIt) {
    ASSERT_EQ(initiate(), 1);
    ring().play_position = 1000;  // the player is somewhere in the ring
    task(2000, 0x11);
    const std::uint32_t at = 1000 + lead();
    EXPECT_EQ(lead(), 32006u * 40 / 1000 * 4);
    EXPECT_TRUE(holds(at, 2000, 0x11));
    EXPECT_TRUE(holds(at - 4, 4, 0) && holds(at + 2000, 4, 0));
    // The player moves on, still behind the writer: the next chunk follows on.
    ring().play_position = 1000 + 800;
    task(2000, 0x22);
    EXPECT_TRUE(holds(at + 2000, 2000, 0x22));
    EXPECT_EQ(state.in_step.restarts, 0u);
    EXPECT_EQ(state.in_step.last_lead_bytes, lead() + 2000 - 800);
    EXPECT_TRUE(ring().positions_set.empty());  // the player is never moved
}

TEST_F(InStep, WhatThePlayerPassedIsSilenced) {
    ASSERT_EQ(initiate(), 1);
    task(4000, 0x11);
    const std::uint32_t at = lead();
    ring().play_position = at + 3000;  // three quarters of the chunk heard
    task(400, 0x22);
    EXPECT_TRUE(holds(at, 3000, 0));
    EXPECT_TRUE(holds(at + 3000, 1000, 0x11));  // not heard yet: kept
    EXPECT_TRUE(holds(at + 4000, 400, 0x22));
}

// A driver whose Lock hands out more than was asked: only what the player passed is
// silenced, never the unheard bytes past it.
TEST_F(InStep, ADriverHandingOutMoreThanAskedSilencesOnlyWhatThePlayerPassed) {
    ASSERT_EQ(initiate(), 1);
    ring().lock_oversize = 0x40;
    task(4000, 0x11);
    const std::uint32_t at = lead();
    ring().play_position = at + 3000;
    task(400, 0x22);
    EXPECT_TRUE(holds(at, 3000, 0));
    EXPECT_TRUE(holds(at + 3000, 1000, 0x11));
    EXPECT_TRUE(holds(at + 4000, 400, 0x22));
}

// A play cursor that steps back a little (an estimate between the device's blocks)
// has played nothing since: the chunks ahead of it stay, and the next follows on.
TEST_F(InStep, CursorSteppingBackSilencesNothing) {
    ASSERT_EQ(initiate(), 1);
    ring().play_position = 8000;
    task(2000, 0x11);
    const std::uint32_t at = 8000 + lead();
    ring().play_position = 8000 - 64;
    task(2000, 0x22);
    EXPECT_TRUE(holds(at, 2000, 0x11));
    EXPECT_TRUE(holds(at + 2000, 2000, 0x22));
    EXPECT_EQ(state.in_step.restarts, 0u);
    ring().play_position = 8000 + 1000;  // and on: what it passed from 8000 on goes
    task(400, 0x33);
    EXPECT_TRUE(holds(8000, 1000, 0));
    EXPECT_TRUE(holds(at, 2000, 0x11));
}

TEST_F(InStep, WriterAtOrBehindThePlayerStartsAgainAtTheLead) {
    ASSERT_EQ(initiate(), 1);
    task(4000, 0x11);
    std::uint32_t passed = 0;
    for (const std::uint32_t past : {0u, 5000u}) {  // at the writer, then past it
        const std::uint32_t play = state.output.write_cursor + past;
        ring().play_position = play;
        task(400, 0x22);
        EXPECT_TRUE(holds(play + lead(), 400, 0x22)) << past;
        task(400, 0x33);  // and on from there
        EXPECT_TRUE(holds(play + lead() + 400, 400, 0x33)) << past;
        passed = play;
    }
    EXPECT_EQ(state.in_step.restarts, 2u);
    EXPECT_TRUE(holds(0, passed, 0));  // everything the player passed is silence
}

TEST_F(InStep, StallLongerThanHalfTheRingIsHeardAsSilence) {
    ASSERT_EQ(initiate(), 1);
    task(4000, 0x11);
    // The host stalls for 20 s; the player has gone round several times and stops
    // where it started.
    fake.clock_us += 20'000'000;
    task(400, 0x22);
    EXPECT_TRUE(holds(lead() + 400, 3600, 0));  // the rest of the old chunk is gone
    EXPECT_TRUE(holds(lead(), 400, 0x22));      // the new one at the lead again
    EXPECT_EQ(state.in_step.restarts, 1u);
}

TEST_F(InStep, PastTwiceTheLeadDropCountsAndWritesNothing) {
    settings.sync.value = settings::Sync::drop;
    ASSERT_EQ(initiate(), 1);
    const std::uint32_t chunk = lead() / 2;
    for (int i = 0; i < 3; ++i) task(chunk, 0x11);  // the writer now ends at 2.5 leads
    task(chunk, 0x22);
    EXPECT_EQ(state.in_step.dropped, 1u);
    EXPECT_FALSE(holds(lead() + 3 * chunk, 4, 0x22));
    EXPECT_EQ(fake.sleeps, 0);
    // Once the player has come back within twice the lead, chunks follow on again.
    ring().play_position = chunk;
    task(chunk, 0x33);
    EXPECT_TRUE(holds(lead() + 3 * chunk, chunk, 0x33));
}

// Wait holds from the lead on: a chunk that would land further ahead, within twice
// the lead or past it, is held until the player has come back to the lead.
TEST_F(InStep, AheadOfTheLeadWaitHoldsUntilTheLeadIsBack) {
    ASSERT_EQ(initiate(), 1);
    const std::uint32_t chunk = lead() / 2;
    task(chunk, 0x11);  // lands at the lead; the writer ends 1.5 leads ahead
    device_plays();
    const struct {
        std::uint32_t stall_ms;  // the device plays on alone first (the host is late)
        std::uint64_t held_us;   // then the next chunk holds the host this long
    } cases[] = {
        {0, 20'000},  // 1.5 leads ahead: back to one takes half a lead
        {10, 10'000},
        {25, 0},  // already within the lead: written at once
    };
    std::uint32_t end = lead() + chunk;
    for (const auto& c : cases) {
        if (c.stall_ms != 0) fake.sleep_ms(c.stall_ms);
        const std::uint64_t before = fake.clock_us;
        task(chunk, 0x22);
        EXPECT_EQ(fake.clock_us - before, c.held_us) << c.stall_ms;
        EXPECT_TRUE(holds(end, chunk, 0x22)) << c.stall_ms;  // in order, nothing lost
        EXPECT_LE(state.in_step.last_lead_bytes, lead()) << c.stall_ms;
        end += chunk;
    }
}

TEST_F(InStep, PastTwiceTheLeadWaitHoldsUntilTheLeadIsBack) {
    ASSERT_EQ(initiate(), 1);
    const std::uint32_t chunk = lead() * 3 / 2;
    task(chunk, 0x11);  // lands at the lead: the writer ends 2.5 leads ahead
    device_plays();
    const std::uint64_t before = fake.clock_us;
    task(chunk, 0x22);
    EXPECT_EQ(fake.clock_us - before, 60'000u);  // 1.5 leads of 40 ms
    EXPECT_EQ(state.in_step.dropped, 0u);
    EXPECT_TRUE(holds(lead() + chunk, chunk, 0x22));
}

TEST_F(InStep, WaitWithAStoppedDeviceHoldsAtMostItsBoundThenDrops) {
    ASSERT_EQ(initiate(), 1);
    const std::uint32_t chunk = lead() / 2;
    for (int i = 0; i < 3; ++i) task(chunk, 0x11);
    for (int call = 0; call < 3; ++call) {
        const std::uint64_t before = fake.clock_us;
        task(chunk, 0x22);
        EXPECT_EQ(fake.clock_us - before, audio_out::kMaxHoldMs * 1000u) << call;
    }
    EXPECT_EQ(state.in_step.dropped, 3u);
    EXPECT_FALSE(holds(lead() + 3 * chunk, 4, 0x22));
}

TEST_F(InStep, AiReadLengthCountsDownAtTheDacRate) {
    ASSERT_EQ(initiate(), 1);
    EXPECT_EQ(ai_read_length(state), 0u);
    length = 0xFFFFFFFF;  // the register's 18 bits, in whole 8-byte units
    fake.clock_us = 5'000'000;
    ai_len_changed(state);
    const struct {
        std::uint64_t after_us;
        std::uint32_t left;
    } cases[] = {
        {0, 0x3FFF8},
        {1'000, 0x3FFF8 - 32 * 4},         // 32.006 frames in 1 ms: 32 whole ones
        {1'000'000, 0x3FFF8 - 32006 * 4},  // a second
        {2'000'000, 0x3FFF8 - 64012 * 4},  // 262,136 bytes last 2.0476 s
        {2'048'000, 0},
        {60'000'000, 0},
    };
    for (const auto& c : cases) {
        fake.clock_us = 5'000'000 + c.after_us;
        EXPECT_EQ(ai_read_length(state), c.left) << c.after_us;
    }
    length = 0x1000;
    ai_len_changed(state);
    EXPECT_EQ(ai_read_length(state), 0x1000u);
}

// With timing as specified the whole record's form makes exactly the calls of the
// short one, and the rate and length exports change nothing.
TEST_F(InStep, AsSpecifiedIsUnchanged) {
    settings.timing.value = settings::Timing::as_specified;
    ASSERT_EQ(initiate(), 1);
    task(4000, 0x11);
    ai_dacrate_changed(state);
    length = 0x1000;
    ai_len_changed(state);
    EXPECT_EQ(ai_read_length(state), 0u);
    const std::vector<std::string> full_calls = fake.calls;

    FakeBackend other;
    ScopedBackend use_other(other);
    PluginState plain;
    AudioHostInfo info{};
    info.rdram = rdram.data();
    info.dmem = dmem.data();
    ASSERT_EQ(initiate_audio(plain, info, kAppender), 1);
    g_chunk.assign(4000, 0x11);
    process_alist(plain, kAppender);
    EXPECT_EQ(other.calls, full_calls);
    EXPECT_EQ(other.ring()->bytes, ring().bytes);
    EXPECT_EQ(other.ring()->desc.buffer_bytes, audio_out::kRingSize);
}

TEST_F(InStep, SettingsProblemsAreOneBox) {
    settings.problems = {"veld_audio.ini, line 2: unknown key \"x\"", "line 3: ..."};
    ASSERT_EQ(initiate(), 1);
    ASSERT_EQ(fake.message_boxes.size(), 1u);
    EXPECT_EQ(fake.message_boxes[0].text, settings::problems_message(settings));
}

}  // namespace

// The sweeper runs beside the host's chunks and rate changes on the system's own
// device (SDL's dummy driver, which plays at real pace and records nothing): every
// chunk is taken whatever the sweeper does meanwhile, and the sweeper stops with the
// output. Under ThreadSanitizer this is the test of their sharing.
TEST(InStepSweeper, ChunksAndRateChangesBesideTheSweeper) {
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    test::ScopedEnv no_capture("VELD_SOUND_CAPTURE", nullptr);
    platform::set_backend(nullptr);
    PluginState state;
    std::vector<std::uint8_t> rdram(kRdramSize);
    std::vector<std::uint8_t> dmem(0x1000);
    std::uint32_t dacrate = 1520;
    std::uint32_t length = 0;
    FullAudioHostInfo info{};
    info.rdram = rdram.data();
    info.dmem = dmem.data();
    info.ai_dacrate_reg = &dacrate;
    info.ai_len_reg = &length;
    settings::AudioSettings chosen;
    chosen.timing.value = settings::Timing::in_step;
    chosen.lead_ms.value = 10;
    chosen.sync.value = settings::Sync::drop;  // the host is never held here
    if (initiate_audio(state, info, kAppender, chosen) != 1) GTEST_SKIP() << "no dummy driver";
    ASSERT_NE(state.sweeper, nullptr);
    g_chunk.assign(512, 0x11);
    for (int i = 0; i < 200; ++i) {
        process_alist(state, kAppender);
        if (i % 50 == 0) {
            dacrate = dacrate == 1520 ? 1103 : 1520;
            ai_dacrate_changed(state);
        }
    }
    EXPECT_EQ(state.in_step.chunks + state.in_step.dropped, 200u);
    close_dll(state);
    EXPECT_EQ(state.sweeper, nullptr);
    EXPECT_EQ(state.output.ring_buffer, nullptr);
}
