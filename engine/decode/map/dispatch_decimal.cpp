#include "engine/decode/map/opcode_map.h"

namespace korvane {

namespace {
constexpr OpcodeMap DecimalMap = BuildOpcodeMap<true>();
} // namespace

// Page-aligned: see core/processor/dispatch.h.
alignas(4096) constinit const DispatchTable DecimalDispatchTable = DecimalMap.Handlers;
constinit const DescriptionTable DecimalDescriptions = DecimalMap.Descriptions;

} // namespace korvane
