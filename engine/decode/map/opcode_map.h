// The opcode map: the two dispatch tables and the descriptions of their
// entries, built when the library is built. Each family of instructions
// fills the entries of its opcodes with their handlers and descriptions;
// every entry whose first nibble carries the breakpoint tag leads to the
// trap. The stubs of the longer opcodes lead on to their leaves
// (decode/stubs.cpp).
#pragma once

#include "engine/core/processor/dispatch.h"
#include "engine/decode/map/stubs.h"
#include "engine/decode/data_pointers.h"
#include "engine/decode/group0.h"
#include "engine/decode/jumps.h"
#include "engine/decode/loads.h"
#include "engine/decode/logic.h"
#include "engine/decode/scratch.h"
#include "engine/decode/transfers.h"
#include "engine/group8-9/equality_tests.h"
#include "engine/group8-9/long_jumps.h"
#include "engine/group8-9/order_tests.h"
#include "engine/group8-9/status_tests.h"
#include "engine/group8/control.h"
#include "engine/group8/rotates_shifts.h"
#include "engine/groupA-F/arithmetic.h"
#include "engine/decode/description.h"
#include "engine/decode/opcode_fill.h"

namespace korvane {

namespace {
// Marks an entry that no family has filled. Entries are compared with it, not
// with null: with null-pointer sanitizing on, the compiler does not decide at
// build time whether a function's address is null.
[[maybe_unused]] void EntryNotFilled() {}
} // namespace

template <bool Decimal>
consteval OpcodeMap BuildOpcodeMap()
{
    OpcodeMap map{};
    map.Handlers.fill(&EntryNotFilled);

                                     // opcodes                               handlers in
    FillGroup0<Decimal>(map);        // 00-0D, 0F                             decode/group0.h
    FillLogic<Decimal>(map);         // 0E                                    decode/logic.h, logic.cpp
    FillScratch<Decimal>(map);       // 10-12                                 decode/scratch.h
    FillDataPointers<Decimal>(map);  // 13, 16-1F                             decode/data_pointers.h
    FillTransfers<Decimal>(map);     // 14, 15                                decode/transfers.h, transfers.cpp
    FillLoads<Decimal>(map);         // 2, 3                                  decode/loads.h, loads.cpp
    FillJumps<Decimal>(map);         // 4-7                                   decode/jumps.h
    FillControl<Decimal>(map);       // 800-807, 809-80B, 80E, 82, 84, 85     group8/control.h
    FillGroup8Stubs<Decimal>(map);   // 808, 80C, 80D, 80F, 818-81B           decode/map/stubs.cpp, decode/leaves.h
    FillRotatesShifts<Decimal>(map); // 810-817, 81C-81F                      group8/rotates_shifts.h
    FillStatusTests<Decimal>(map);   // 83, 86-89                             group8-9/status_tests.h
    FillEqualityTests<Decimal>(map); // 8A, 90-97                             group8-9/equality_tests.h
    FillOrderTests<Decimal>(map);    // 8B, 98-9F                             group8-9/order_tests.h
    FillLongJumps<Decimal>(map);     // 8C-8F                                 group8-9/long_jumps.h
    FillArithmetic<Decimal>(map);    // A-F                                   groupA-F/add_subtract.h moves.h shifts.h

    // The trap runs as the reference path runs it.
    const Opcode trap = {Decimal ? &BreakpointTrapDecimal : &BreakpointTrapHex, {.Kind = Flow::Reference}};
    for (unsigned index = 0; index < map.Handlers.size(); ++index) {
        if (index & BreakpointTag)
            map.Set(index, trap);
        // Every three-nibble prefix begins an instruction or a stub: an entry
        // left empty stops the build here.
        if (map.Handlers[index] == &EntryNotFilled)
            throw "a dispatch entry has no handler";
    }
    return map;
}

} // namespace korvane
