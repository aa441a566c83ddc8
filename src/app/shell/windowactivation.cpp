#include "shell/windowactivation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#if CENDRY_HAVE_XCB
#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace {

#if CENDRY_HAVE_XCB
// Asks the window manager to activate the window with a _NET_ACTIVE_WINDOW message whose source is
// a pager: window managers honour those as the user's own choice, while the application's own
// request (what QWindow::requestActivate sends) is refused when the application has not had any
// user input yet, as happens to a window opened from a terminal.
void requestActivationFromWindowManager(QWindow *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    static const char name[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return;
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->winId());
    event.type = atom->atom;
    event.data.data32[0] = 2; // source indication: pager
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = XCB_NONE;
    std::free(atom);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}
#endif

} // namespace

bool WindowActivation::bringToFront(QWidget *window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    // On macOS raise() also activates the application, ignoring other applications.
    window->raise();
    window->activateWindow();
    const QWindow *handle = window->windowHandle();
    if (!handle || !handle->isExposed())
        return false;
#if CENDRY_HAVE_XCB
    if (!window->isActiveWindow() && QGuiApplication::platformName() == QLatin1String("xcb"))
        requestActivationFromWindowManager(window->windowHandle());
#endif
    return true;
}
