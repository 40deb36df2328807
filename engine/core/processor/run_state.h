// What the host's threads share with the execution thread that runs the
// processor: the lock that guards the processor and its interrupt requests,
// the events that wake it from SHUTDN, and whether it runs. The execution
// thread creates them and keeps the running state (execution/engine.cpp);
// the processor, the devices and their exports reach them here.
#pragma once

#include "platform/event.h"
#include "platform/lock.h"

#pragma GCC visibility push(hidden)
namespace korvane {

// They exist from StartEngine on and are never destroyed.
extern platform::CriticalSection* CpuLock;
extern platform::Event* WakeEvent;
// Auto-reset, set by every key press: a sleeping processor looks at the
// keyboard at once rather than at its next scan.
extern platform::Event* KeyEvent;

// 1 while the execution thread is in its running state: the exports that
// change the machine refuse then.
bool IsRunning();

} // namespace korvane
#pragma GCC visibility pop
