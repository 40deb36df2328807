#include "ui/link/console_text.h"

#include <algorithm>

namespace pelrin {

void ReceivedTextBuffer::Add(uint8_t byte)
{
    const bool afterCr = AfterCr;
    AfterCr = byte == '\r';
    if (byte == 0) {
        AfterCr = afterCr;
        return;
    }
    if (byte == '\n' && afterCr)
        return;
    Pending.push_back(byte == '\r' ? '\n' : static_cast<char>(byte));
}

std::string ReceivedTextBuffer::Take()
{
    std::string text;
    text.swap(Pending);
    return text;
}

std::chrono::nanoseconds FlushDelay(std::chrono::nanoseconds lastCost)
{
    return std::max<std::chrono::nanoseconds>(ShortestFlushDelay, 3 * lastCost);
}

QString InsertedText(QStringView before, qsizetype selectionStart, qsizetype selectionEnd, QStringView after)
{
    // The selection replaced: the line keeps what lay before and after it.
    const qsizetype start = std::clamp<qsizetype>(selectionStart, 0, before.size());
    const qsizetype end = std::clamp<qsizetype>(selectionEnd, start, before.size());
    const qsizetype tail = before.size() - end;
    if (after.size() >= start + tail && after.first(start) == before.first(start) &&
        after.last(tail) == before.last(tail))
        return after.sliced(start, after.size() - start - tail).toString();
    // Elsewhere: between what the two lines share at their ends.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype shared = 0;
    while (shared < shorter - head && before[before.size() - 1 - shared] == after[after.size() - 1 - shared])
        ++shared;
    return after.sliced(head, after.size() - head - shared).toString();
}

} // namespace pelrin
