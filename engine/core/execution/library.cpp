// The engine comes up when the library is loaded and goes down when it is
// unloaded (or the process ends), in this order. Both run from the loader's
// initialiser and finaliser lists, not from a static object: exit() runs
// static destructors registered while a library was being loaded before it
// walks the finalisers, which it does in dependency order. A library that
// links this one (the helper library) still calls the engine while it
// stops, so the engine must go last.
#include "engine/core/execution/library.h"

#include "engine/core/cache/code_cache.h"
#include "engine/core/devices/keyboard.h"
#include "engine/core/devices/lcd.h"
#include "engine/core/devices/serial.h"
#include "engine/core/devices/timers.h"
#include "engine/core/execution/engine.h"
#include "engine/core/execution/trace.h"
#include "engine/core/memory/memory.h"
#include "engine/core/processor/cpu_state.h"

namespace korvane {

void LibraryAttach()
{
    Cpu.PC = 0;
    InitCodeCache();
    InitMemoryController();
    CreateTickers();
    ResetKeyboard();
    InitSerial();
    StartEngine();
}

void LibraryDetach()
{
    StopEngine();
    DestroyTickers();
    FreeDisplayBuffers();
    FreeTraceLog();
}

namespace {

[[gnu::constructor]] void OnLoad()
{
    LibraryAttach();
}

[[gnu::destructor]] void OnUnload()
{
    LibraryDetach();
}

} // namespace

} // namespace korvane
