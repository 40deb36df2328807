#include "ui/link/console_text.h"

#include <algorithm>

namespace pelrin {

ReceivedTextBuffer::ReceivedTextBuffer(size_t width, size_t kept) : LineWidth(std::max<size_t>(width, 1)), Kept(kept)
{
}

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
    if (byte == '\r' || byte == '\n') {
        Append('\n');
        return;
    }
    // A full line goes on in the next one; a line end right after it
    // ends it without an empty line between.
    if (Column == LineWidth)
        Append('\n');
    Append(static_cast<char>(byte));
}

void ReceivedTextBuffer::Append(char c)
{
    Pending.push_back(c);
    Column = c == '\n' ? 0 : Column + 1;
    // Only about the last kept characters would stay in the box: drop the
    // rest now, up to a line end, which stays to end what the box shows.
    if (Pending.size() >= 2 * Kept + LineWidth) {
        const size_t lineEnd = Pending.find('\n', Pending.size() - Kept - LineWidth);
        Pending.erase(0, lineEnd);
    }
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
