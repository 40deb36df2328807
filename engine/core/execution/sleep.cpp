// The SHUTDN sleep: the execution thread blocks between the slice ticks
// that matter until a device wakes the processor (WakeCpu), a stop comes or
// a key is pressed. SHUTDN's handler calls it through CpuShutdown, which the
// interrupts declare beside the wake (devices/interrupts.h).
#include "engine/core/devices/interrupts.h"

#include "engine/core/devices/timers.h"
#include "engine/core/execution/engine.h"
#include "engine/core/processor/run_state.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lock.h"

namespace korvane {

namespace {

void NotifySleepSlot(unsigned slot, uint32_t value)
{
    if (InterruptHandlerProc handler = InterruptHandlers[slot].load(std::memory_order_acquire))
        handler(value);
}

bool WakeOrStopRequested()
{
    return WakeEvent->IsSet() || StopEvent->IsSet();
}

// The sleep keeps the slice ticks on their schedule without running at
// each of them: the thread blocks until the next tick that matters, or a
// wake, a stop or a key press, and then delivers the ticks that fell due
// meanwhile in one batch. Every tick is delivered before the sleep ends,
// so the timers stand where real time has brought them.
void SleepUntilWoken()
{
    platform::Event* events[] = {WakeEvent, StopEvent, KeyEvent};
    for (;;) {
        DeliverDueTicks(platform::PerformanceCounter());
        ScanNewKeyLines();
        if (WakeOrStopRequested())
            return;
        const uint64_t ticks = SliceTicksToNextEvent();
        platform::WaitForEventsUntil(events, 3, SliceDeadline + (ticks - 1) * SlicePeriod);
    }
}

} // namespace

void CpuShutdown()
{
    if (!IsExecutionThread())
        return;
    {
        platform::CriticalSectionGuard guard(*CpuLock);
        // The decision after the previous instruction left no request, so
        // one pending now came from another thread while SHUTDN ran, or
        // from the tick between two slices: it found the processor awake,
        // and asleep it would wait, undecided, for an unrelated wake.
        if (PendingInterrupts.load(std::memory_order_relaxed)) {
            WakeEvent->Set();
        } else {
            // Published with release: whoever sees the processor asleep sees
            // the machine as SHUTDN left it.
            Sleeping.store(1, std::memory_order_release);
            WakeEvent->Reset();
        }
    }
    // The slices' schedule goes on through the notices and the sleep: the
    // ticks that fall due meanwhile are delivered as the sleep begins, and
    // the slice that woke ends at its deadline.
    NotifySleepSlot(SleepEnterSlot, SleepEnterNotice);
    SleepUntilWoken();
    SliceStart = platform::PerformanceCounter();
    Sleeping.store(0, std::memory_order_relaxed);
    NotifySleepSlot(SleepLeaveSlot, SleepLeaveNotice);
}

} // namespace korvane
