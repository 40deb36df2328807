// The leaves of the 15xy memory transfers, reached through the SubDecode15
// stubs of transfers.h:
//
//   x 0 / 8  DAT0=A      x 4 / C  DAT0=C
//   x 1 / 9  DAT1=A      x 5 / D  DAT1=C
//   x 2 / A  A=DAT0      x 6 / E  C=DAT0
//   x 3 / B  A=DAT1      x 7 / F  C=DAT1
//
// x 0-7 move field y (0 P, 1 WP, 2 XS, 3 X, 4 S, 5 M, 6 B, 7 W, 8-F A);
// x 8-F move y+1 nibbles from nibble 0.
#include "engine/decode/transfers.h"

#include <array>
#include <utility>

#include "engine/core/processor/fields.h"
#include "engine/decode/leaves.h"

namespace korvane {

namespace {

// Fields P and WP take P as it is when the instruction runs, and WP's cost
// follows it.
template <unsigned X>
inline constexpr FieldTiming FieldTransferTiming = {.Length = 4, .Base = IsReadTransfer(X) ? 80 : 76, .PerNibble = 6};

template <bool Decimal, unsigned X, Field F>
void OpTransferField()
{
    if constexpr (F == Field::A)
        MoveFieldA<Decimal, X>();
    else
        MoveNibbles<Decimal, X>(FieldLow<F>(), FieldLength<F>());
    FinishOn<F>(FieldTransferTiming<X>);
}

// The count forms go nibble by nibble even for five nibbles.
template <unsigned X, unsigned Count>
inline constexpr Description CountTransferShape = TransferShape<X>(4, (IsReadTransfer(X) ? 76 : 72) + 6 * Count,
                                                                   Field::A, Count);

template <bool Decimal, unsigned X, unsigned Count>
void OpTransferCount()
{
    MoveNibbles<Decimal, X>(0, Count);
    Finish(CountTransferShape<X, Count>);
}

template <bool Decimal, unsigned X, unsigned Y>
constexpr Opcode TransferLeaf()
{
    if constexpr (X < 8) { // 15xy  field y
        constexpr Field field = FieldFromCode(Y);
        constexpr Description shape = FieldShape<field>(Flow::Memory, FieldTransferTiming<X>);
        return {&OpTransferField<Decimal, X, field>, TransferShape<X>(shape.Length, shape.Cycles, field, 0)};
    } else { // 15xy  y+1 nibbles
        return {&OpTransferCount<Decimal, X - 8, Y + 1>, CountTransferShape<X - 8, Y + 1>};
    }
}

template <bool Decimal, unsigned X, unsigned... Y>
constexpr OpcodeRow TransferRow(std::integer_sequence<unsigned, Y...>)
{
    return {TransferLeaf<Decimal, X, Y>()...};
}

template <bool Decimal, unsigned... X>
constexpr std::array<OpcodeRow, 16> TransferRows(std::integer_sequence<unsigned, X...>)
{
    return {TransferRow<Decimal, X>(std::make_integer_sequence<unsigned, 16>{})...};
}

} // namespace

constinit const ByMode<std::array<OpcodeRow, 16>> MemoryTransferLeaves = {
    TransferRows<false>(std::make_integer_sequence<unsigned, 16>{}),
    TransferRows<true>(std::make_integer_sequence<unsigned, 16>{})};

} // namespace korvane
