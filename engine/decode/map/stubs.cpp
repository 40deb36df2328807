// The decode stubs of group 8 and the leaf tables they index where more than
// one family meets: 808 and 81B, with 80C, 80D and 80F beside them. The
// tables of 818, 819 and 81A belong to their families (decode/leaves.h
// names the files). Every table is indexed by the raw selector nibble.
#include "engine/decode/map/stubs.h"

#include "engine/group8-9/bit_tests.h"
#include "engine/group8-9/multiply_divide.h"
#include "engine/group8/bit_set_clear.h"
#include "engine/group8/control.h"
#include "engine/group8/p_pc_transfers.h"
#include "engine/decode/leaves.h"

namespace korvane {

void OpNoInstruction() {}

namespace {

// 808x by x (nibble 3). The x that take nibble 4 lead to its level.
template <bool Decimal>
constexpr OpcodeRow Leaves808Of()
{
    return {
        Opcode{&OpIntOn, InterruptSwitchShape},              // 8080   INTON
        LevelOf<RsiLeaves, 4>,                               // 8081n  RSI for n = 0
        LevelOf<LoadAddressLeaves<Decimal>, 4>,              // 8082n  LA
        Opcode{&OpBusCB, BusCommandShape},                   // 8083   BUSCB
        LevelOf<AssignBitLeaves<Decimal, Reg::A, false>, 4>, // 8084n  ABIT=0
        LevelOf<AssignBitLeaves<Decimal, Reg::A, true>, 4>,  // 8085n  ABIT=1
        LevelOf<TestBitLeaves<Decimal, Reg::A, false>, 4>,   // 8086n  ?ABIT=0
        LevelOf<TestBitLeaves<Decimal, Reg::A, true>, 4>,    // 8087n  ?ABIT=1
        LevelOf<AssignBitLeaves<Decimal, Reg::C, false>, 4>, // 8088n  CBIT=0
        LevelOf<AssignBitLeaves<Decimal, Reg::C, true>, 4>,  // 8089n  CBIT=1
        LevelOf<TestBitLeaves<Decimal, Reg::C, false>, 4>,   // 808An  ?CBIT=0
        LevelOf<TestBitLeaves<Decimal, Reg::C, true>, 4>,    // 808Bn  ?CBIT=1
        JumpThroughMemory<Decimal, Reg::A, true>,            // 808C   PC=(A)
        Opcode{&OpBusCB, BusCommandShape},                   // 808D   BUSCD
        JumpThroughMemory<Decimal, Reg::C, false>,           // 808E   PC=(C)
        Opcode{&OpIntOff, InterruptSwitchShape},             // 808F   INTOFF
    };
}

// 81Bx by x (nibble 3).
template <bool Decimal>
constexpr OpcodeRow Leaves81BOf()
{
    return {
        NoInstruction,                   // 81B0
        NoInstruction,                   // 81B1
        PcFromRegister<Decimal, Reg::A>, // 81B2  PC=A
        PcFromRegister<Decimal, Reg::C>, // 81B3  PC=C
        RegisterFromPc<Decimal, Reg::A>, // 81B4  A=PC
        RegisterFromPc<Decimal, Reg::C>, // 81B5  C=PC
        PcExchange<Decimal, Reg::A>,     // 81B6  APCEX
        PcExchange<Decimal, Reg::C>,     // 81B7  CPCEX
        MultiplyWord<Decimal>,           // 81B8  C.W=C.W*A.W
        MultiplyAddress<Decimal>,        // 81B9  C.A=C.A*A.A
        DivideWord<Decimal>,             // 81BA  C.W=C.W/A.W (signed)
        DivideAddress<Decimal>,          // 81BB  C.A=C.A/A.A
        NoInstruction,                   // 81BC
        NoInstruction,                   // 81BD
        NoInstruction,                   // 81BE
        NoInstruction,                   // 81BF
    };
}

} // namespace

constinit const ByMode<OpcodeRow> Leaves808 = {Leaves808Of<false>(), Leaves808Of<true>()};
// 80Cn  C=P n
constinit const ByMode<OpcodeRow> CFromPLeaves = {CFromPRow<false>(), CFromPRow<true>()};
// 80Dn  P=C n
constinit const ByMode<OpcodeRow> PFromCLeaves = {PFromCRow<false>(), PFromCRow<true>()};
// 80Fn  CPEX n
constinit const ByMode<OpcodeRow> CPExchangeLeaves = {CPExchangeRow<false>(), CPExchangeRow<true>()};
constinit const ByMode<OpcodeRow> Leaves81B = {Leaves81BOf<false>(), Leaves81BOf<true>()};

template <bool Decimal>
void SubDecode808()
{
    Leaves808[ModeIndex(Decimal)][OperandNibble(3)].Handler();
}

template <bool Decimal>
void SubDecode80C()
{
    CFromPLeaves[ModeIndex(Decimal)][OperandNibble(3)].Handler();
}

template <bool Decimal>
void SubDecode80D()
{
    PFromCLeaves[ModeIndex(Decimal)][OperandNibble(3)].Handler();
}

template <bool Decimal>
void SubDecode80F()
{
    CPExchangeLeaves[ModeIndex(Decimal)][OperandNibble(3)].Handler();
}

template <bool Decimal>
void SubDecode818()
{
    SquareLeaf(ConstantArithmeticLeaves[ModeIndex(Decimal)]).Handler();
}

template <bool Decimal>
void SubDecode819()
{
    SquareLeaf(FieldShiftLeaves[ModeIndex(Decimal)]).Handler();
}

template <bool Decimal>
void SubDecode81A()
{
    SquareLeaf(ScratchFieldLeaves[ModeIndex(Decimal)]).Handler();
}

template <bool Decimal>
void SubDecode81B()
{
    Leaves81B[ModeIndex(Decimal)][OperandNibble(3)].Handler();
}

template void SubDecode808<false>();
template void SubDecode808<true>();
template void SubDecode80C<false>();
template void SubDecode80C<true>();
template void SubDecode80D<false>();
template void SubDecode80D<true>();
template void SubDecode80F<false>();
template void SubDecode80F<true>();
template void SubDecode818<false>();
template void SubDecode818<true>();
template void SubDecode819<false>();
template void SubDecode819<true>();
template void SubDecode81A<false>();
template void SubDecode81A<true>();
template void SubDecode81B<false>();
template void SubDecode81B<true>();

} // namespace korvane
