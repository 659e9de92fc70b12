// Starts a program and prints the milliseconds until X maps a top-level window at least 700
// pixels wide whose name contains the given text ("-": any name): a main window, not a splash. Used by startup.sh under Xvfb, the same way for every program.

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string windowName(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string name;
    if (r) {
        name.assign(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
    }
    return name;
}

bool wide(xcb_connection_t* c, xcb_window_t w)
{
    // PROBE_MIN_WIDTH: another least width, for a first window narrower than a main window
    const char* least = std::getenv("PROBE_MIN_WIDTH");
    const int minWidth = least && *least ? std::atoi(least) : 700;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    const bool ok = g && g->width >= minWidth;
    std::free(g);
    return ok;
}

volatile pid_t g_child = 0;

// PROBE_LIMIT seconds without the window: the program is ended (it may not answer SIGTERM while
// stuck) and the probe fails.
void giveUp(int)
{
    if (g_child > 0)
        kill(g_child, SIGKILL);
    _exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_probe NAME PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    g_child = child;
    if (const char* limit = std::getenv("PROBE_LIMIT"); limit && std::atoi(limit) > 0) {
        std::signal(SIGALRM, giveUp);
        alarm(static_cast<unsigned>(std::atoi(limit)));
    }
    int result = 1;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
        const xcb_window_t w = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
        std::free(e);
        if (mapped && wide(c, w) &&
            (std::strcmp(argv[1], "-") == 0 || windowName(c, w).find(argv[1]) != std::string::npos)) {
            const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // and the program's peak resident memory so far, in KiB
            long hwm = 0;
            if (std::FILE* f = std::fopen(("/proc/" + std::to_string(child) + "/status").c_str(), "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, f))
                    if (std::sscanf(line, "VmHWM: %ld", &hwm) == 1)
                        break;
                std::fclose(f);
            }
            std::printf("%.1f %ld\n", ms, hwm);
            result = 0;
            break;
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(c);
    return result;
}
