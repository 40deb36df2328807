// Decode stubs of the opcodes of group 8 that need more than three nibbles:
// 808, 80C, 80D, 80F, 818, 819, 81A and 81B. A stub reads its selector
// nibbles and continues in the leaf they select through the tables of
// decode/leaves.h; where they name no instruction it ends in
// OpNoInstruction, with nothing changed, not even PC.
#pragma once

#include "engine/core/processor/dispatch.h"
#include "engine/decode/leaves.h"
#include "engine/decode/opcode_fill.h"

namespace korvane {

template <bool Decimal> void SubDecode808();
template <bool Decimal> void SubDecode80C();
template <bool Decimal> void SubDecode80D();
template <bool Decimal> void SubDecode80F();
template <bool Decimal> void SubDecode818();
template <bool Decimal> void SubDecode819();
template <bool Decimal> void SubDecode81A();
template <bool Decimal> void SubDecode81B();

template <bool Decimal>
constexpr void FillGroup8Stubs(OpcodeMap& map)
{
    constexpr unsigned m = ModeIndex(Decimal);
    // 808x  INTON, RSI, LA, BUSCB, bit ops, PC=(A) ...
    FillOpcode(map, 0x8, 0x0, 0x8, {&SubDecode808<Decimal>, Stub(Leaves808[m], 3)});
    FillOpcode(map, 0x8, 0x0, 0xC, {&SubDecode80C<Decimal>, Stub(CFromPLeaves[m], 3)});     // 80Cn  C=P n
    FillOpcode(map, 0x8, 0x0, 0xD, {&SubDecode80D<Decimal>, Stub(PFromCLeaves[m], 3)});     // 80Dn  P=C n
    FillOpcode(map, 0x8, 0x0, 0xF, {&SubDecode80F<Decimal>, Stub(CPExchangeLeaves[m], 3)}); // 80Fn  CPEX n
    // 818fsn  r=r+k, r=r-k
    FillOpcode(map, 0x8, 0x1, 0x8, {&SubDecode818<Decimal>, Stub(ConstantArithmeticLeaves[m], 3)});
    FillOpcode(map, 0x8, 0x1, 0x9, {&SubDecode819<Decimal>, Stub(FieldShiftLeaves[m], 3)}); // 819fs  rSRB on a field
    // 81Afon  Rn=r.f, r=Rn.f, rRnEX.f
    FillOpcode(map, 0x8, 0x1, 0xA, {&SubDecode81A<Decimal>, Stub(ScratchFieldLeaves[m], 3)});
    // 81Bx  PC transfers, multiply, divide
    FillOpcode(map, 0x8, 0x1, 0xB, {&SubDecode81B<Decimal>, Stub(Leaves81B[m], 3)});
}

} // namespace korvane
