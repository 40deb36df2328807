// How a family of instructions fills its entries of the opcode map, at
// build time: each entry gets the handler and its description. A one-nibble
// opcode occupies the 256 entries that share its first nibble, a two-nibble
// opcode 16, a three-nibble opcode one.
#pragma once

#include "engine/core/processor/dispatch.h"
#include "engine/decode/description.h"

namespace korvane {

// One mode's dispatch table and the descriptions of its entries.
struct OpcodeMap {
    DispatchTable Handlers;
    DescriptionTable Descriptions;

    constexpr void Set(unsigned index, const Opcode& opcode)
    {
        Handlers[index] = opcode.Handler;
        Descriptions[index] = opcode.Shape;
    }
};

constexpr void FillOpcode(OpcodeMap& map, unsigned n0, const Opcode& opcode)
{
    for (unsigned i = 0; i < 256; ++i)
        map.Set(DispatchIndex(n0, i & 15, i >> 4), opcode);
}

constexpr void FillOpcode(OpcodeMap& map, unsigned n0, unsigned n1, const Opcode& opcode)
{
    for (unsigned n2 = 0; n2 < 16; ++n2)
        map.Set(DispatchIndex(n0, n1, n2), opcode);
}

constexpr void FillOpcode(OpcodeMap& map, unsigned n0, unsigned n1, unsigned n2, const Opcode& opcode)
{
    map.Set(DispatchIndex(n0, n1, n2), opcode);
}

} // namespace korvane
