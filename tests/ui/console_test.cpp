// The console on the real libraries. The demonstration ROM echoes what is
// typed and shows the last eight bytes it received; a scripted peer sends
// what the reader routes by TransferMode.
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <cstring>
#include <gtest/gtest.h>

#include "korvane.h"
#include "tessock.h"
#include "tests/rom/screen.h"
#include "tests/ui/support/serial_peer.h"
#include "tests/ui/support/window.h"
#include "ui/commands.h"
#include "ui/link/console_dlg.h"
#include "ui/link/serial_reader.h"
#include "ui/link/transfer_writer.h"

using namespace uitest;
using Bytes = std::vector<uint8_t>;

namespace pelrin {
namespace {

class Console : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Window.ready());
        Dialog = Window->Console;
        ASSERT_FALSE(Dialog->isVisible()); // created hidden
        Window->OnCommand(CmdConsole, 0);
        ASSERT_TRUE(Dialog->isVisible());
        ASSERT_TRUE(Window.WaitForLcdLine(test::SerialLine, "SERIAL --")) << Window.LcdLine(test::SerialLine);
    }
    QString Shown()
    {
        Dialog->FlushReceivedText();
        return Dialog->ReceivedText->toPlainText();
    }
    bool WaitForShown(const char* text) { return WaitFor([&] { return Shown() == QLatin1String(text); }); }
    bool RomReceived(const std::string& bytes) { return Window.WaitForLcdLine(test::SerialLine, "SERIAL " + bytes); }

    OpenWindow Window;
    CConsoleDlg* Dialog = nullptr;
};

TEST_F(Console, TypedCharactersGoOutOneByOneAndTheirEchoShowsAfterWhatTheUserTypedThere)
{
    QTest::keyClicks(Dialog->ReceivedText, "hi ");
    Dialog->ReceivedText->moveCursor(QTextCursor::Start);
    QTest::keyClicks(Dialog->InputEdit, "AB");
    EXPECT_TRUE(RomReceived("41 42")) << Window.LcdLine(test::SerialLine);
    EXPECT_TRUE(WaitForShown("hi AB")) << Shown().toStdString();
    EXPECT_EQ(Dialog->ReceivedText->textCursor().position(), 0); // the user's caret stays
    // Escape hides the console; bytes still arrive while it is hidden.
    QTest::keyClick(Dialog->InputEdit, Qt::Key_Escape);
    EXPECT_FALSE(Dialog->isVisible());
    ASSERT_EQ(KHSerialSendByte('C', 1000), 1u);
    EXPECT_TRUE(WaitForShown("hi ABC"));
}

// Whatever an edit puts into the line goes out, each character once and in
// order; a deletion sends nothing. The echo shows every byte the calculator
// got, so a stray one would show before the next typed character.
TEST_F(Console, EachCharacterPutIntoTheLineGoesOutOnceAndDeletionsSendNothing)
{
    QLineEdit* line = Dialog->InputEdit;
    QTest::keyClicks(line, "AB");
    QGuiApplication::clipboard()->setText("abc");
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(RomReceived("41 42 61 62 63")) << Window.LcdLine(test::SerialLine);
    EXPECT_EQ(line->text(), "ABabc");
    // Backspace, then Delete in the middle, then a selection deleted.
    QTest::keyClick(line, Qt::Key_Backspace);
    line->setCursorPosition(1);
    QTest::keyClick(line, Qt::Key_Delete);
    line->setSelection(1, 1);
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(line->text(), "Ab");
    // Typed in the middle, over a selection of the same letter, and a paste
    // over all of the line.
    QTest::keyClicks(line, "m");
    line->setSelection(2, 1);
    QTest::keyClicks(line, "b");
    line->selectAll();
    QGuiApplication::clipboard()->setText("Amb");
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(line, Qt::Key_End);
    QTest::keyClicks(line, "Z");
    EXPECT_EQ(line->text(), "AmbZ");
    EXPECT_TRUE(WaitForShown("ABabcmbAmbZ")) << Shown().toStdString();
    EXPECT_TRUE(RomReceived("62 63 6D 62 41 6D 62 5A")) << Window.LcdLine(test::SerialLine);
}

// Past the 32,767 characters a line takes by default: a paste of 39,990
// characters and 10 typed after it all go out, in order, and the line keeps
// only its recent part, the caret after what was typed.
TEST_F(Console, FortyThousandCharactersPastedAndTypedAllGoOutAndTheLineKeepsItsRecentPart)
{
    QString pasted;
    for (int i = 0; i < 39990; ++i)
        pasted += QChar('a' + i % 26);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(Dialog->InputEdit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(Dialog->InputEdit, "0123456789");
    const QString sent = pasted + "0123456789";
    const auto echoed = [&] { return Shown().remove('\n'); };
    // For as long as the echo keeps coming: a few thousand a second.
    for (qsizetype last = -1; echoed().size() != last && echoed().size() < sent.size();) {
        last = echoed().size();
        WaitFor([&] { return echoed().size() >= sent.size(); }, 5s);
    }
    EXPECT_TRUE(echoed() == sent) << echoed().size() << " of " << sent.size() << " echoed";
    const QString kept = Dialog->InputEdit->text();
    EXPECT_LE(kept.size(), 2000);
    EXPECT_GE(kept.size(), 10);
    EXPECT_TRUE(sent.endsWith(kept)) << kept.toStdString();
    EXPECT_EQ(Dialog->InputEdit->cursorPosition(), kept.size());
}

// Moved by the user (through the window system, as a window manager moves
// it), hidden by Escape, Enter or Close and shown again: it is where it was.
TEST_F(Console, ShownAgainTheConsoleIsWhereTheUserLeftIt)
{
    const QPoint first = Dialog->pos();
    const QPoint moved = first + QPoint(37, 29);
    Dialog->windowHandle()->setFramePosition(moved);
    ASSERT_TRUE(WaitFor([&] { return Dialog->pos() == moved; })) << Dialog->pos().x() << "," << Dialog->pos().y();
    const std::function<void()> hides[] = {
        [&] { QTest::keyClick(Dialog->InputEdit, Qt::Key_Escape); },
        [&] { QTest::keyClick(Dialog->InputEdit, Qt::Key_Return); },
        [&] { Dialog->CloseButton->click(); },
    };
    for (const auto& hide : hides) {
        hide();
        ASSERT_FALSE(Dialog->isVisible());
        Window->OnCommand(CmdConsole, 0);
        ASSERT_TRUE(Dialog->isVisible());
        EXPECT_EQ(Dialog->pos(), moved) << Dialog->pos().x() << "," << Dialog->pos().y();
    }
}

// Typing into a console whose calculator does not read: the person
// types on (the window is never held for the link), the line keeps every
// character, and after Start each one reaches the calculator once, in order.
TEST_F(Console, TypingWhileTheCalculatorIsStoppedNeverHoldsTheWindowErasesNothingAndSendsEachCharacterOnce)
{
    const QString echoed = "The quick brown fox jumps over a dog 123"; // 40 characters, each echoed
    QTest::keyClicks(Dialog->InputEdit, echoed);
    ASSERT_TRUE(WaitForShown(qPrintable(echoed))) << Shown().toStdString();
    KVStop();
    Dialog->InputEdit->home(false);
    QTest::keyClick(Dialog->InputEdit, Qt::Key_End);
    // The keys and then a round trip of the event loop, as a menu key would
    // make: well within ten times the 50 ms the window may be held.
    QElapsedTimer clock;
    clock.start();
    for (const Qt::Key key : {Qt::Key_Q, Qt::Key_R, Qt::Key_S, Qt::Key_Backspace})
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(Dialog->InputEdit,
                                        key == Qt::Key_Backspace ? new QKeyEvent(type, key, Qt::NoModifier)
                                                                 : new QKeyEvent(type, key, Qt::ShiftModifier, QString(QChar(key))));
    qint64 answered = -1;
    QTimer::singleShot(0, Dialog, [&] { answered = clock.elapsed(); });
    ASSERT_TRUE(WaitFor([&] { return answered >= 0; }, 20s));
    EXPECT_LT(answered, 500);
    EXPECT_EQ(Dialog->InputEdit->text().toStdString(), (echoed + "QR").toStdString());
    // Q goes into the calculator's register; R and S wait.
    EXPECT_TRUE(WaitFor([&] { return Window->Writer->Waiting() == 2; })) << Window->Writer->Waiting();
    // Nothing goes out again by itself, and the calculator takes each
    // character once.
    KVRun();
    EXPECT_TRUE(WaitForShown(qPrintable(echoed + "QRS"))) << Shown().toStdString();
    EXPECT_TRUE(RomReceived("67 20 31 32 33 51 52 53")) << Window.LcdLine(test::SerialLine);
    Pump(100ms);
    EXPECT_EQ(Shown().toStdString(), (echoed + "QRS").toStdString());
    EXPECT_EQ(Dialog->InputEdit->text().toStdString(), (echoed + "QR").toStdString());
}

// Shown, the console takes what is typed at once: the input line has the
// focus, not the Close button, whose Space would close the console.
TEST_F(Console, OpensWithTheFocusOnTheInputLine)
{
    for (int shown = 0; shown < 2; ++shown) {
        EXPECT_EQ(Dialog->focusWidget(), Dialog->InputEdit) << shown;
        QWidget* focused = Dialog->focusWidget() ? Dialog->focusWidget() : Dialog;
        QTest::keyClicks(focused, shown ? "de" : "abc");
        QTest::keyClick(focused, Qt::Key_Space);
        EXPECT_TRUE(Dialog->isVisible()) << shown;
        // Closed with its button, which takes the focus as it is clicked,
        // and shown again.
        Dialog->CloseButton->setFocus();
        QTest::keyClick(Dialog->CloseButton, Qt::Key_Space);
        ASSERT_FALSE(Dialog->isVisible());
        Window->OnCommand(CmdConsole, 0);
        ASSERT_TRUE(Dialog->isVisible());
    }
    EXPECT_TRUE(RomReceived("61 62 63 20 64 65 20")) << Window.LcdLine(test::SerialLine);
}

// Characters the calculator had not read yet when Reset or a new transfer
// took the link are dropped, and the box says how many; those it had
// taken into its register reach it all the same.
TEST_F(Console, TypedCharactersDroppedByResetOrANewTransferAreSaid)
{
    QFile file(Window.Path("object"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("some object") == 11);
    file.close();
    AnswerFileDialogWith(file.fileName());
    const auto said = [&] { return Window.Said().join('|').toStdString(); };
    const std::string one = "1 character typed into the console was not sent.\n";
    const std::string two = "2 characters typed into the console were not sent.\n";
    // The first character goes into the calculator's register, the others wait.
    const auto typeStopped = [&](const char* text) {
        KVStop();
        QTest::keyClicks(Dialog->InputEdit, text);
        return WaitFor([&] { return Window->Writer->Waiting() == std::strlen(text) - 1; });
    };
    ASSERT_TRUE(typeStopped("xyz"));
    Window->OnCommand(CmdReset, 0);
    EXPECT_EQ(said(), two + "\"Reset\" dropped them: the calculator had not read them yet.");
    EXPECT_TRUE(RomReceived("78")) << Window.LcdLine(test::SerialLine);
    EXPECT_EQ(Window->TransferMode, 0);
    // Nothing dropped, nothing said.
    Window->OnCommand(CmdReset, 0);
    EXPECT_EQ(said(), "");
    ASSERT_TRUE(Window.WaitForLcdLine(test::SerialLine, "SERIAL --"));
    ASSERT_TRUE(typeStopped("uv"));
    Window->OnCommand(CmdLoadWithXModem, 0);
    EXPECT_EQ(said(), one + "\"Load with XModem\" dropped it: the calculator had not read it yet.");
    EXPECT_EQ(Window->Writer->Waiting(), 0u);
    KVRun();
    EXPECT_TRUE(RomReceived("75")) << Window.LcdLine(test::SerialLine);
    Window->OnCommand(CmdConsole, 0);
    EXPECT_EQ(said(), "");
    ASSERT_TRUE(typeStopped("pqr"));
    Window->OnCommand(CmdLoadWithKermit, 0);
    EXPECT_EQ(said(), two + "\"Load with Kermit\" dropped them: the calculator had not read them yet.");
    KVRun();
}

// What the received text shows of the bytes sent (no zero byte, no CR):
// lines of at most width characters.
QString InLines(const QString& sent, qsizetype width)
{
    QString lines;
    qsizetype column = 0;
    for (const QChar c : sent) {
        if (c != '\n' && column == width)
            lines += '\n', column = 0;
        lines += c;
        column = c == '\n' ? 0 : column + 1;
    }
    return lines;
}

// The lines the box has laid out (those in view), and of them those that
// take more than one line of it.
struct LaidOut {
    int Lines = 0, Wrapped = 0;
};
LaidOut LaidOutLines(const QPlainTextEdit* box)
{
    LaidOut laidOut;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        laidOut.Lines += block.layout() && block.layout()->lineCount() > 0;
        laidOut.Wrapped += block.layout() && block.layout()->lineCount() > 1;
    }
    return laidOut;
}

// A calculator that sends for hours without a line end, as the
// demonstration ROM's echo: the box keeps lines of the width it shows, as
// many as 100,000 characters fill, the last ones.
TEST_F(Console, ReceivedTextKeepsItsLastLinesOfTheBoxsWidthHoweverMuchArrives)
{
    const qsizetype width = static_cast<qsizetype>(Dialog->ReceivedColumns());
    // The box is 200 dialog units, about 50 characters, wide.
    EXPECT_GE(width, 30);
    EXPECT_LE(width, 50);
    QString sent;
    for (int i = 0; i < 300000; ++i)
        sent += QChar('!' + i % 90);
    for (qsizetype from = 0; from < sent.size(); from += 10000) {
        for (qsizetype i = from; i < from + 10000; ++i)
            Dialog->PostReceivedByte(static_cast<uint8_t>(sent[i].unicode()));
        bool handled = false;
        QMetaObject::invokeMethod(Dialog, [&] { handled = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(WaitFor([&] { return handled; }, 60s));
    }
    const QStringList lines = InLines(sent, width).split('\n');
    const qsizetype kept = (100000 + width - 1) / width;
    const QString expected = lines.mid(lines.size() - kept).join('\n');
    EXPECT_TRUE(Shown() == expected) << Shown().size() << " shown, " << expected.size() << " expected";
    EXPECT_LE(Dialog->ReceivedText->document()->characterCount(), 100000 + kept);
    // The view follows the end: what it shows there are whole lines.
    ASSERT_TRUE(WaitFor([&] { return LaidOutLines(Dialog->ReceivedText).Lines >= 10; }));
    EXPECT_EQ(LaidOutLines(Dialog->ReceivedText).Wrapped, 0);
}

class PeerConsole : public Console {
protected:
    // The calculator sends the bytes; true once the reader has handed them on.
    bool CalculatorSends(const Bytes& bytes)
    {
        const uint64_t count = Window->ReaderThread->Routed() + bytes.size();
        Peer.Transmit(bytes);
        return WaitFor([&] { return Window->ReaderThread->Routed() >= count; }) && Window->ReaderThread->Routed() == count;
    }
    SerialPeer Peer;
};

TEST_F(PeerConsole, ByteRoutingFollowsTransferModeAndKermitSendsItsFileAsFoo)
{
    // The Send-Init (packets up to 64 long), an acknowledgement keeping that
    // length, and the file header it releases: "FOO", sequence 1.
    const Bytes init = {0x01, 0x2B, 0x20, 0x53, 0x60, 0x2A, 0x20, 0x40, 0x2D, 0x23, 0x59, 0x33, 0x45, 0x0D};
    const Bytes ack = {0x01, 0x2B, 0x20, 0x59, 0x60, 0x2A, 0x20, 0x40, 0x2D, 0x23, 0x59, 0x33, 0x46, 0x0D};
    const Bytes header = {0x01, 0x28, 0x21, 0x46, 0x46, 0x4F, 0x4F, 0x23, 0x54, 0x52, 0x0D};
    QFile file(Window.Path("object"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("some object") == 11);
    file.close();
    AnswerFileDialogWith(file.fileName());
    // The command never waits for the calculator, even stopped (ten times
    // the 50 ms it may hold the window); the packet goes out all the same
    // once the calculator runs again.
    const auto startKermit = [&] {
        const size_t count = Peer.Received().size() + init.size();
        KVStop();
        QElapsedTimer clock;
        clock.start();
        Window->OnCommand(CmdLoadWithKermit, 0);
        EXPECT_LT(clock.elapsed(), 500);
        return Peer.Received(count).size() == count;
    };
    ASSERT_TRUE(CalculatorSends({0x41, 0x00, 0x42})); // 0: the console; a zero byte shows nothing
    EXPECT_TRUE(WaitForShown("AB"));
    // 1: the Kermit receiver. "A" where it waits for a packet's start stops
    // the transfer: the acknowledgement after it releases no file header.
    ASSERT_TRUE(startKermit());
    EXPECT_FALSE(Dialog->isVisible());
    Bytes stalling = ack;
    stalling.insert(stalling.begin(), 0x41);
    ASSERT_TRUE(CalculatorSends(stalling));
    EXPECT_EQ(Peer.Received(init.size() + 1, 300ms).size(), init.size());
    // 3: nowhere. The same bytes neither show nor reach the receiver, which
    // takes the acknowledgement once the mode is 1 again.
    ASSERT_TRUE(startKermit());
    Window->TransferMode = 3;
    ASSERT_TRUE(CalculatorSends(stalling));
    Window->TransferMode = 1;
    ASSERT_TRUE(CalculatorSends(ack));
    Bytes expected = init;
    for (const Bytes& packet : {init, header})
        expected.insert(expected.end(), packet.begin(), packet.end());
    EXPECT_EQ(Peer.Received(expected.size()), expected);
    Window->OnCommand(CmdConsole, 0); // the way back to the console
    ASSERT_TRUE(CalculatorSends({'C'}));
    EXPECT_TRUE(WaitForShown("ABC"));
}

TEST_F(PeerConsole, BurstsOf100000BytesAllArriveWhileTheWindowStaysResponsive)
{
    // 1000 times 99 characters and the byte ending them, in lines or as one
    // line: every byte arrives, however fast the calculator sends, and the
    // event loop, ticking every 10 ms, is never held for long (ten times the
    // 50 ms a transfer may hold it). The box keeps the last lines, as many
    // as 100,000 characters fill: all of the one line, the last of the
    // others.
    const qsizetype width = static_cast<qsizetype>(Dialog->ReceivedColumns());
    const qsizetype kept = (100000 + width - 1) / width;
    for (const char end : {'\n', '-'}) {
        Bytes line(100, end);
        for (int i = 0; i < 99; ++i)
            line[i] = static_cast<uint8_t>('!' + i % 90);
        QString sent;
        for (int i = 0; i < 1000; ++i)
            sent += QString::fromLatin1(reinterpret_cast<const char*>(line.data()), 100);
        const QStringList lines = InLines(sent, width).split('\n');
        const QString expected = lines.mid(std::max<qsizetype>(0, lines.size() - kept)).join('\n');
        Dialog->ReceivedText->clear();
        const uint64_t routed = Window->ReaderThread->Routed() + 100000;
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        Peer.Transmit(line, 999);
        sinceTick.start();
        ticker.start(10);
        ASSERT_TRUE(WaitFor([&] { return Window->ReaderThread->Routed() >= routed; }, 60s))
            << routed - Window->ReaderThread->Routed() << " bytes missing";
        EXPECT_TRUE(WaitFor([&] { return Shown() == expected; }))
            << Shown().size() << " shown, " << expected.size() << " expected";
        EXPECT_LE(longestGap, 500);
    }
}

} // namespace
} // namespace pelrin
