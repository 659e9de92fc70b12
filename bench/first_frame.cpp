// Starts a program and watches the first frames of its main window (the first top-level window at
// least 700 pixels wide that X maps): from the map on, it reads the window's pixels back from the
// X server as fast as it can, until a frame is no longer mostly black (an unpainted window shows
// the black root under Xvfb). Prints the milliseconds from the start to the map, from the start
// to the first frame with content, and how many black frames were read before it; with a third
// argument, saves the first frame read and the first painted one as PPM pictures under that
// prefix. Used under Xvfb, without a compositor, where a window's pixels are what the screen
// shows (first_frame.sh).
// usage: first_frame PROGRAM [ARGS...] [-- PREFIX]

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> bgrx;
};

bool grab(xcb_connection_t* c, xcb_window_t w, Frame& f)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g)
        return false;
    f.width = g->width;
    f.height = g->height;
    std::free(g);
    xcb_get_image_reply_t* r =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, f.width, f.height, ~0u), nullptr);
    if (!r)
        return false;
    const uint8_t* data = xcb_get_image_data(r);
    f.bgrx.assign(data, data + xcb_get_image_data_length(r));
    std::free(r);
    return f.bgrx.size() >= static_cast<std::size_t>(f.width) * f.height * 4;
}

// Share of the pixels that are black or nearly.
double blackShare(const Frame& f)
{
    std::size_t black = 0, n = static_cast<std::size_t>(f.width) * f.height;
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t* p = &f.bgrx[i * 4];
        if (p[0] < 16 && p[1] < 16 && p[2] < 16)
            ++black;
    }
    return n ? static_cast<double>(black) / n : 1.0;
}

void savePpm(const Frame& f, const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return;
    std::fprintf(out, "P6\n%d %d\n255\n", f.width, f.height);
    for (std::size_t i = 0; i < static_cast<std::size_t>(f.width) * f.height; ++i) {
        const uint8_t rgb[3] = {f.bgrx[i * 4 + 2], f.bgrx[i * 4 + 1], f.bgrx[i * 4]};
        std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
}

bool wide(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    const bool ok = g && g->width >= 700;
    std::free(g);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    std::string prefix;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0 && i + 1 < argc) {
            prefix = argv[i + 1];
            break;
        }
        args.push_back(argv[i]);
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: first_frame PROGRAM [ARGS...] [-- PREFIX]\n");
        return 2;
    }
    args.push_back(nullptr);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const auto launched = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(args[0], args.data());
        _exit(127);
    }
    int result = 1;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
        const xcb_window_t w = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
        std::free(e);
        if (!mapped || !wide(c, w))
            continue;
        const auto start = std::chrono::steady_clock::now();
        Frame f;
        int black = 0;
        bool first = true;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            if (!grab(c, w, f))
                break;
            if (std::getenv("FIRST_FRAME_TRACE"))
                std::fprintf(
                    stderr, "grab at %.1f ms, black %.2f\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                    blackShare(f));
            if (first && !prefix.empty())
                savePpm(f, prefix + "-first.ppm");
            first = false;
            if (blackShare(f) < 0.5) {
                const auto now = std::chrono::steady_clock::now();
                std::printf("%.1f %.1f %d\n", std::chrono::duration<double, std::milli>(start - launched).count(),
                            std::chrono::duration<double, std::milli>(now - launched).count(), black);
                if (!prefix.empty())
                    savePpm(f, prefix + "-painted.ppm");
                result = 0;
                break;
            }
            ++black;
        }
        break;
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(c);
    return result;
}
