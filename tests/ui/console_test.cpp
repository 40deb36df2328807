// The console on the real libraries. The demonstration ROM echoes what is
// typed and shows the last eight bytes it received; a scripted peer sends
// what the reader routes by TransferMode.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "korvane.h"
#include "tessock.h"
#include "tests/rom/screen.h"
#include "tests/ui/support/serial_peer.h"
#include "tests/ui/support/window.h"
#include "ui/commands.h"
#include "ui/console_dlg.h"
#include "ui/serial_reader.h"
#include "ui/transfer_writer.h"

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
    // A paste sends its last character, Backspace re-sends, an emptied line sends nothing.
    Dialog->InputEdit->insert("xyz");
    EXPECT_TRUE(RomReceived("41 42 43 7A")) << Window.LcdLine(test::SerialLine);
    QTest::keyClick(Dialog->InputEdit, Qt::Key_Backspace);
    EXPECT_TRUE(RomReceived("41 42 43 7A 79")) << Window.LcdLine(test::SerialLine);
    Dialog->InputEdit->clear();
    QTest::keyClicks(Dialog->InputEdit, "abc");
    EXPECT_TRUE(RomReceived("41 42 43 7A 79 61 62 63")) << Window.LcdLine(test::SerialLine);
    ASSERT_TRUE(WaitForShown("hi ABCzyabc")) << Shown().toStdString();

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
    // Q goes into the calculator's register; R, S and R again wait.
    EXPECT_TRUE(WaitFor([&] { return Window->Writer->Waiting() == 3; })) << Window->Writer->Waiting();
    // Nothing goes out again by itself, and the calculator takes each
    // character once, the Backspace's R after S.
    KVRun();
    EXPECT_TRUE(WaitForShown(qPrintable(echoed + "QRSR"))) << Shown().toStdString();
    EXPECT_TRUE(RomReceived("20 31 32 33 51 52 53 52")) << Window.LcdLine(test::SerialLine);
    Pump(100ms);
    EXPECT_EQ(Shown().toStdString(), (echoed + "QRSR").toStdString());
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

TEST_F(PeerConsole, BurstsOf100000BytesAllShowWhileTheWindowStaysResponsive)
{
    // 1000 times 99 characters and the byte ending them, in lines or as one
    // line: every byte arrives, however fast the calculator sends, and the
    // event loop, ticking every 10 ms, is never held for long (ten times the
    // 50 ms a transfer may hold it).
    for (const char end : {'\n', '-'}) {
        Bytes line(100, end);
        for (int i = 0; i < 99; ++i)
            line[i] = static_cast<uint8_t>('!' + i % 90);
        Dialog->ReceivedText->clear();
        const QTextDocument* text = Dialog->ReceivedText->document();
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        Peer.Transmit(line, 999);
        sinceTick.start();
        ticker.start(10);
        // Each byte is one character; the text ends with its last paragraph's end.
        const bool shown = WaitFor([&] { return text->characterCount() >= 100000 + 1; }, 60s);
        ASSERT_TRUE(shown) << text->characterCount() << " characters";
        QString expected;
        for (int i = 0; i < 1000; ++i)
            expected += QString::fromLatin1(reinterpret_cast<const char*>(line.data()), 100);
        EXPECT_TRUE(Dialog->ReceivedText->toPlainText() == expected);
        EXPECT_LE(longestGap, 500);
    }
}

} // namespace
} // namespace pelrin
