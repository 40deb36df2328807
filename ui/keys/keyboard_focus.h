// Where the X server sends the keyboard, as it bears on one window.
//
// Qt tells a window that the keyboard left only when it had been given
// the focus. Where the keyboard follows the pointer instead (X's default,
// as without a window manager, where the window is never made active),
// the keyboard leaves with the pointer, or when another program takes the
// focus, and Qt says nothing: a PC key let go then sends its release
// elsewhere. So the window asks the server itself, while it holds keys.
#pragma once

#include <cstdint>
#include <optional>

namespace pelrin {

// The server's focus. Windows are named by the child of the root window
// that holds them: a window manager's frame, or the window itself without
// one; 0 is none.
struct KeyboardFocus {
    enum Kind {
        Nowhere,        // the focus is None: keys are thrown away
        FollowsPointer, // PointerRoot, or the root window itself
        OnWindow,       // a window has the focus
    };
    Kind Focus = Nowhere;
    // The top-level window that holds the focus window, for OnWindow.
    uint32_t FocusTopLevel = 0;
    // The top-level window under the pointer.
    uint32_t PointerTopLevel = 0;
};

// X's rule: keys go to the window under the pointer when the focus
// follows it, and to the focus window (or a window under the pointer
// inside it) otherwise; so they reach topLevel only in one of those.
bool KeyboardReaches(const KeyboardFocus& focus, uint32_t topLevel);

// Whether the X server sends the keyboard to the top-level native window
// now; nullopt where that cannot be asked (another platform than X, or a
// window that went away while asking).
std::optional<bool> KeyboardInWindow(uintptr_t window);

} // namespace pelrin
