// The console's text, both ways.
//
// Received: each byte from the calculator is appended after whatever the
// text box shows; appending them one by one would lay the box's text out
// again per byte, so the bytes are gathered here and the box takes them in
// one piece a little later. The box is given time to lay out in proportion
// to what its last take cost, so a calculator that sends without pause
// never holds the window. Lines are broken at the box's width as the bytes
// come, so that no line grows with what came before (a calculator that
// sends no line ends would otherwise make one ever longer line, laid out
// whole at each take), and only the last lines are kept.
//
// Typed: what an edit of the input line put into it, the characters that go
// to the calculator.
#pragma once

#include <QString>
#include <QStringView>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pelrin {

// How much received text the console keeps: as many lines as this many
// characters fill at the box's width. Its memory and the cost of a take
// stay bounded however long it runs.
constexpr size_t ScrollbackCharacters = 100000;

class ReceivedTextBuffer {
public:
    // width: the characters a shown line holds; a longer one goes on in the
    // next line. kept: the characters worth gathering between two takes,
    // more than the box keeps being of no use.
    explicit ReceivedTextBuffer(size_t width, size_t kept = ScrollbackCharacters);

    // One byte from the calculator. A zero byte adds nothing (the received
    // text is a zero-terminated string); CR, LF and the pair CR LF each end
    // a line. Any other byte is the Latin-1 character of that code.
    void Add(uint8_t byte);
    bool Empty() const { return Pending.empty(); }
    // The text gathered since the last take, in Latin-1 with '\n' ending
    // each line, none longer than the width; the buffer is empty
    // afterwards. When more than twice what is kept has come since the
    // last take, only about the last part that is kept remains, in whole
    // lines after the line end that starts it.
    std::string Take();

    size_t Width() const { return LineWidth; }
    // The lines the box keeps: what is kept when every line is full.
    size_t KeptLines() const { return (Kept + LineWidth - 1) / LineWidth; }

private:
    void Append(char c);

    std::string Pending;
    size_t LineWidth;
    size_t Kept;
    // Characters on the line being received.
    size_t Column = 0;
    // The last byte was CR: an LF right after it ends no second line.
    bool AfterCr = false;
};

// The shortest wait before the box takes in gathered text: it shows the
// calculator's echo without a noticeable delay.
constexpr std::chrono::milliseconds ShortestFlushDelay{10};

// How long to gather before the next take, when the last take kept the
// window busy for lastCost: three times that, so that laying out the text
// takes at most a quarter of the window's time, and never less than the
// shortest wait.
std::chrono::nanoseconds FlushDelay(std::chrono::nanoseconds lastCost);

// What an edit of the input line put into it, in order: before is the line
// as it was, with [selectionStart, selectionEnd) selected (both the caret
// when nothing was), after is the line now. Typing or pasting replaces the
// selection, or inserts at the caret, and what it put there is the answer,
// whatever it was (a character typed over the same character included). An
// edit elsewhere (an undo, say) puts in what lies between the parts the two
// lines share at their ends. A deletion puts in nothing.
QString InsertedText(QStringView before, qsizetype selectionStart, qsizetype selectionEnd, QStringView after);

} // namespace pelrin
