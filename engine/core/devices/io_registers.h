// The registers behind the I/O window (memory/io_window.h): 64 nibbles
// through which the ROM talks to the display controller, the CRC, the
// serial port, the interrupt causes, the flash enable, the timers and the
// host service register. The window's header declares their access.
#pragma once

#include <cstdint>

#include "engine/core/memory/io_window.h"

#pragma GCC visibility push(hidden)
namespace korvane {

// Registers that only keep what is written (offsets 0x09, 0x0E, 0x1E, 0x1F).
extern uint8_t PlainRegister09;
extern uint8_t PlainRegister0E;
extern uint8_t PlainRegister1E;
extern uint8_t PlainRegister1F;

} // namespace korvane
#pragma GCC visibility pop
