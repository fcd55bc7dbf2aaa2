// Task entry of the extended build: the page_map windows, the list walk and the one
// table through which every command id 0..255 is dispatched.
#include <array>
#include <cstdarg>
#include <cstdio>

#include "extended/extended_engine.h"

namespace veld::extended {
namespace {

// One 8-byte command and the fields the handlers take from it.
struct Command {
    std::uint32_t w0;
    std::uint32_t w1;

    std::uint32_t flags() const { return (w0 >> 16) & 0xFF; }
    std::uint32_t w0_low() const { return w0 & 0xFFFF; }
    std::uint32_t w1_high() const { return w1 >> 16; }
    std::uint32_t w1_low() const { return w1 & 0xFFFF; }
    static std::int32_t as_signed(std::uint32_t half) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(half));
    }
};

struct Task {
    ExtendedState& state;
    EngineServices& services;
};

using Handler = void (*)(Task&, const Command&);

// Ids without a meaning: the command is skipped and changes nothing.
void skip(Task&, const Command&) {}

// id 1: decode the frames at in_buffer behind the history block at out_buffer.
void on_adpcm(Task& t, const Command& c) {
    const ExtendedRegisters& r = t.state.registers;
    adpcm(t.state, c.w1, c.flags(), r.in_buffer, r.out_buffer, r.buffer_count);
}

// id 2: zero a range of the low 4 KB.
void on_clear_buffer(Task& t, const Command& c) {
    clear_buffer(t.state, c.w0_low(), c.w1_low());
}

// ids 4 and 12: add source times a Q15 gain into the destination, F * 16 bytes.
void on_mix_gain(Task& t, const Command& c) {
    mix_gain(t.state, c.w1_low(), c.w1_high(), c.flags() * 16, Command::as_signed(c.w0_low()));
}

// id 5: pitch in_buffer into out_buffer at the speed in w0's low half.
void on_resample(Task& t, const Command& c) {
    const ExtendedRegisters& r = t.state.registers;
    resample(t.state, c.w1, c.flags(), c.w0_low(), r.in_buffer, r.out_buffer, r.buffer_count);
}

// id 7: the microcode only looks at its own state here; nothing to emulate.
void on_probe_state(Task&, const Command&) {}

// id 8: the three buffer registers, unless F bit 3 says the values are for another use.
void on_set_buffers(Task& t, const Command& c) {
    set_buffers(t.state, c.flags(), c.w0_low(), c.w1_high(), c.w1_low());
}

// id 9: F copies of the 128 bytes at the source, one after another.
void on_duplicate_block(Task& t, const Command& c) {
    duplicate_block(t.state, c.w1_high(), c.w0_low(), c.flags());
}

// id 10: copy a range inside the low 4 KB.
void on_move_buffer(Task& t, const Command& c) {
    move_buffer(t.state, c.w1_high(), c.w0_low(), c.w1_low());
}

// id 11: fill the working memory from byte 4096 up.
void on_load_upper(Task& t, const Command& c) {
    load_upper(t.state, c.w1, c.w0 & 0xFFF);
}

// id 13: stereo frames from two buffers, F * 16 bytes or buffer_count when F is 0.
void on_interleave(Task& t, const Command& c) {
    const std::uint32_t length = c.flags() != 0 ? c.flags() * 16 : t.state.registers.buffer_count;
    interleave(t.state, t.services, c.w0_low(), c.w1_high(), c.w1_low(), length);
}

// id 14: a mixer this engine does not emulate; tell the user every time it comes by.
void on_mixer2_notice(Task& t, const Command&) {
    hle_notice(t.services, "mixer 2");
}

// id 15: the loop point for adpcm's loop flag.
void on_set_loop(Task& t, const Command& c) {
    set_loop(t.state, c.w1);
}

// id 17: every second sample of the source.
void on_decimate(Task& t, const Command& c) {
    decimate(t.state, c.w1_low(), c.w1_high(), c.w0_low());
}

// id 18: gains and steps of the envelope.
void on_env_setup_ramp(Task& t, const Command& c) {
    env_setup_ramp(t.state, c.flags(), Command::as_signed(c.w0_low()),
                   Command::as_signed(c.w1_high()), Command::as_signed(c.w1_low()));
}

// id 19: one input into four outputs; offsets in units of 16 bytes.
void on_env_mixer(Task& t, const Command& c) {
    env_mixer(t.state, c.flags() * 16, (c.w1 >> 24) * 16, ((c.w1 >> 16) & 0xFF) * 16,
              ((c.w1 >> 8) & 0xFF) * 16, (c.w1 & 0xFF) * 16, (c.w0 >> 8) & 0xFF);
}

// id 20: RDRAM into the working memory; 12-bit offset and length.
void on_load_buffer(Task& t, const Command& c) {
    load_buffer(t.state, c.w0 & 0xFFF, c.w1, (c.w0 >> 12) & 0xFFF);
}

// id 21: the working memory back to RDRAM.
void on_save_buffer(Task& t, const Command& c) {
    save_buffer(t.state, c.w0 & 0xFFF, c.w1, (c.w0 >> 12) & 0xFFF);
}

// id 22: the two envelope volumes.
void on_env_setup_volume(Task& t, const Command& c) {
    env_setup_volume(t.state, c.w1_low(), c.w1_high());
}

constexpr std::array<Handler, 256> make_table() {
    std::array<Handler, 256> table{};
    for (Handler& h : table) h = skip;
    auto put = [&table](ExtendedCommand id, Handler h) { table[static_cast<std::size_t>(id)] = h; };
    put(ExtendedCommand::adpcm, on_adpcm);
    put(ExtendedCommand::clear_buffer, on_clear_buffer);
    put(ExtendedCommand::mix_gain, on_mix_gain);
    put(ExtendedCommand::resample, on_resample);
    put(ExtendedCommand::probe_state, on_probe_state);
    put(ExtendedCommand::set_buffers, on_set_buffers);
    put(ExtendedCommand::duplicate_block, on_duplicate_block);
    put(ExtendedCommand::move_buffer, on_move_buffer);
    put(ExtendedCommand::load_upper, on_load_upper);
    put(ExtendedCommand::mix_gain_again, on_mix_gain);
    put(ExtendedCommand::interleave, on_interleave);
    put(ExtendedCommand::mixer2_notice, on_mixer2_notice);
    put(ExtendedCommand::set_loop, on_set_loop);
    put(ExtendedCommand::decimate, on_decimate);
    put(ExtendedCommand::env_setup_ramp, on_env_setup_ramp);
    put(ExtendedCommand::env_mixer, on_env_mixer);
    put(ExtendedCommand::load_buffer, on_load_buffer);
    put(ExtendedCommand::save_buffer, on_save_buffer);
    put(ExtendedCommand::env_setup_volume, on_env_setup_volume);
    return table;
}

constexpr std::array<Handler, 256> kHandlers = make_table();

// The list is read through the console's 4 MB of base memory.
constexpr std::uint32_t kListMask = 0x3FFFFF;

void fill_window(PageMap& map, std::uint32_t first_entry, std::uintptr_t value) {
    for (std::uint32_t p = first_entry; p < first_entry + kWindowEntries; ++p)
        map.entries[p] = value;
}

}  // namespace

void extended_initiate(ExtendedState& state, std::uint8_t* rdram) {
    state.rdram = rdram;
    const auto base = reinterpret_cast<std::uintptr_t>(rdram);
    for (std::uint32_t p = 0; p < kInitiatedEntries; ++p) state.page_map.entries[p] = base;
}

std::uint32_t rdram_read_word(const ExtendedState& state, std::uint32_t address) {
    return host_word(state.rdram, rdram_word_offset(address));
}

void rdram_write_word(ExtendedState& state, std::uint32_t address, std::uint32_t value) {
    const std::uint32_t page = address >> kPageShift;
    if (page >= kPageMapEntries) return;  // the topmost page has no entry
    const std::uintptr_t host = state.page_map.entries[page] + address;
    const auto image = reinterpret_cast<std::uintptr_t>(state.rdram);
    // Only a word wholly inside the image is stored; see the rule at PageMap.
    if (state.rdram == nullptr || host < image || host - image > kRdramSize - 4) return;
    set_host_word(state.rdram, static_cast<std::uint32_t>(host - image), value);
}

void run_extended_slist(ExtendedState& state, const HostMemory& host, EngineServices& services) {
    if (host.rdram == nullptr || host.dmem == nullptr) return;
    state.rdram = host.rdram;
    // The 0xA0000000 window, then 0x80000000, then the physical one: each reaches
    // rdram + (a & 0x7FFFFF).
    const auto base = reinterpret_cast<std::uintptr_t>(host.rdram);
    fill_window(state.page_map, 0xA0000, base - std::uintptr_t{0xA0000000u});
    fill_window(state.page_map, 0x80000, base - std::uintptr_t{0x80000000u});
    fill_window(state.page_map, 0x00000, base);

    const AudioTask* header = host.task();
    const std::uint32_t count = header->list_size >> 3;
    const std::uint32_t list = header->list_address & 0xFFFFFF;
    Task task{state, services};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t a = list + 8 * i;
        const Command c{host_word(host.rdram, a & kListMask),
                        host_word(host.rdram, (a + 4) & kListMask)};
        kHandlers[c.w0 >> 24](task, c);
    }
}

void hle_notice(EngineServices& services, const char* format, ...) {
    // The log file is opened and closed around the box, never written: its existence
    // is the trace that a notice came by.
    std::FILE* log = services.open_file("d:/RSPAUDIO.LOG.txt", "at");
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    services.message_box(nullptr, text, "HLE");
    if (log != nullptr) std::fclose(log);
}

}  // namespace veld::extended
