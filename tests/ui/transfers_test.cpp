// File transfers through the window on the real libraries, with a small
// Saturn program (support/serial_peer.h) or the demonstration ROM's XModem
// receiver at the far end: a stopped calculator delays a transfer's bytes
// and loses none of them; Reset and closing the window end a transfer.
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

#include "korvane.h"
#include "tests/helper/support/kermit_model.h"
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

constexpr uint8_t Eot = 0x04, Ack = 0x06, Nak = 0x15;

// The blocks of the file as the XModem sender must send them, then EOT.
Bytes XModemStream(const Bytes& file)
{
    Bytes stream;
    for (size_t at = 0, number = 1; at < file.size(); at += 128, ++number) {
        uint8_t sum = 0;
        stream.insert(stream.end(), {0x01, uint8_t(number), uint8_t(255 - number)});
        for (size_t i = at; i < at + 128; ++i)
            sum += stream.emplace_back(i < file.size() ? file[i] : 0x1A);
        stream.push_back(sum);
    }
    stream.push_back(Eot);
    return stream;
}

void ChooseFile(const OpenWindow& window, const char* name, const Bytes& bytes)
{
    QFile file(window.Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    file.close();
    AnswerFileDialogWith(file.fileName());
}

// X on the demonstration ROM: its XModem receiver starts.
bool ReceiveWithX(OpenWindow& window)
{
    KVPressKey(4, 2);
    const bool receiving = window.WaitForLcdLine(test::XModemLine, "XMODEM RECEIVING...");
    KVReleaseKey(4, 2);
    return receiving;
}

// A transfer started with the calculator stopped, the serial peer its
// receiver.
class StoppedTransfer : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Window.ready()); }
    // count bytes wait for the calculator, and still do after longer than
    // a byte ever waited before it was given up.
    bool StayWaiting(size_t count)
    {
        const auto waiting = [&] { return Window->Writer->Waiting(); };
        return WaitFor([&] { return waiting() == count; }) && !WaitFor([&] { return waiting() != count; }, 2500ms);
    }
    // Everything received, once it holds at least count packets.
    Bytes ReceivedPackets(size_t count)
    {
        Bytes bytes;
        WaitFor([&] {
            bytes = Peer.Received();
            return size_t(std::count(bytes.begin(), bytes.end(), 0x0D)) >= count;
        });
        return bytes;
    }

    OpenWindow Window;
    SerialPeer Peer;
};

TEST_F(StoppedTransfer, AnXModemBlockWaitsWholeForTheStoppedCalculatorAndTheFileArrivesAfterStart)
{
    Bytes file(300);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = uint8_t(i * 7 + 3);
    ChooseFile(Window, "data.bin", file);
    KVStop();
    Window->OnCommand(CmdLoadWithXModem, 0);
    // The receiver asks for the first block while the calculator stands
    // still: the block's first byte goes into its register, the other 131
    // wait for it.
    ASSERT_TRUE(Peer.TransmitStopped({Nak}));
    EXPECT_TRUE(StayWaiting(131)) << Window->Writer->Waiting();
    KVRun();
    // Each block whole, each acknowledged as it arrives; then the end.
    const Bytes expected = XModemStream(file);
    for (size_t end = 132; end < expected.size() + 132; end += 132) {
        const size_t count = std::min(end, expected.size());
        ASSERT_EQ(Peer.Received(count).size(), count);
        ASSERT_TRUE(Peer.TransmitAll({Ack}));
    }
    EXPECT_EQ(Peer.Received(expected.size()), expected);
    // The acknowledged end ended the transfer: a NAK brings nothing.
    Peer.Transmit({Nak});
    EXPECT_EQ(Peer.Received(expected.size() + 1, 500ms).size(), expected.size());
}

TEST_F(StoppedTransfer, AKermitSendInitWaitsWholeForTheStoppedCalculatorAndTheFileArrivesAfterStart)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += char(i % 9 == 8 ? ' ' : 'a' + i % 26);
    ChooseFile(Window, "text", Bytes(text.begin(), text.end()));
    KVStop();
    Window->OnCommand(CmdLoadWithKermit, 0);
    // The 14-byte Send-Init: its first byte in the register, 13 waiting.
    EXPECT_TRUE(StayWaiting(13)) << Window->Writer->Waiting();
    KVRun();
    // Each packet acknowledged as it arrives, the Send-Init keeping
    // packets of 64 at most, until the break.
    std::vector<test::kermit::Packet> packets;
    for (size_t answered = 0; packets.empty() || packets.back().Type != 'B'; ++answered) {
        const Bytes received = ReceivedPackets(answered + 1);
        packets = test::kermit::SplitPackets(received);
        ASSERT_TRUE(packets.size() == answered + 1 && received.back() == 0x0D) << received.size() << " bytes";
        const test::kermit::Packet& last = packets.back();
        ASSERT_TRUE(Peer.TransmitAll(last.Type == 'S' ? test::kermit::SendInitAck('`') : test::kermit::Ack(last.Sequence)));
    }
    std::string types, sent;
    for (const test::kermit::Packet& packet : packets) {
        EXPECT_TRUE(packet.Sound) << packet.Type;
        types += char(packet.Type);
        if (packet.Type == 'D')
            sent.append(packet.Field.begin(), packet.Field.end());
    }
    EXPECT_EQ(types, "SFDDDDDZB");
    EXPECT_EQ(packets[1].Field, (Bytes{'F', 'O', 'O'}));
    EXPECT_EQ(sent, text);
    // The break's acknowledgement completed the transfer: nothing follows.
    const size_t count = Peer.Received().size();
    EXPECT_EQ(Peer.Received(count + 1, 500ms).size(), count);
}

// The Console command takes the link back: the transfer ends, and what it
// left waiting never reaches the calculator.
TEST_F(StoppedTransfer, TheConsoleCommandEndsATransferAndDropsWhatWaits)
{
    ChooseFile(Window, "text", Bytes(100, 'a'));
    KVStop();
    Window->OnCommand(CmdLoadWithKermit, 0);
    ASSERT_TRUE(WaitFor([&] { return Window->Writer->Waiting() == 13; }));
    Window->OnCommand(CmdConsole, 0);
    EXPECT_EQ(Window->Writer->Waiting(), 0u);
    EXPECT_EQ(Window->TransferMode, 0);
    KVRun();
    // Only the Send-Init's first byte, in the register before the command.
    EXPECT_EQ(Peer.Received(2, 500ms), Bytes{0x01});
    EXPECT_TRUE(Window.Said().isEmpty());
}

// Reset in the middle of an XModem transfer ends it: nothing of it is left
// to reach the calculator, and the receiver started afresh with X waits for
// a new load, as before any load, which then arrives whole.
TEST(Transfers, ResetEndsAnXModemTransferAndTheNextXWaitsForANewLoad)
{
    OpenWindow window;
    ASSERT_TRUE(window.ready());
    ChooseFile(window, "large", Bytes(131072, 0x55));
    ASSERT_TRUE(window.WaitForLcdLine(test::XModemLine, "XMODEM PRESS X TO RECEIVE"));
    window->OnCommand(CmdLoadWithXModem, 0);
    const auto pressX = [&] { return ReceiveWithX(window); };
    ASSERT_TRUE(pressX());
    ASSERT_TRUE(WaitFor([&] { return window->Writer->Waiting() > 0; }));
    window->OnCommand(CmdReset, 0);
    EXPECT_EQ(window->Writer->Waiting(), 0u);
    ASSERT_TRUE(window.WaitForLcdLine(test::XModemLine, "XMODEM PRESS X TO RECEIVE"));
    // The reset calculator echoes what it receives: at most the byte that
    // was in its register when it was reset.
    const auto echoed = [&] { return window.LcdLine(test::SerialLine).size() > std::string("SERIAL 55").size(); };
    EXPECT_FALSE(WaitFor(echoed, 1s)) << window.LcdLine(test::SerialLine);
    // X: the receiver asks for the first block, and nothing answers (a
    // block of the old transfer would bring a NAK at once).
    const uint64_t routed = window->ReaderThread->Routed();
    ASSERT_TRUE(pressX());
    EXPECT_TRUE(WaitFor([&] { return window->ReaderThread->Routed() > routed; }));
    EXPECT_FALSE(WaitFor([&] { return window->ReaderThread->Routed() > routed + 1; }, 1500ms))
        << window->ReaderThread->Routed() - routed << " bytes";
    // Loaded now, the receiver's next ask brings the file.
    Bytes file(1000);
    unsigned sum = 0;
    for (size_t i = 0; i < file.size(); ++i)
        sum += file[i] = uint8_t(i * 13 + 5);
    ChooseFile(window, "data.bin", file);
    window->OnCommand(CmdLoadWithXModem, 0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "XMODEM %07u BYTES SUM %04X", 1000u, sum & 0xFFFF);
    EXPECT_TRUE(window.WaitForLcdLine(test::XModemLine, expected, 30s)) << window.LcdLine(test::XModemLine);
}

// A state loaded during a transfer is the machine that was saved: the
// transfer ends as Reset ends it, what waited to be sent is dropped (typed
// characters said), the byte already in the calculator's receive register,
// which the state does not hold, with it, and none of it reaches the loaded
// machine, which shows what it showed when it was saved. The link goes on:
// the next character typed reaches the loaded machine.
TEST(Transfers, LoadingAStateEndsATransferUnderWayAndNothingThatWaitedReachesTheLoadedMachine)
{
    OpenWindow window;
    ASSERT_TRUE(window.ready());
    ASSERT_TRUE(window.WaitForLcdLine(test::XModemLine, "XMODEM PRESS X TO RECEIVE") &&
                window.WaitForLcdLine(test::SerialLine, "SERIAL --"));
    const QString saved = window.Path("saved.state");
    AnswerFileDialogWith(saved);
    window->OnCommand(CmdSaveState, 0);
    const auto loadSaved = [&] {
        AnswerFileDialogWith(saved);
        window->OnCommand(CmdLoadState, 0);
    };
    // The loaded machine echoes and shows every byte it receives.
    const auto receivesNothing = [&] {
        return !WaitFor([&] { return window.LcdLine(test::SerialLine) != "SERIAL --"; }, 1s);
    };

    // A file of 131072 bytes on its way, two blocks acknowledged.
    ChooseFile(window, "large", Bytes(131072, 0x55));
    window->OnCommand(CmdLoadWithXModem, 0);
    const uint64_t routed = window->ReaderThread->Routed();
    ASSERT_TRUE(ReceiveWithX(window));
    ASSERT_TRUE(WaitFor([&] { return window->ReaderThread->Routed() >= routed + 3 && window->Writer->Waiting() > 0; }));
    loadSaved();
    EXPECT_EQ(window->Writer->Waiting(), 0u);
    EXPECT_EQ(window->TransferMode, CSkinWnd::ToNobody);
    EXPECT_EQ(KVIsRunning(), 1u);
    EXPECT_TRUE(window.Said().isEmpty());
    EXPECT_TRUE(window.WaitForLcdLine(test::XModemLine, "XMODEM PRESS X TO RECEIVE"));
    EXPECT_TRUE(receivesNothing()) << window.LcdLine(test::SerialLine);
    // Nothing of the old transfer answers the loaded machine's receiver.
    const uint64_t before = window->ReaderThread->Routed();
    ASSERT_TRUE(ReceiveWithX(window));
    EXPECT_TRUE(WaitFor([&] { return window->ReaderThread->Routed() > before; }));
    EXPECT_FALSE(WaitFor([&] { return window->ReaderThread->Routed() > before + 1; }, 1500ms))
        << window->ReaderThread->Routed() - before << " bytes";

    // Back at the console, three characters typed for a stopped calculator:
    // the first in its register, two waiting. The load drops and says all.
    window->OnCommand(CmdConsole, 0);
    loadSaved();
    ASSERT_TRUE(window.WaitForLcdLine(test::SerialLine, "SERIAL --"));
    KVStop();
    for (const uint8_t c : {'x', 'y', 'z'})
        ASSERT_TRUE(SendTypedByte(c));
    ASSERT_TRUE(WaitFor([&] { return window->Writer->Waiting() == 2; }));
    loadSaved();
    EXPECT_EQ(window->Writer->Waiting(), 0u);
    EXPECT_EQ(window->TransferMode, CSkinWnd::ToConsole);
    EXPECT_EQ(KVIsRunning(), 1u);
    EXPECT_EQ(window.Said(), QStringList{"3 characters typed into the console were not sent.\n\"State > Load\" dropped "
                                         "them: the calculator had not read them yet."});
    EXPECT_TRUE(receivesNothing()) << window.LcdLine(test::SerialLine);
    ASSERT_TRUE(SendTypedByte('q'));
    EXPECT_TRUE(window.WaitForLcdLine(test::SerialLine, "SERIAL 71")) << window.LcdLine(test::SerialLine);
    window->Console->hide();
}

// Closing the window ends a transfer under way at once, whatever the
// calculator does: stopped in the middle of an XModem block, or stopped
// while the Kermit Send-Init waits for it. The window is gone well within
// ten times the second it may take.
TEST(Transfers, ClosingTheWindowEndsATransferAtOnceInEveryState)
{
    for (const uint32_t command : {CmdLoadWithXModem, CmdLoadWithKermit}) {
        OpenWindow window;
        ASSERT_TRUE(window.ready());
        ChooseFile(window, "object", Bytes(131072, 0x55));
        if (command == CmdLoadWithKermit) {
            KVStop();
            window->OnCommand(CmdLoadWithKermit, 0);
        } else {
            // The ROM receives once X is pressed; the transfer is under way
            // once a block is on its way.
            ASSERT_TRUE(window.WaitForLcdLine(test::XModemLine, "XMODEM PRESS X TO RECEIVE"));
            window->OnCommand(CmdLoadWithXModem, 0);
            KVPressKey(4, 2);
            ASSERT_TRUE(window.WaitForLcdLine(test::XModemLine, "XMODEM RECEIVING..."));
            KVReleaseKey(4, 2);
            ASSERT_TRUE(WaitFor([&] { return window->Writer->Waiting() > 0; }));
            KVStop();
        }
        QElapsedTimer clock;
        clock.start();
        window->close();
        EXPECT_LT(clock.elapsed(), 10000) << command;
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(TransferWriter::Current(), nullptr) << "nothing is left to send";
    }
}

} // namespace
} // namespace pelrin
