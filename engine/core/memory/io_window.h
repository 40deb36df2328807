// The I/O window as a module of the memory controller: 64 nibbles, placed by
// the configuration chain, through which the ROM reaches the registers of
// the devices. Instruction fetch in the window's page, and every access to
// the page outside the 64 nibbles, goes to the module underneath.
#pragma once

#include <cstdint>

#include "engine/core/memory/memory.h"

#pragma GCC visibility push(hidden)
namespace korvane {

// The last nibble written to each offset, whatever the offset does.
extern uint8_t IoRegisterShadow[64];

const uint8_t* IoFetchPage(uint32_t pageAddress);
uint32_t IoReadNibble(uint32_t address);
uint32_t IoReadAddress(uint32_t address);
void IoWriteNibble(uint32_t address, uint32_t nibble);

// Whether the address lies in the window's 64 nibbles.
inline bool InIoWindow(uint32_t address)
{
    return (address & 0xFFFC0) == Modules[ModuleIo].Base;
}

// Whether the window's registers answer for all count nibbles from address.
inline bool IoWindowHolds(uint32_t address, unsigned count)
{
    return InIoWindow(address) && (address & 63) + count <= 64;
}

// The registers behind the window, which the devices answer
// (devices/io_registers.cpp). One register by offset, with its side
// effects; offsets are taken modulo 64. Only IoWriteNibble keeps the shadow.
uint32_t IoReadRegister(uint32_t offset);
void IoWriteRegister(uint32_t offset, uint32_t nibble);
// The registers at offset to offset + count - 1 (within the window, count
// at most 16) as a value, the first lowest, read one by one in that order;
// but TIMER2's nibbles read nothing but the timer, so a run of them is the
// timer's value at once, as the ROM reads it to tell the time.
uint64_t IoReadRegisters(uint32_t offset, unsigned count);

} // namespace korvane
#pragma GCC visibility pop
