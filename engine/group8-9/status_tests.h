// Tests of HST, ST and P with their GOYES/RTNYES tail: ?HST=0 (83n),
// ?ST=0 (86n), ?ST=1 (87n), ?P# (88n), ?P= (89n). They read no working
// register, so one handler per n serves both tables.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/processor/cpu_state.h"
#include "engine/core/processor/dispatch.h"
#include "engine/group8-9/test_tail.h"
#include "engine/decode/opcode_fill.h"

namespace korvane {

// n is a mask over XM, SB, SR and MP: true when none of them is set, so the
// empty mask always branches.
// The conditions, which the threaded loop shares: whether any of the ST
// bits is set, whether all of the HST bits are clear, whether P is n.
[[gnu::always_inline]] inline bool StatusBitsSet(uint32_t bits)
{
    return (Cpu.ST & bits) != 0;
}

[[gnu::always_inline]] inline bool HstBitsClear(uint32_t bits)
{
    return (Cpu.HST & bits) == 0;
}

[[gnu::always_inline]] inline bool PointerIs(uint32_t n)
{
    return Cpu.P == n;
}

// Each test with n: five nibbles, the offset last.
constexpr Description StatusTestShape(Work job, uint16_t cycles, unsigned n)
{
    Description shape = TestShape(job, cycles, 5);
    shape.Number = static_cast<uint8_t>(n);
    return shape;
}

template <unsigned N>
inline constexpr Description TestHstShape = StatusTestShape(Work::TestHstClear, 30, N);

template <unsigned N>
void OpTestHst()
{
    TestBranchTail(HstBitsClear(N), TestHstShape<N>);
}

// All sixteen bits of ST can be tested, the four that CLRST keeps included.
template <unsigned N, bool Set>
inline constexpr Description TestStatusShape =
    StatusTestShape(Set ? Work::TestStatusSet : Work::TestStatusClear, 34, N);

template <unsigned N, bool Set>
void OpTestStatus()
{
    TestBranchTail(StatusBitsSet(1u << N) == Set, TestStatusShape<N, Set>);
}

template <unsigned N, bool Equal>
inline constexpr Description TestPointerShape =
    StatusTestShape(Equal ? Work::TestPointerEqual : Work::TestPointerDiffers, 30, N);

template <unsigned N, bool Equal>
void OpTestPointer()
{
    TestBranchTail(PointerIs(N) == Equal, TestPointerShape<N, Equal>);
}

template <unsigned... N>
constexpr void FillStatusTestsOf(OpcodeMap& map, std::integer_sequence<unsigned, N...>)
{
    (FillOpcode(map, 0x8, 0x3, N, {&OpTestHst<N>, TestHstShape<N>}), ...);                       // 83n  ?HST=0 n
    (FillOpcode(map, 0x8, 0x6, N, {&OpTestStatus<N, false>, TestStatusShape<N, false>}), ...);   // 86n  ?ST=0 n
    (FillOpcode(map, 0x8, 0x7, N, {&OpTestStatus<N, true>, TestStatusShape<N, true>}), ...);     // 87n  ?ST=1 n
    (FillOpcode(map, 0x8, 0x8, N, {&OpTestPointer<N, false>, TestPointerShape<N, false>}), ...); // 88n  ?P# n
    (FillOpcode(map, 0x8, 0x9, N, {&OpTestPointer<N, true>, TestPointerShape<N, true>}), ...);   // 89n  ?P= n
}

template <bool Decimal>
constexpr void FillStatusTests(OpcodeMap& map)
{
    FillStatusTestsOf(map, std::make_integer_sequence<unsigned, 16>{});
}

} // namespace korvane
