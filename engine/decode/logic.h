// AND and OR on fields (0Efo). One stub per field nibble f selects the
// operation by the fourth nibble o; the handlers live in logic.cpp.
#pragma once

#include "engine/core/processor/dispatch.h"
#include "engine/decode/leaves.h"
#include "engine/decode/opcode_fill.h"

namespace korvane {

// The leaves are by field code and operation: the stub of field code F
// selects among the sixteen from 16 F on.
template <bool Decimal, unsigned F>
void SubDecode0E()
{
    AndOrLeaves[ModeIndex(Decimal)][16 * F + OperandNibble(3)].Handler();
}

template <bool Decimal, unsigned F = 0>
constexpr void FillLogic(OpcodeMap& map)
{
    if constexpr (F < 16) {
        // 0Ef  AND/OR on field f
        FillOpcode(map, 0x0, 0xE, F, {&SubDecode0E<Decimal, F>, Stub(&AndOrLeaves[ModeIndex(Decimal)][16 * F], 3)});
        FillLogic<Decimal, F + 1>(map);
    }
}

} // namespace korvane
