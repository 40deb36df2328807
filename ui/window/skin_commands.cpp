// The popup menu, its commands and the annunciator timer.
#include <QContextMenuEvent>
#include <QTimerEvent>

#include "korvane.h"
#include "ui/commands.h"
#include "ui/display/annunciators.h"
#include "ui/link/console_dlg.h"
#include "ui/window/about_dlg.h"
#include "ui/window/failure_box.h"
#include "ui/window/popup_menu.h"
#include "ui/window/skin_wnd.h"

namespace pelrin {

void CSkinWnd::OnContextMenu(QPoint screenPoint)
{
    if (!PopupMenu)
        return;
    // The menu takes the keyboard. Qt says so only to a window it had made
    // active, and the menu key can open it over one that never was.
    ReleaseHeldKeys();
    if (QAction* chosen = PopupMenu->exec(screenPoint))
        OnCommand(CommandOf(chosen), 0);
}

void CSkinWnd::contextMenuEvent(QContextMenuEvent* event)
{
    // A right click opens the menu on its release, outside the keys only
    // (PressKeyAt); here only the keyboard's menu key does.
    if (event->reason() == QContextMenuEvent::Mouse)
        return;
    OnContextMenu(event->globalPos());
}

bool CSkinWnd::OnCommand(uint32_t command, uintptr_t)
{
    // Without a ROM the engine stays stopped, idle, and what would run it
    // or use its memory says why instead.
    if (!RomLoaded && NeedsRom(command)) {
        SayNoRom(this);
        return true;
    }
    switch (command) {
    case CmdAbout: {
        CAboutDlg about;
        about.exec();
        return true;
    }
    case CmdLoadWithKermit:
        LoadObjectWithKermit();
        return true;
    case CmdLoadWithXModem:
        LoadObjectWithXModem();
        return true;
    case CmdLoadOnStack:
        LoadObjectOnStack();
        return true;
    case CmdLoadInPort1:
        LoadObjectInPort1();
        return true;
    case CmdLoadState:
        LoadStateFile();
        return true;
    case CmdSaveState:
        SaveStateFile();
        return true;
    case CmdConsole:
        // Also the way back to the console after a file transfer, which
        // ends it.
        if (TransferMode != ToConsole)
            TakeLink(ToConsole, QStringLiteral("Console"));
        if (Console) {
            Console->show();
            Console->raise();
            Console->activateWindow();
        }
        return true;
    case CmdStart:
        KVRun();
        return true;
    case CmdStop:
        KVStop();
        return true;
    case CmdReset:
        // The reset ends a transfer under way: the calculator's receiver
        // starts afresh, and nothing of the old transfer reaches it.
        KVReset();
        EndTransfer(QStringLiteral("Reset"));
        KVRun();
        return true;
    case CmdMinimize:
        showMinimized();
        return true;
    case CmdQuit:
        // Closed from the event loop, after the command's own caller is done.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return true;
    default:
        return false;
    }
}

void CSkinWnd::OnTimer()
{
    update(Annunciators.Refresh(Backing, SkinDC, KVGetAnnunciators()));
    ReleaseKeysWhenKeyboardLeft();
}

void CSkinWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == Timer.timerId())
        OnTimer();
    else
        QWidget::timerEvent(event);
}

} // namespace pelrin
