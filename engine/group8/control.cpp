// The control leaves of the 808 stub: one handler stands in both tables,
// since none of them touches a working register.
#include "engine/group8/control.h"

#include "engine/core/devices/keyboard.h"
#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/decode/leaves.h"

namespace korvane {

// INTON does not scan: a key interrupt owed meanwhile is raised by the next
// scan or IN read.
void OpIntOn()
{
    StoreRelaxed(Cpu.KeyInterruptsEnabled, uint8_t{1});
    Finish(InterruptSwitchShape);
}

void OpIntOff()
{
    StoreRelaxed(Cpu.KeyInterruptsEnabled, uint8_t{0});
    Finish(InterruptSwitchShape);
}

// 80810 RSI: arms the scan, clears IN and scans.
void OpRsi()
{
    ResetKeyScan();
    Finish(RsiShape);
}

// 8081n is RSI for n = 0 and no instruction otherwise.
constinit const OpcodeRow RsiLeaves = [] {
    OpcodeRow leaves;
    leaves.fill(NoInstruction);
    leaves[0] = {&OpRsi, RsiShape};
    return leaves;
}();

void RsiLevel()
{
    RsiLeaves[OperandNibble(4)].Handler();
}

// 8083 BUSCB and 808D BUSCD: no bus to command here.
void OpBusCB()
{
    Finish(BusCommandShape);
}

} // namespace korvane
