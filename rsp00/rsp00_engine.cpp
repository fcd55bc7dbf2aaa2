// The rsp00 task loop: the one-time microcode dump, then the list, command by command,
// through one table of handlers indexed by the command id.
#include "rsp00/rsp00_engine.h"

#include <array>

#include "abi/host_records.h"
#include "rsp00/rsp00_commands.h"
#include "ucode_dump/microcode_dump.h"

namespace veld {
namespace {

using rsp00::Command;
using rsp00::Handler;

constexpr std::array<Handler, rsp00::kCommandCount> make_table() {
    std::array<Handler, rsp00::kCommandCount> t{};
    for (auto& h : t) h = rsp00::do_nothing;  // ids 0, 7, 12 and 14
    t[static_cast<unsigned>(Command::adpcm)] = rsp00::adpcm;
    t[static_cast<unsigned>(Command::clearbuff)] = rsp00::clearbuff;
    t[static_cast<unsigned>(Command::envmixer)] = rsp00::envmixer;
    t[static_cast<unsigned>(Command::loadbuff)] = rsp00::loadbuff;
    t[static_cast<unsigned>(Command::resample)] = rsp00::resample;
    t[static_cast<unsigned>(Command::savebuff)] = rsp00::savebuff;
    t[static_cast<unsigned>(Command::setbuff)] = rsp00::setbuff;
    t[static_cast<unsigned>(Command::setvol)] = rsp00::setvol;
    t[static_cast<unsigned>(Command::dmemmov)] = rsp00::dmemmov;
    t[static_cast<unsigned>(Command::loadadpcm)] = rsp00::loadadpcm;
    t[static_cast<unsigned>(Command::interleave)] = rsp00::interleave;
    t[static_cast<unsigned>(Command::setloop)] = rsp00::setloop;
    return t;
}
constexpr std::array<Handler, rsp00::kCommandCount> kHandlers = make_table();

}  // namespace

void rsp00_initiate(Rsp00State& state, std::uint8_t* rdram) {
    state.page_map.fill(rdram);
}

TaskOutcome run_rsp00_task(Rsp00State& state, const HostMemory& host, EngineServices& services) {
    const AudioTask& task = *host.task();
    std::uint32_t position = task.list_address;
    const std::uint32_t commands = task.list_size >> 3;  // trailing bytes are ignored

    if (!state.ucode_dumped) {
        dump_microcode(task, host.rdram, services);
        state.ucode_dumped = true;  // whatever the dump did: it is never tried again
    }

    rsp00::Context context{state, host.rdram, services};
    for (std::uint32_t i = 0; i < commands; ++i, position += 8) {
        // The list position is used whole; like every RDRAM offset it wraps round the image.
        const rsp00::Word word{host_word(host.rdram, rdram_word_offset(position)),
                               host_word(host.rdram, rdram_word_offset(position + 4))};
        if (word.id() >= rsp00::kCommandCount) {
            services.message_box(host.window, "Wrong UCODE ... hmm ... Sound blocked",
                                 "Sound - HLE");
            return TaskOutcome::refused;
        }
        kHandlers[word.id()](context, word);
    }
    return TaskOutcome::completed;
}

}  // namespace veld
