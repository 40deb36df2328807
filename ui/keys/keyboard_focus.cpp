#include "ui/keys/keyboard_focus.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace pelrin {

bool KeyboardReaches(const KeyboardFocus& focus, uint32_t topLevel)
{
    switch (focus.Focus) {
    case KeyboardFocus::FollowsPointer:
        return topLevel != 0 && focus.PointerTopLevel == topLevel;
    case KeyboardFocus::OnWindow:
        // A focus window inside topLevel gets the keys wherever the pointer
        // is; one outside it gets them even with the pointer over topLevel.
        return topLevel != 0 && focus.FocusTopLevel == topLevel;
    case KeyboardFocus::Nowhere:
        break;
    }
    return false;
}

namespace {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// The reply, or null when the request failed; the error is not left for
// Qt, which would print it.
template <typename Reply, typename Cookie>
Owned<Reply> Answer(xcb_connection_t* connection, Reply* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                    Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    Owned<Reply> answer(reply(connection, cookie, &error), &std::free);
    std::free(error);
    return answer;
}

// The child of the root window that holds window, and the root; 0 when
// that cannot be learnt. A few levels suffice: a window manager's frame
// holds its client one or two levels down.
xcb_window_t TopLevel(xcb_connection_t* connection, xcb_window_t window, xcb_window_t& root)
{
    for (int level = 0; level < 16; ++level) {
        const auto tree = Answer(connection, &xcb_query_tree_reply, xcb_query_tree(connection, window));
        if (!tree)
            return 0;
        root = tree->root;
        if (tree->parent == tree->root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
    return 0;
}

} // namespace

std::optional<bool> KeyboardInWindow(uintptr_t window)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || window == 0)
        return std::nullopt;
    xcb_window_t root = XCB_NONE;
    const xcb_window_t own = TopLevel(connection, static_cast<xcb_window_t>(window), root);
    if (own == XCB_NONE)
        return std::nullopt;
    const xcb_get_input_focus_cookie_t focusAsked = xcb_get_input_focus(connection);
    const xcb_query_pointer_cookie_t pointerAsked = xcb_query_pointer(connection, root);
    const auto focus = Answer(connection, &xcb_get_input_focus_reply, focusAsked);
    const auto pointer = Answer(connection, &xcb_query_pointer_reply, pointerAsked);
    if (!focus || !pointer)
        return std::nullopt;

    KeyboardFocus facts;
    // On another screen the pointer is over none of this screen's windows.
    facts.PointerTopLevel = pointer->same_screen ? pointer->child : XCB_NONE;
    if (focus->focus == XCB_NONE) {
        facts.Focus = KeyboardFocus::Nowhere;
    } else if (focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == root) {
        facts.Focus = KeyboardFocus::FollowsPointer;
    } else {
        facts.Focus = KeyboardFocus::OnWindow;
        facts.FocusTopLevel = TopLevel(connection, focus->focus, root);
        if (facts.FocusTopLevel == XCB_NONE)
            return std::nullopt;
    }
    return KeyboardReaches(facts, own);
}

} // namespace pelrin
