// What the program's window makes of the serial link and the transfers: the
// skin window itself (offscreen) on the real libraries, running the
// demonstration ROM, or a small Saturn program as the link's far end.
//
//   1. closing the window in the middle of a transfer: with the engine
//      stopped inside an XModem block, with the calculator reset during one
//      (the reset ROM echoes every byte it receives) and with the engine
//      stopped while the Kermit Send-Init waits for it;
//   2. "Load with Kermit" chosen with the engine stopped, then the menu key
//      0.5 s later: how long until the menu opens;
//   3. 100,000 bytes that the calculator sends as fast as its transmitter
//      takes them: how many reach the console, how long they take, and the
//      event loop's longest pause meanwhile;
//   4. the console: 40 characters typed and echoed, the engine stopped,
//      "QR" typed and then the menu key: how long until the menu opens;
//   5. the console's cost of showing a received byte, on the GUI thread,
//      after 10,000 and after 1,000,000 bytes of one line without a break
//      (as the demonstration ROM sends), the bytes arriving one at a time
//      as a typist's echo does; and how the process's memory grew between
//      the two;
//   6. a Kermit and an XModem transfer started with the engine stopped,
//      which stays stopped for 2 s: whether they complete after Start, and
//      how long after it. The far end is a receiver played by the serial
//      peer as a real one behaves: it answers each packet or block it
//      gets whole, and asks again (Kermit NAK, XModem NAK) when nothing
//      whole has come for 3 s.
//
// Each figure is printed as a line of the table and as a BENCH line. The
// figures are what a person sees, so they count the host's load too: run it
// on a quiet machine, or alternately with another build for a comparison.
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QEventLoop>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "korvane.h"
#include "tests/helper/support/kermit_model.h"
#include "tests/rom/screen.h"
#include "tests/ui/support/serial_peer.h"
#include "tests/ui/support/window.h"
#include "ui/commands.h"
#include "ui/link/console_dlg.h"
#include "ui/link/serial_reader.h"

namespace {

using namespace std::chrono_literals;
using uitest::OpenWindow;
using uitest::WaitFor;

void Print(const char* label, const char* key, double value, const char* unit)
{
    std::printf("%-46s %12.1f %s\n", label, value, unit);
    std::printf("BENCH %s=%.1f\n", key, value);
    std::fflush(stdout);
}

// A file of the largest size the commands take, chosen by the next dialog.
void ChooseLargestFile(const OpenWindow& window)
{
    QFile file(window.Path("object"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(131072, 0x55));
    file.close();
    uitest::AnswerFileDialogWith(file.fileName());
}

enum class State { StoppedMidXModem, ResetMidXModem, StoppedMidKermit };

// Milliseconds from the close request until the window has closed.
double CloseTime(State state)
{
    OpenWindow window;
    if (!window.ready())
        return -1;
    ChooseLargestFile(window);
    if (state == State::StoppedMidKermit) {
        KVStop();
        window->OnCommand(pelrin::CmdLoadWithKermit, 0);
    } else {
        window.WaitForLcdLine(test::XModemLine, "XMODEM PRESS X TO RECEIVE");
        window->OnCommand(pelrin::CmdLoadWithXModem, 0);
        KVPressKey(4, 2);
        window.WaitForLcdLine(test::XModemLine, "XMODEM RECEIVING...");
        KVReleaseKey(4, 2);
        uitest::Pump(300ms); // blocks are going out
        if (state == State::StoppedMidXModem) {
            KVStop();
        } else {
            // A person notices the echo and closes the window two seconds later.
            window->OnCommand(pelrin::CmdReset, 0);
            window.WaitForLcdLine(test::XModemLine, "XMODEM PRESS X TO RECEIVE");
            uitest::Pump(2s);
        }
    }
    QElapsedTimer clock;
    clock.start();
    window->close();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Milliseconds from the menu key, pressed 0.5 s after "Load with Kermit"
// with the engine stopped, until the menu shows.
double MenuLatency()
{
    OpenWindow window;
    if (!window.ready())
        return -1;
    ChooseLargestFile(window);
    KVStop();
    QElapsedTimer clock;
    qint64 shown = -1;
    QObject::connect(window->PopupMenu, &QMenu::aboutToShow, [&] {
        shown = clock.elapsed();
        QTimer::singleShot(0, window->PopupMenu, &QMenu::close);
    });
    clock.start();
    // Pressed at 0.5 s, the key waits in the queue until the window gets to it.
    QTimer::singleShot(500, &*window, [&] {
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(100, 100), window->mapToGlobal(QPoint(100, 100)));
        QApplication::sendEvent(&*window, &key);
    });
    window->OnCommand(pelrin::CmdLoadWithKermit, 0);
    WaitFor([&] { return shown >= 0; }, 120s);
    return shown >= 0 ? static_cast<double>(shown - 500) : -1;
}

// Processor time of the calling thread so far.
std::chrono::nanoseconds ThreadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The process's resident memory in bytes, or -1.
double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = -1;
    if (!(statm >> pages >> resident))
        return -1;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Runs the event loop until everything posted to the console so far has
// been handled, then has the console take it in.
void Drain(pelrin::CConsoleDlg* console)
{
    QEventLoop loop;
    QMetaObject::invokeMethod(console, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    loop.exec();
    console->FlushReceivedText();
}

struct Burst {
    double Lost = 0, Milliseconds = 0, LongestGap = 0;
};

// 1000 lines of 99 characters and a line end: counted as the serial reader
// hands them to the console (the console keeps only its last lines), shown
// once the console has taken them all in.
Burst ConsoleBurst()
{
    OpenWindow window;
    Burst burst;
    if (!window.ready())
        return {-1, -1, -1};
    window->OnCommand(pelrin::CmdConsole, 0);
    pelrin::CConsoleDlg* console = window->Console;
    window.WaitForLcdLine(test::SerialLine, "SERIAL --");
    uitest::SerialPeer peer;
    uitest::SerialPeer::Bytes line(100, '\n');
    for (int i = 0; i < 99; ++i)
        line[i] = static_cast<uint8_t>('!' + i % 90);
    const uint64_t before = window->ReaderThread->Routed();
    const auto arrived = [&] { return window->ReaderThread->Routed() - before; };
    QElapsedTimer clock, sinceTick, sinceGrowth;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    clock.start();
    peer.Transmit(line, 999);
    sinceTick.start();
    sinceGrowth.start();
    ticker.start(10);
    // Until every byte is there, or nothing more has come for 3 s.
    uint64_t last = 0;
    WaitFor([&] {
        if (arrived() != last)
            last = arrived(), sinceGrowth.restart();
        return last >= 100000 || sinceGrowth.elapsed() > 3000;
    }, 300s);
    Drain(console);
    burst.Lost = 100000 - static_cast<double>(arrived());
    burst.Milliseconds = static_cast<double>(clock.elapsed() - (arrived() < 100000 ? sinceGrowth.elapsed() : 0));
    burst.LongestGap = static_cast<double>(longestGap);
    return burst;
}

// The menu key pressed after typing into the console of a stopped
// calculator, all of it queued at once as a quick typist's keys are:
// milliseconds until the menu shows.
double TypingMenuLatency()
{
    OpenWindow window;
    if (!window.ready())
        return -1;
    window->OnCommand(pelrin::CmdConsole, 0);
    pelrin::CConsoleDlg* console = window->Console;
    window.WaitForLcdLine(test::SerialLine, "SERIAL --");
    const auto type = [&](const QString& text) {
        for (const QChar c : text)
            for (const QEvent::Type kind : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(console->InputEdit, new QKeyEvent(kind, 0, Qt::NoModifier, QString(c)));
    };
    const QString echoed = "The quick brown fox jumps over a dog 123";
    type(echoed);
    WaitFor([&] {
        console->FlushReceivedText();
        return console->ReceivedText->toPlainText().endsWith(echoed);
    }, 20s);
    KVStop();
    console->InputEdit->end(false);
    QElapsedTimer clock;
    double shown = -1;
    QObject::connect(window->PopupMenu, &QMenu::aboutToShow, [&] {
        shown = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QTimer::singleShot(0, window->PopupMenu, &QMenu::close);
    });
    clock.start();
    type("QR");
    QCoreApplication::postEvent(&*window, new QContextMenuEvent(QContextMenuEvent::Keyboard, QPoint(100, 100),
                                                                window->mapToGlobal(QPoint(100, 100))));
    WaitFor([&] { return shown >= 0; }, 120s);
    KVRun();
    return shown;
}

struct ReceivedCost {
    double After10k = -1, After1M = -1, MemoryPerByte = -1;
};

// The console shown, the engine stopped so that the window does nothing
// else. The bytes come as the serial reader posts them; one line without a
// break, as the demonstration ROM's echo.
ReceivedCost ReceivedTextCost()
{
    OpenWindow window;
    if (!window.ready())
        return {};
    window->OnCommand(pelrin::CmdConsole, 0);
    pelrin::CConsoleDlg* console = window->Console;
    window.WaitForLcdLine(test::SerialLine, "SERIAL --");
    KVStop();
    uint64_t received = 0;
    const auto next = [&] { return static_cast<uint8_t>('!' + received++ % 90); };
    // Quickly, in pieces that the window takes in between.
    const auto fillTo = [&](uint64_t total) {
        while (received < total) {
            for (int i = 0; i < 10000 && received < total; ++i)
                console->PostReceivedByte(next());
            Drain(console);
        }
    };
    // A byte every 25 ms for 4 s, each shown on its own as an echo is:
    // the GUI thread's processor time per byte.
    const auto costPerByte = [&] {
        constexpr int count = 160;
        const std::chrono::nanoseconds before = ThreadTime();
        QEventLoop loop;
        std::thread feeder([&] {
            auto at = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                std::this_thread::sleep_until(at += 25ms);
                console->PostReceivedByte(static_cast<uint8_t>('a' + i % 26));
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        feeder.join();
        console->FlushReceivedText();
        received += count;
        return static_cast<double>((ThreadTime() - before).count()) / 1e3 / count;
    };
    ReceivedCost cost;
    fillTo(10000);
    const double memoryAt10k = ResidentBytes();
    cost.After10k = costPerByte();
    fillTo(1000000);
    cost.MemoryPerByte = (ResidentBytes() - memoryAt10k) / static_cast<double>(received - 10000);
    cost.After1M = costPerByte();
    KVRun();
    return cost;
}

using Bytes = uitest::SerialPeer::Bytes;
constexpr qint64 ReceiverPatienceMs = 3000;
constexpr qint64 TransferLimitMs = 60000;

// The receiver's side of the line: what has come, where the packet or
// block it waits for starts, and how long nothing whole has come.
struct Receiver {
    explicit Receiver(uitest::SerialPeer& peer) : Peer(peer)
    {
        Clock.start();
        Quiet.start();
    }
    bool InTime() const { return Clock.elapsed() < TransferLimitMs; }
    bool Impatient() const { return Quiet.elapsed() > ReceiverPatienceMs; }
    // What has come since the last answer.
    Bytes Rest()
    {
        const Bytes got = Peer.Received(0, 0ms);
        Seen = got.size();
        return Bytes(got.begin() + static_cast<long>(From), got.end());
    }
    void Answer(const Bytes& bytes)
    {
        Peer.TransmitAll(bytes);
        From = Seen;
        Quiet.restart();
    }

    uitest::SerialPeer& Peer;
    QElapsedTimer Clock, Quiet;
    size_t From = 0, Seen = 0;
};

// Kermit: true once the break is acknowledged after the whole file.
bool ReceiveWithKermit(Receiver& r, const Bytes& file)
{
    Bytes data;
    for (uint32_t expected = 0; r.InTime();) {
        const std::vector<test::kermit::Packet> packets = test::kermit::SplitPackets(r.Rest());
        if (!packets.empty() && packets.front().Sound && packets.front().Sequence == expected) {
            const test::kermit::Packet& p = packets.front();
            if (p.Type == 'D')
                data.insert(data.end(), p.Field.begin(), p.Field.end());
            r.Answer(p.Type == 'S' ? test::kermit::SendInitAck('`') : test::kermit::Ack(expected));
            if (p.Type == 'B')
                return data == file;
            expected = (expected + 1) % 64;
        } else if (r.Impatient()) {
            r.Answer(test::kermit::Ack(expected, "", 'N'));
        } else {
            uitest::Pump(2ms);
        }
    }
    return false;
}

// XModem: true once the end of transmission is acknowledged after every block.
bool ReceiveWithXModem(Receiver& r, const Bytes& file)
{
    for (uint8_t number = 1; r.InTime();) {
        const Bytes block = r.Rest();
        if (!block.empty() && block[0] == 0x04) {
            r.Answer({0x06});
            return number == 1 + (file.size() + 127) / 128;
        }
        if (block.size() >= 132) {
            uint8_t sum = 0;
            for (size_t i = 3; i < 131; ++i)
                sum = static_cast<uint8_t>(sum + block[i]);
            const bool sound = block[0] == 0x01 && block[1] == number && block[2] == 255 - number && block[131] == sum;
            number = static_cast<uint8_t>(number + sound);
            r.Answer({static_cast<uint8_t>(sound ? 0x06 : 0x15)});
        } else if (r.Impatient()) {
            r.Answer({0x15});
        } else {
            uitest::Pump(2ms);
        }
    }
    return false;
}

struct Completion {
    double Completed = 0, Milliseconds = -1;
};

// The transfer chosen with the engine stopped and started (for XModem: the
// receiver's first NAK, sent while stopped), 2 s of standing still, then
// Start and the receiver's part until it has the whole file or gives up.
Completion StoppedTransfer(bool kermit)
{
    OpenWindow window;
    if (!window.ready())
        return {};
    uitest::SerialPeer peer;
    Bytes file(kermit ? 480 : 1280);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = kermit ? static_cast<uint8_t>('a' + i % 26) : static_cast<uint8_t>(i * 7 + 3);
    QFile chosen(window.Path("object"));
    if (chosen.open(QIODevice::WriteOnly))
        chosen.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
    chosen.close();
    uitest::AnswerFileDialogWith(chosen.fileName());
    KVStop();
    window->OnCommand(kermit ? pelrin::CmdLoadWithKermit : pelrin::CmdLoadWithXModem, 0);
    if (!kermit)
        peer.TransmitStopped({0x15});
    uitest::Pump(2s);
    KVRun();
    Receiver receiver(peer);
    const bool completed = kermit ? ReceiveWithKermit(receiver, file) : ReceiveWithXModem(receiver, file);
    return {completed ? 1.0 : 0.0, completed ? static_cast<double>(receiver.Clock.elapsed()) : -1};
}

} // namespace

int main(int argc, char** argv)
{
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::printf("usage: %s [--only close|menu|burst|typing|received|stopped]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (only.empty() || only == "close") {
        Print("close, engine stopped mid-XModem", "close_stopped_mid_xmodem_ms", CloseTime(State::StoppedMidXModem),
              "ms");
        Print("close, calculator reset mid-XModem (echoing)", "close_reset_mid_xmodem_ms",
              CloseTime(State::ResetMidXModem), "ms");
        Print("close, engine stopped mid-Kermit", "close_stopped_mid_kermit_ms", CloseTime(State::StoppedMidKermit),
              "ms");
    }
    if (only.empty() || only == "menu")
        Print("menu 0.5 s into a Kermit send, engine stopped", "menu_latency_kermit_stopped_ms", MenuLatency(), "ms");
    if (only.empty() || only == "burst") {
        const Burst burst = ConsoleBurst();
        Print("console burst of 100000 bytes: lost", "burst_100000_lost_bytes", burst.Lost, "bytes");
        Print("console burst of 100000 bytes: shown after", "burst_100000_ms", burst.Milliseconds, "ms");
        Print("console burst: longest event loop pause", "burst_longest_event_loop_gap_ms", burst.LongestGap, "ms");
    }
    if (only.empty() || only == "typing")
        Print("menu after typing into the stopped console", "menu_latency_console_typing_stopped_ms",
              TypingMenuLatency(), "ms");
    if (only.empty() || only == "received") {
        const ReceivedCost cost = ReceivedTextCost();
        Print("console: GUI time per byte after 10,000 bytes", "console_byte_after_10k_us", cost.After10k, "us");
        Print("console: GUI time per byte after 1,000,000", "console_byte_after_1m_us", cost.After1M, "us");
        Print("console: the second over the first", "console_byte_cost_ratio", cost.After1M / cost.After10k, "");
        Print("console: memory grown per byte, 10,000 to 1M", "console_memory_per_byte", cost.MemoryPerByte, "bytes");
    }
    if (only.empty() || only == "stopped") {
        for (const bool kermit : {true, false}) {
            const Completion run = StoppedTransfer(kermit);
            Print(kermit ? "Kermit started stopped: completed (1 yes)" : "XModem started stopped: completed (1 yes)",
                  kermit ? "kermit_started_stopped_completed" : "xmodem_started_stopped_completed", run.Completed, "");
            Print(kermit ? "Kermit started stopped: done after Start" : "XModem started stopped: done after Start",
                  kermit ? "kermit_started_stopped_ms_after_start" : "xmodem_started_stopped_ms_after_start",
                  run.Milliseconds, "ms");
        }
    }
    return 0;
}
