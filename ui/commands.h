// Command ids of the popup menu and the window buttons.
#pragma once

#include <cstdint>

namespace pelrin {

enum Command : uint32_t {
    CmdConsole = 1005,
    CmdQuit = 32771,
    CmdStart = 32772,
    CmdStop = 32773,
    CmdLoadOnStack = 32776,
    CmdAbout = 32778,
    CmdReset = 32779,
    CmdLoadState = 32780,
    CmdSaveState = 32781,
    CmdLoadWithKermit = 32782,
    CmdLoadWithXModem = 32783,
    CmdLoadInPort1 = 32784,
    CmdMinimize = 32785,
};

// The commands that run the calculator (Start, Reset), work on its memory
// (the state and the placings) or feed a program on it (the transfers):
// without a ROM there is nothing for them to do.
constexpr bool NeedsRom(uint32_t command)
{
    switch (command) {
    case CmdStart:
    case CmdReset:
    case CmdLoadState:
    case CmdSaveState:
    case CmdLoadOnStack:
    case CmdLoadInPort1:
    case CmdLoadWithKermit:
    case CmdLoadWithXModem:
        return true;
    default:
        return false;
    }
}

} // namespace pelrin
