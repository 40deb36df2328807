#include "engine/decode/map/opcode_map.h"

namespace korvane {

namespace {
constexpr OpcodeMap HexMap = BuildOpcodeMap<false>();
} // namespace

// Page-aligned: see core/processor/dispatch.h.
alignas(4096) constinit const DispatchTable HexDispatchTable = HexMap.Handlers;
constinit const DescriptionTable HexDescriptions = HexMap.Descriptions;

} // namespace korvane
