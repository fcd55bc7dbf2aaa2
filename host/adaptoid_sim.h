// A simulated Adaptoid adapter with standard controllers, for running and testing the
// input plug-in on a machine without the hardware (`veld-host adaptoid-sim`).
//
// It listens on the Unix-domain socket where the platform's device stand-in looks for
// "\\.\Wish_NA1". On each connection it sends the controller count byte, then answers
// every 64-byte packet as the adapter would: it walks the packet as the console's PIF
// walks its RAM and answers each port's block.
//
// The pads it plays are standard controllers with nothing in their accessory slot:
//   status (0x00) and reset (0xFF)  answer 05 00 02: identity 0x0500 (standard
//                                   controller), status 0x02 (no accessory inserted)
//   read buttons (0x01)             answer the four held bytes: the two button bytes,
//                                   stick x, stick y
//   any other command               gets no answer: the 0x80 flag in the receive length
// Ports beyond the controller count answer nothing: the receive length byte gets 0x80
// and the answer bytes stay as they were sent. An answer of another length than the
// block's R sets the 0x40 flag; as many answer bytes as R holds are written.
#pragma once

#include <array>
#include <cstdint>

#include "adaptoid/adaptoid_records.h"

namespace veld::adaptoid_sim {

// The answer of a standard pad to status or reset.
inline constexpr std::array<std::uint8_t, 3> kPadStatus = {0x05, 0x00, 0x02};

struct PadConfig {
    int controllers = 1;                    // the count byte sent after connecting (0..255)
    std::array<std::uint8_t, 4> buttons{};  // held bytes answered to read buttons
};

// Answers one packet in place. Channels are walked from byte 0: 0x00 skips a
// channel, 0xFF is padding, 0xFE (or a receive length byte of 0xFE) ends the walk, and
// otherwise the byte's low six bits are T, the next byte's R, then T command bytes and
// R answer bytes. The walk also ends at the control byte (63), after the fourth
// channel, or at a block that would run into the control byte. The control byte is
// cleared when the walk is done, as the PIF does.
void answer_packet(const PadConfig& config, adaptoid::AdaptoidPacket& packet);

}  // namespace veld::adaptoid_sim

namespace veld {

// The simulator as a command. argv[0] is the command's own name; the options are
//   --controllers N   controllers plugged in, 0..255 (default 1)
//   --socket PATH     socket to listen on (default: where the device stand-in connects)
//   --buttons HEX     the four held bytes as 8 hex digits (default 00000000)
//   --help
// Once listening it prints one line "adaptoid-sim: listening on PATH" to stdout. Runs
// until SIGINT or SIGTERM, then removes the socket. Exit codes: 0 after a clean stop or
// --help, 1 when the socket cannot be set up, 2 for bad options.
int run_adaptoid_sim(int argc, char** argv);

}  // namespace veld
