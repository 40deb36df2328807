// Field arithmetic and logic, opcode groups A to F. Groups A and B take the
// field from their second nibble (its top bit selects the second set of
// operations); C, D, E and F are the four sets on field A.
#pragma once

#include "engine/core/processor/dispatch.h"
#include "engine/groupA-F/add_subtract.h"
#include "engine/groupA-F/moves.h"
#include "engine/groupA-F/shifts.h"

namespace korvane {

template <bool Decimal, Field F, unsigned Pair = 0>
constexpr void FillFieldOperations(OpcodeMap& map)
{
    if constexpr (Pair < 4) {
        FillAddSubtract<Decimal, F, Pair>(map);
        FillMoves<Decimal, F, Pair>(map);
        FillShifts<Decimal, F, Pair>(map);
        FillFieldOperations<Decimal, F, Pair + 1>(map);
    }
}

template <bool Decimal>
constexpr void FillArithmetic(OpcodeMap& map)
{
    FillFieldOperations<Decimal, Field::P>(map);  // A0b A8b B0b B8b
    FillFieldOperations<Decimal, Field::WP>(map); // A1b A9b B1b B9b
    FillFieldOperations<Decimal, Field::XS>(map); // A2b AAb B2b BAb
    FillFieldOperations<Decimal, Field::X>(map);  // A3b ABb B3b BBb
    FillFieldOperations<Decimal, Field::S>(map);  // A4b ACb B4b BCb
    FillFieldOperations<Decimal, Field::M>(map);  // A5b ADb B5b BDb
    FillFieldOperations<Decimal, Field::B>(map);  // A6b AEb B6b BEb
    FillFieldOperations<Decimal, Field::W>(map);  // A7b AFb B7b BFb
    FillFieldOperations<Decimal, Field::A>(map);  // Cb Db Eb Fb
}

} // namespace korvane
