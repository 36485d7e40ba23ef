// kv_tray_host: a system tray on an X display (the one in DISPLAY) for the script checks, as a desktop
// panel offers it: it holds the screen's tray selection, announces itself, and docks every icon that
// asks (a row of 32 x 32 cells at the top right of the screen). Lines on standard input drive it:
//   click   clicks the first docked icon with the left button, through XTest, as a user's click
// It prints "ready" once it holds the selection, "docked" for each icon, "clicked" after a click
// ("no icon" when none is docked), and runs until standard input ends.

#include "XTestInjector.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kCell = 32;
constexpr int kCells = 4;
constexpr long kRequestDock = 0;    // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kEmbeddedNotify = 0; // XEMBED_EMBEDDED_NOTIFY
constexpr long kXEmbedVersion = 0;

// An icon may go away while it is being docked.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Sends a 32-bit client message about `window` of `type` with the data `l0`..`l4` to `target`.
void sendMessage(Display* d, Window target, long mask, Window window, Atom type, long l0, long l1, long l2,
                 long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    const long data[] = {l0, l1, l2, l3, l4};
    for (int i = 0; i < 5; ++i)
        e.xclient.data.l[i] = data[i];
    XSendEvent(d, target, False, mask, &e);
    XSync(d, False);
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "kv_tray_host: no display\n");
        return 1;
    }
    XSetErrorHandler(ignoreXError);
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const Atom selection = XInternAtom(d, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Atom manager = XInternAtom(d, "MANAGER", False);
    const Atom orientation = XInternAtom(d, "_NET_SYSTEM_TRAY_ORIENTATION", False);
    const Atom xembed = XInternAtom(d, "_XEMBED", False);

    const int width = kCell * kCells;
    const Window tray = XCreateSimpleWindow(d, root, DisplayWidth(d, screen) - width, 0, width, kCell, 0,
                                            BlackPixel(d, screen), WhitePixel(d, screen));
    XSelectInput(d, tray, SubstructureNotifyMask);
    const long horizontal = 0;
    XChangeProperty(d, tray, orientation, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&horizontal), 1);
    XMapWindow(d, tray);
    XSetSelectionOwner(d, selection, tray, CurrentTime);
    if (XGetSelectionOwner(d, selection) != tray) {
        std::fprintf(stderr, "kv_tray_host: another tray holds the selection\n");
        return 1;
    }
    sendMessage(d, root, StructureNotifyMask, root, manager, CurrentTime, static_cast<long>(selection),
                static_cast<long>(tray), 0, 0);
    say("ready");

    kvtest::XTestInjector pointer;
    const char* displayName = DisplayString(d);
    if (!pointer.open(displayName)) {
        std::fprintf(stderr, "kv_tray_host: the display has no XTest\n");
        return 1;
    }

    std::vector<Window> icons;
    std::string input;
    for (;;) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == opcode &&
                e.xclient.data.l[1] == kRequestDock) {
                const auto icon = static_cast<Window>(e.xclient.data.l[2]);
                const int cell = static_cast<int>(icons.size()) % kCells;
                XReparentWindow(d, icon, tray, width - (cell + 1) * kCell, 0);
                XResizeWindow(d, icon, kCell, kCell);
                XMapRaised(d, icon);
                sendMessage(d, icon, NoEventMask, icon, xembed, CurrentTime, kEmbeddedNotify, 0,
                            static_cast<long>(tray), kXEmbedVersion);
                icons.push_back(icon);
                say("docked");
            } else if (e.type == DestroyNotify) {
                icons.erase(std::remove(icons.begin(), icons.end(), e.xdestroywindow.window), icons.end());
            }
        }

        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0) {
            char buf[256];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0)
                break;
            input.append(buf, static_cast<std::size_t>(n));
            for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (line != "click")
                    continue;
                if (icons.empty()) {
                    say("no icon");
                    continue;
                }
                int x = 0;
                int y = 0;
                Window child = 0;
                XTranslateCoordinates(d, icons.front(), root, kCell / 2, kCell / 2, &x, &y, &child);
                pointer.click(x, y, 1);
                say("clicked");
            }
        }
    }
    XCloseDisplay(d);
    return 0;
}
