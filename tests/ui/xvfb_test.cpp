// The program as a person meets it: build/pelrin in a directory of its own
// on a real X server (an Xvfb of the test's own), driven with xdotool and
// setxkbmap and looked at through screenshots, in one session. A missing
// Xvfb, xdotool or setxkbmap fails the test.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "tests/rom/screen.h"
#include "tests/support/xvfb_server.h"
#include "tests/ui/support/wait.h"

namespace {

// Waits for what should come at once, on a loaded machine.
bool Until(const std::function<bool()>& condition) { return uitest::WaitFor(condition, std::chrono::seconds(10)); }

// xdotool (or another program) to its end: its output, or nullopt when it failed.
std::optional<QString> Exec(const QStringList& arguments, const QString& program = "xdotool")
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QStringList Windows(const QString& by, const QString& name)
{
    return Exec({"search", "--onlyvisible", by, name}).value_or("").split('\n', Qt::SkipEmptyParts);
}

QRect Geometry(const QString& window)
{
    // WINDOW=id X=x Y=y WIDTH=w HEIGHT=h SCREEN=s, a line each.
    const QStringList v = Exec({"getwindowgeometry", "--shell", window}).value_or("").split(QRegularExpression("[=\n]"));
    return v.size() >= 10 ? QRect(v[3].toInt(), v[5].toInt(), v[7].toInt(), v[9].toInt()) : QRect();
}

QImage Screenshot(QRect r)
{
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

// The LCD of the window at the origin, each of its 131 x 64 dots a 2 x 2
// grey block at (42, 77); none dark when the blocks are not whole grey ones.
test::DotReader Lcd()
{
    const QImage lcd = Screenshot(QRect(42, 77, 262, 128));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 262; ++x) {
            const QRgb p = lcd.pixel(x, y);
            if (p != lcd.pixel(x & ~1, y & ~1) || qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                return [](unsigned, unsigned) { return false; };
        }
    return [lcd](unsigned x, unsigned y) { return qGray(lcd.pixel(2 * x, 2 * y)) < 128; };
}

bool LcdLine(unsigned n, const std::string& text)
{
    return Until([&] { return test::ShownLine(Lcd(), n) == text; });
}

// Types key into the menu until done holds: a key that comes before the
// menu has taken the keyboard is lost, so it goes again, at most twice a
// second, while the menu is still up.
bool KeyToMenu(const QString& key, const std::function<bool()>& menuUp, const std::function<bool()>& done)
{
    QElapsedTimer sent;
    return Until([&] {
        if ((!sent.isValid() || sent.elapsed() > 500) && menuUp()) {
            Exec({"key", key});
            sent.start();
        }
        return done();
    });
}

// Processor time of each of the program's threads so far, user and system, in ticks.
std::map<QString, double> ThreadTicks(qint64 pid)
{
    std::map<QString, double> threads;
    const QString tasks = QStringLiteral("/proc/%1/task/").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + tid + "/stat");
        // After the command's name in parentheses, utime and stime are the 12th and 13th fields.
        const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        threads[tid] = fields.size() >= 13 ? fields[11].toDouble() + fields[12].toDouble() : 0;
    }
    return threads;
}

// The program started in dir with the demonstration ROM and the generated skin.
bool Start(QProcess& pelrin, const QTemporaryDir& dir)
{
    if (!QFile::copy(PELRIN_DEMO_ROM, dir.filePath("ROM.E49")) || !QFile::copy(PELRIN_SKIN_PATH, dir.filePath("HP49.BMP")))
        return false;
    pelrin.setWorkingDirectory(dir.path());
    pelrin.start(PELRIN_PROGRAM, {});
    return true;
}

TEST(Xvfb, APersonStartsItPressesKeysOpensTheMenuAndTheConsoleDragsItAndQuits)
{
    for (const char* tool : {"xdotool", "setxkbmap"})
        ASSERT_TRUE(Exec({tool}, "which")) << tool << " is not installed (tools/install-deps.sh)";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(Exec({"us"}, "setxkbmap"));

    QTemporaryDir dir;
    QProcess pelrin;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Start(pelrin, dir));
    // The ROM's title, every dot against the font at scale 2, soon after the
    // start-up's wait of a second: the aim is a second and a half in all,
    // and the bound is ten times that, for a machine loaded to three times
    // its processors (the program then waits its turn to start, to load the
    // ROM and to draw).
    ASSERT_TRUE(uitest::WaitFor(
        [] {
            const test::DotReader lcd = Lcd();
            return test::ShowsCentredText(lcd, 0, "BUILT-IN DEMONSTRATION ROM") &&
                   test::ShowsCentredText(lcd, 1, "PUT YOUR OWN ROM.E49 IN THE") &&
                   test::ShowsCentredText(lcd, 2, "WORKING DIRECTORY TO RUN IT");
        },
        std::chrono::seconds(20)))
        << pelrin.readAllStandardError().toStdString();
    std::printf("FIGURE start_to_first_lcd_frame_ms=%lld\n", static_cast<long long>(clock.elapsed()));
    EXPECT_LE(clock.elapsed(), PELRIN_INSTRUMENTED ? 40000 : 15000);

    // At the origin, 347 x 740, with its title, asking a window manager for
    // no decorations: the hint's flags, functions, decorations, ...
    const QStringList skin = Windows("--name", "^Korvane User Interface$");
    ASSERT_EQ(skin.size(), 1);
    EXPECT_EQ(Geometry(skin[0]), QRect(0, 0, 347, 740));
    const QStringList hints = Exec({"-id", skin[0], "_MOTIF_WM_HINTS"}, "xprop").value_or("").section('=', 1).split(',');
    ASSERT_EQ(hints.size(), 5) << hints.join(',').toStdString();
    EXPECT_TRUE((hints[0].trimmed().toUInt(nullptr, 16) & 2) && hints[2].trimmed().toUInt(nullptr, 16) == 0);
    // The program's icon, at the usual sizes, for a window manager or task bar to show.
    const QString icon = Exec({"-id", skin[0], "_NET_WM_ICON"}, "xprop").value_or("");
    for (const char* size : {"(16 x 16)", "(32 x 32)", "(48 x 48)"})
        EXPECT_TRUE(icon.contains(size)) << size;

    // While the ROM sleeps, the window's share of a core: all threads but the
    // busiest other than the main one, the engine's. What this catches is a
    // thread that spins instead of waiting (the GUI thread, the serial
    // reader, the renderer), which costs a whole core; drawing an idle LCD
    // costs a few hundredths at most (bench/ measures it). Between the two,
    // the bound leaves room for a loaded machine, whose caches and switches
    // make every wake-up dearer.
    ASSERT_TRUE(LcdLine(test::KeyLine, "KEY    --"));
    QThread::msleep(1000);
    const auto before = ThreadTicks(pelrin.processId());
    clock.restart();
    QThread::msleep(3000);
    double total = 0, engine = 0;
    for (const auto& [tid, ticks] : ThreadTicks(pelrin.processId())) {
        const double share = (ticks - (before.count(tid) ? before.at(tid) : 0.0)) * 1000.0 /
                             double(sysconf(_SC_CLK_TCK)) / double(clock.elapsed());
        total += share;
        engine = tid.toLongLong() == pelrin.processId() ? engine : std::max(engine, share);
    }
    std::printf("FIGURE sleeping_rom_cpu_share whole=%.3f engine_thread=%.3f\n", total, engine);
    EXPECT_LT(total - engine, PELRIN_INSTRUMENTED ? 0.5 : 0.25);

    // A key under the mouse (7: column 3, row 3) and a PC key (A: column 0,
    // row 5) show on the LCD, and the first annunciator with them. The
    // mouse's key comes up wherever the button does: over the same key, over
    // another (8) or outside every key.
    const QImage face = QImage(PELRIN_SKIN_PATH).convertToFormat(QImage::Format_RGB32);
    const auto annunciator = [&](bool on) {
        return Until([&] { return Screenshot(QRect(60, 60, 16, 11)) == face.copy(on ? 0 : 60, on ? 740 : 60, 16, 11); });
    };
    EXPECT_TRUE(annunciator(false));
    const QStringList onSeven = {"mousemove", "114", "560", "mousedown", "1"};
    for (const auto& [press, release, shown] :
         {std::tuple{onSeven, QStringList{"mouseup", "1"}, "KEY    C3 R3"},
          {onSeven, QStringList{"mousemove", "173", "560", "mouseup", "1"}, "KEY    C3 R3"},
          {onSeven, QStringList{"mousemove", "173", "250", "mouseup", "1"}, "KEY    C3 R3"},
          {QStringList{"keydown", "a"}, QStringList{"keyup", "a"}, "KEY    C0 R5"}}) {
        ASSERT_TRUE(Exec(press));
        EXPECT_TRUE(LcdLine(test::KeyLine, shown) && annunciator(true)) << shown;
        ASSERT_TRUE(Exec(release));
        EXPECT_TRUE(LcdLine(test::KeyLine, "KEY    --") && annunciator(false)) << release.join(' ').toStdString();
    }
    // PC keys go by the physical key. Shift and 1 press the calculator's
    // shift (column 2, row 7) and 1 (column 1, row 3; the ROM shows the key
    // of the lowest row). On a French layout the number row's first key is
    // 1 with or without Shift, and the key that types "a" is A.
    for (const auto& [layout, keys, shown] :
         {std::tuple{"us", QStringList{"shift", "1"}, QStringList{"KEY    C2 R7", "KEY    C1 R3"}},
          {"fr", QStringList{"ampersand"}, QStringList{"KEY    C1 R3"}},
          {"fr", QStringList{"a"}, QStringList{"KEY    C0 R5"}}}) {
        ASSERT_TRUE(Exec({layout}, "setxkbmap"));
        for (int i = 0; i < keys.size(); ++i) {
            ASSERT_TRUE(Exec({"keydown", keys[i]}));
            EXPECT_TRUE(LcdLine(test::KeyLine, shown[i].toStdString())) << layout << " " << keys[i].toStdString();
        }
        for (int i = int(keys.size()) - 1; i >= 0; --i) {
            ASSERT_TRUE(Exec({"keyup", keys[i]}));
            EXPECT_TRUE(LcdLine(test::KeyLine, i ? shown[i - 1].toStdString() : "KEY    --"))
                << layout << " " << keys[i].toStdString() << " up";
        }
    }
    ASSERT_TRUE(Exec({"us"}, "setxkbmap"));

    // A right click outside the keys maps the menu; its "&Console" shows
    // what the ROM echoes of what is typed into the console. A PC key held
    // as the menu takes the keyboard comes up then: the menu gets its
    // release.
    ASSERT_TRUE(LcdLine(test::SerialLine, "SERIAL --"));
    ASSERT_TRUE(Exec({"keydown", "a"}));
    EXPECT_TRUE(LcdLine(test::KeyLine, "KEY    C0 R5") && annunciator(true));
    ASSERT_TRUE(Exec({"mousemove", "173", "250", "click", "3"}));
    EXPECT_TRUE(Until([] { return Windows("--classname", "pelrin").size() == 2; }));
    ASSERT_TRUE(Exec({"keyup", "a"}));
    EXPECT_TRUE(LcdLine(test::KeyLine, "KEY    --") && annunciator(false)) << "A left held under the menu";
    ASSERT_TRUE(KeyToMenu("c", [] { return Windows("--classname", "pelrin").size() == 2; },
                          [] { return Windows("--name", "^Console$").size() == 1; }));
    const QString console = Windows("--name", "^Console$")[0];
    ASSERT_TRUE(Exec({"windowmove", "--sync", console, "400", "100"})); // beside the face
    const QRect g = Geometry(console);
    // The received text fills the upper three quarters (7 to 119 of 157
    // units down), the input line lies at 120 to 134.
    const QRect received(g.x() + g.width() / 25, g.y() + g.height() / 20, g.width() * 9 / 10, g.height() * 7 / 10);
    const QImage empty = Screenshot(received);
    // Likewise when a click gives another window the keyboard: the face
    // first (outside the keys), A down there, then the console's line.
    const QStringList onInputLine = {"mousemove", QString::number(g.center().x()),
                                     QString::number(g.y() + g.height() * 127 / 157)};
    const auto focusOn = [](const QString& window) {
        return Until([&] { return Exec({"getwindowfocus"}) == window; });
    };
    ASSERT_TRUE(Exec({"mousemove", "173", "250", "click", "1"}));
    ASSERT_TRUE(focusOn(skin[0]));
    ASSERT_TRUE(Exec({"keydown", "a"}));
    EXPECT_TRUE(LcdLine(test::KeyLine, "KEY    C0 R5"));
    ASSERT_TRUE(Exec(onInputLine + QStringList{"click", "1"}));
    ASSERT_TRUE(focusOn(console));
    ASSERT_TRUE(Exec({"keyup", "a"}));
    EXPECT_TRUE(LcdLine(test::KeyLine, "KEY    --") && annunciator(false)) << "A left held over the console";
    ASSERT_TRUE(Exec(onInputLine + QStringList{"click", "1", "type", "--delay", "50", "HI"}));
    EXPECT_TRUE(LcdLine(test::SerialLine, "SERIAL 48 49"));
    EXPECT_TRUE(Until([&] {
        const QImage shown = Screenshot(received);
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                dark += shown.pixel(x, y) != empty.pixel(x, y) && qGray(shown.pixel(x, y)) < 96;
        return dark >= 10;
    }));

    // A right drag moves the window; let go 10 from the left edge it is
    // pulled onto it. Then on the 1024 x 768 screen, 20 short of the right
    // edge it stays and 10 beyond the bottom it is pulled back.
    for (const auto& [from, to, draggedTo, snappedTo] :
         {std::tuple{QPoint(173, 250), QPoint(183, 350), QPoint(10, 100), QPoint(0, 100)},
          {QPoint(173, 350), QPoint(830, 288), QPoint(657, 38), QPoint(657, 28)}}) {
        const QPoint dragged = draggedTo, snapped = snappedTo, end = to; // clang 14 cannot capture structured bindings
        ASSERT_TRUE(Exec({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "3"}));
        const auto pointTo = [](QPoint p) { return Exec({"mousemove", QString::number(p.x()), QString::number(p.y())}); };
        for (QPoint step : {from + QPoint(3, 2), (from + to) / 2, to})
            ASSERT_TRUE(pointTo(step));
        // Qt merges the motions that queue up on a loaded machine, and the
        // one that starts a drag moves nothing yet; when it was the last one
        // too, the hand goes on moving: a pixel aside and back.
        QElapsedTimer still;
        still.start();
        EXPECT_TRUE(Until([&] {
            if (Geometry(skin[0]).topLeft() == dragged)
                return true;
            if (still.elapsed() > 1000 && pointTo(end + QPoint(1, 0)) && pointTo(end))
                still.restart();
            return false;
        })) << Geometry(skin[0]).x() << "," << Geometry(skin[0]).y();
        ASSERT_TRUE(Exec({"mouseup", "3"}));
        EXPECT_TRUE(Until([&] { return Geometry(skin[0]).topLeft() == snapped; }))
            << Geometry(skin[0]).x() << "," << Geometry(skin[0]).y();
    }
    // The menu opens at the pointer; Escape closes it.
    ASSERT_TRUE(Exec({"mousemove", "830", "278", "click", "3"}));
    const auto menu = [&] {
        const QStringList all = Windows("--classname", "pelrin");
        const auto found = std::find_if(all.begin(), all.end(), [&](const QString& w) { return w != skin[0] && w != console; });
        return found == all.end() ? QRect() : Geometry(*found);
    };
    EXPECT_TRUE(Until([&] { return menu().topLeft() == QPoint(830, 278); }));
    ASSERT_TRUE(KeyToMenu("Escape", [&] { return !menu().isNull(); }, [&] { return menu().isNull(); }));
    // The top-right button ends the program.
    ASSERT_TRUE(Exec({"mousemove", "996", "36", "click", "1"}));
    ASSERT_TRUE(pelrin.waitForFinished(10000));
    EXPECT_EQ(pelrin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pelrin.exitCode(), 0) << pelrin.readAllStandardError().toStdString();
}

// Another X client, with a connection of its own (no Qt, whose threads
// ThreadSanitizer would refuse after the tests' forks) and a window beside
// the face.
class OtherClient {
public:
    OtherClient() : Connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(Connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
        const xcb_window_t window = xcb_generate_id(Connection);
        xcb_create_window(Connection, XCB_COPY_FROM_PARENT, window, screen->root, 600, 100, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(Connection, window);
        // A round trip: the server has mapped it once the answer is here.
        std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
        Window = QString::number(window);
    }
    ~OtherClient() { xcb_disconnect(Connection); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // The keyboard follows the pointer, as X starts out and as it stays
    // without a window manager: whichever window took the focus before no
    // longer has it.
    bool FocusFollowsPointer()
    {
        xcb_generic_error_t* error = xcb_request_check(
            Connection, xcb_set_input_focus_checked(Connection, XCB_INPUT_FOCUS_POINTER_ROOT,
                                                    XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME));
        std::free(error);
        return !xcb_connection_has_error(Connection) && error == nullptr;
    }

    // The window, as xdotool names it; empty when there is none.
    QString Window;

private:
    xcb_connection_t* Connection;
};

TEST(Xvfb, WithoutAWindowManagerAHeldPcKeyComesUpWhenTheKeyboardLeavesAndARightClickLatchStays)
{
    QTemporaryDir dir;
    QProcess pelrin;
    ASSERT_TRUE(Start(pelrin, dir));
    ASSERT_TRUE(uitest::WaitFor([] { return test::ShownLine(Lcd(), test::KeyLine) == "KEY    --"; }, std::chrono::seconds(20)))
        << pelrin.readAllStandardError().toStdString();
    OtherClient other;
    ASSERT_FALSE(other.Window.isEmpty());

    // A (C0 R5) held over the face, which was never clicked: the keyboard
    // is the face's only while it follows the pointer there. It comes up
    // as the keyboard leaves, and nothing more comes when A is let go. The
    // bound is the 200 ms the key may take to come up, ten times over for
    // a loaded machine, with the ROM's scan and the screen to read after it.
    const auto menus = [] { return Windows("--classname", "^pelrin$").size(); };
    const std::tuple<const char*, std::function<bool()>, std::function<bool()>> leaves[] = {
        {"the pointer leaves the face", [] { return Exec({"mousemove", "700", "500"}).has_value(); }, [] { return true; }},
        {"another program's window takes the focus",
         [&] { return Exec({"windowfocus", "--sync", other.Window}).has_value(); },
         [] { return true; }},
        {"the menu key opens the menu", [] { return Exec({"key", "Menu"}).has_value(); },
         [&] { return KeyToMenu("Escape", [&] { return menus() == 2; }, [&] { return menus() == 1; }); }},
    };
    for (const auto& [how, leave, back] : leaves) {
        ASSERT_TRUE(other.FocusFollowsPointer());
        ASSERT_TRUE(Exec({"mousemove", "173", "250", "keydown", "a"}));
        ASSERT_TRUE(LcdLine(test::KeyLine, "KEY    C0 R5")) << how;
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(leave());
        EXPECT_TRUE(LcdLine(test::KeyLine, "KEY    --")) << how;
        std::printf("FIGURE key_up_after_keyboard_left_ms=%lld (%s)\n", static_cast<long long>(clock.elapsed()), how);
        EXPECT_LT(clock.elapsed(), PELRIN_INSTRUMENTED ? 6000 : 2000) << how;
        ASSERT_TRUE(Exec({"keyup", "a"}));
        EXPECT_TRUE(LcdLine(test::KeyLine, "KEY    --")) << how;
        ASSERT_TRUE(back()) << how;
    }

    // A right click latches the right shift key (C1 R7), and gives the
    // face the focus, which goes back to the pointer. A held over the face
    // shows (the lower row); the pointer leaving takes A up, and the latch
    // stays until a left click lets it go.
    ASSERT_TRUE(Exec({"mousemove", "54", "649", "click", "3"}));
    ASSERT_TRUE(LcdLine(test::KeyLine, "KEY    C1 R7"));
    ASSERT_TRUE(other.FocusFollowsPointer());
    ASSERT_TRUE(Exec({"mousemove", "173", "250", "keydown", "a"}));
    ASSERT_TRUE(LcdLine(test::KeyLine, "KEY    C0 R5"));
    ASSERT_TRUE(Exec({"mousemove", "700", "500"}));
    EXPECT_TRUE(LcdLine(test::KeyLine, "KEY    C1 R7"));
    ASSERT_TRUE(Exec({"keyup", "a"}));
    ASSERT_TRUE(Exec({"mousemove", "54", "649", "click", "1"}));
    EXPECT_TRUE(LcdLine(test::KeyLine, "KEY    --"));

    // The top-right button ends the program.
    ASSERT_TRUE(Exec({"mousemove", "339", "8", "click", "1"}));
    ASSERT_TRUE(pelrin.waitForFinished(10000));
    EXPECT_EQ(pelrin.exitCode(), 0) << pelrin.readAllStandardError().toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no server.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const test::XvfbServer server;
    if (server.Display().empty()) {
        std::fprintf(stderr, "Xvfb did not start (tools/install-deps.sh installs it)\n");
        return 1;
    }
    // The program under test finds the server through the environment too.
    setenv("DISPLAY", server.Display().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
