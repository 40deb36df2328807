#include "engine/core/devices/interrupts.h"

#include "engine/core/devices/keyboard.h"
#include "engine/core/devices/timers.h"
#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/hooks.h"
#include "engine/core/processor/run_state.h"
#include "platform/event.h"
#include "platform/lock.h"

namespace korvane {

std::atomic<uint16_t> PendingInterrupts;
uint8_t ServiceRequestBits;
std::atomic<uint8_t> Sleeping;
std::atomic<InterruptHandlerProc> InterruptHandlers[16];

namespace {

// What the ROM reads in ServiceRequestBits for each request bit, in bit
// order: 0x80 the keyboard and the ON key, 0x40 the timers, 0x02 the serial
// port. Bits 7 (0x02) and 9 (0x01) have causes but no device of this
// machine posts them; the others have none.
constexpr uint8_t InterruptCauseTable[16] = {
    0x80, // 0  key
    0x80, // 1  ON key
    0x40, // 2  TIMER1
    0x40, // 3  TIMER2
    0x00, // 4
    0x02, // 5  serial transmit
    0x02, // 6  serial receive
    0x02, // 7
    0x00, // 8
    0x01, // 9
    0x00, // 10
    0x00, // 11
    0x00, // 12 (the sleep notices are no requests)
    0x00, // 13
    0x00, // 14 RTI notice
    0x00, // 15
};

} // namespace

void RequestInterrupt(uint16_t bits)
{
    platform::CriticalSectionGuard guard(*CpuLock);
    // Every writer holds CpuLock, so a plain load and store suffice.
    PendingInterrupts.store(PendingInterrupts.load(std::memory_order_relaxed) | bits, std::memory_order_relaxed);
}

void DecideInterrupts()
{
    platform::CriticalSectionGuard guard(*CpuLock);
    uint16_t pending = PendingInterrupts.load(std::memory_order_relaxed);
    // Requests that arrive during a service routine are dropped.
    if (!LoadRelaxed(Cpu.InterruptService)) {
        for (unsigned bit = 0; bit < 16; ++bit) {
            const uint16_t mask = static_cast<uint16_t>(1u << bit);
            if (!(pending & mask))
                continue;
            InterruptHandlerProc handler = InterruptHandlers[bit].load(std::memory_order_acquire);
            if (handler && handler(mask) == 0)
                pending &= static_cast<uint16_t>(~mask);
            else
                ServiceRequestBits |= InterruptCauseTable[bit];
        }
        pending &= 0x0FFF;
        if (pending) {
            StoreRelaxed(Cpu.InterruptService, uint8_t{1});
            PushReturnStack(Cpu.PC); // calls the debugging hook once
            Cpu.PC = InterruptVector;
        }
    }
    PendingInterrupts.store(0, std::memory_order_relaxed);
}

void ReturnFromInterrupt()
{
    RequestInterrupt(RequestRtiNotice);
    StoreRelaxed(Cpu.InterruptService, uint8_t{0});
    RecheckTimerInterrupts();
    CheckOnKey();
}

void WithdrawInterruptRequests(uint16_t bits)
{
    platform::CriticalSectionGuard guard(*CpuLock);
    PendingInterrupts.store(PendingInterrupts.load(std::memory_order_relaxed) & static_cast<uint16_t>(~bits),
                            std::memory_order_relaxed);
}

void ClearInterruptRequests()
{
    platform::CriticalSectionGuard guard(*CpuLock);
    WithdrawInterruptRequests(0xFFFF);
    ServiceRequestBits = 0;
}

void WakeCpu()
{
    platform::CriticalSectionGuard guard(*CpuLock);
    if (Sleeping.load(std::memory_order_relaxed)) {
        WakeEvent->Set();
        Sleeping.store(0, std::memory_order_relaxed);
    }
}

void WakeCpuAndRequest(uint16_t bits)
{
    platform::CriticalSectionGuard guard(*CpuLock);
    WakeCpu();
    if (bits)
        RequestInterrupt(bits);
}

void SetInterruptHandler(InterruptHandlerProc handler, uint32_t mask)
{
    for (unsigned bit = 0; bit < 16; ++bit) {
        if (mask & (1u << bit))
            InterruptHandlers[bit].store(handler, std::memory_order_release);
    }
}

void ClearInterruptHandlers()
{
    for (auto& slot : InterruptHandlers)
        slot.store(nullptr, std::memory_order_release);
}

} // namespace korvane

extern "C" void KVSetInterruptHandler(InterruptHandlerProc handler, uint32_t mask)
{
    korvane::SetInterruptHandler(handler, mask);
}
