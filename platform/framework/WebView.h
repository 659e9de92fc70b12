#pragma once

#include "framework/Text.h"

#include <cstdint>
#include <functional>

class QWidget;

namespace fw {

// A view of a web engine, as the web plug-in makes it: pages are laid out in the engine's own
// process, so no page holds the window, and the engine's libraries are loaded when a view is
// first needed, not when the program starts. The engine reaches no network and no file of its
// own: each http or https request it makes is handed to fetch, and any other is refused.
class WebView {
public:
    // Gives the engine the answer to a request: ok false refuses it. May be called after the
    // request was dropped, and then does nothing.
    using Reply = std::function<void(bool ok, const String& mimeType, const String& body)>;

    // Raised from the event loop, never inside a call below; none after destruction.
    struct Events {
        // the engine wants an http or https address: a picture, a style, a frame, a script's
        // request... initiator is the origin of the document or frame that asks
        // ("http://host:port"), empty when the view itself asks, "null" for an origin the
        // engine keeps opaque (a sandboxed or data: frame)
        std::function<void(const String& url, const String& initiator, Reply reply)> fetch;
        // a link of the page the user followed (byUser), or the page's own move, asks for another
        // page in the view; url is as the engine wrote it
        std::function<void(const String& url, bool byUser)> navigate;
        // the page given to show last has loaded, or failed; false after it loaded when its
        // renderer ended (busy, too large) and the view was left empty
        std::function<void(bool ok)> loaded;
    };

    virtual ~WebView() = default;
    // The widget that shows the pages, to be put in the control's place.
    virtual QWidget* widget() = 0;
    // Shows body (an HTML page, or a picture when mimeType is image/...) as the page at url.
    virtual void show(const String& url, const String& mimeType, const String& body) = 0;
    // Shows an empty page; a load still running is dropped without a loaded event.
    virtual void clear() = 0;
    // The page shown as plain text, given to done from the event loop.
    virtual void plainText(std::function<void(const String&)> done) = 0;
    // Runs script on the page shown in a world of the program's own (the page's scripts, if
    // any, see nothing of it) and gives done its value as text, from the event loop.
    virtual void inspect(const String& script, std::function<void(const String&)> done) = 0;
    virtual void copy() = 0;
    virtual void selectAll() = 0;
    // The process that lays out the pages, 0 when none runs.
    virtual int64_t rendererPid() const = 0;
};

struct WebViewLimits {
    // a renderer that answers nothing for this long while a page is shown is ended
    int busyMs = 5000;
    // the same while the page loads, when the renderer may also be starting
    int loadingBusyMs = 5000;
    // a renderer that holds more than this while a page is shown is ended
    int64_t rendererBytes = int64_t(1536) * 1024 * 1024;
    // a page still loading after this is said loaded, as far as it came
    int loadMs = 60000;
};

// The plug-in's one entry point.
using CreateWebView = WebView* (*)(WebView::Events events, WebViewLimits limits);
constexpr const char* kCreateWebViewSymbol = "lunavelt_create_web_view";
constexpr const char* kWebPlugInFile = "liblunavelt_web.so";

} // namespace fw
