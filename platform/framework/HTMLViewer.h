#pragma once

#include "framework/Controls.h"
#include "framework/WebView.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QPointer>

namespace fw {

class HTTPSocket;
class PictureView;

// Shows web pages fetched over http or https; keeps its own history. Pages are laid out by a
// web engine in a process of its own, so no page holds the window. The page and everything it
// names (pictures, styles, frames, what its scripts ask for) come through the program's own
// transfer, held to its caps, deadlines and address guard, handed to the engine from memory;
// the engine reaches nothing by itself. A page that is a picture is drawn by the viewer itself,
// with no engine. What a page from a public server names may not reach the user's machine or
// local network: each request is judged by the document or frame that makes it, so a public
// frame inside a trusted page, or a page already left, reaches nothing there either.
class HTMLViewer : public Control {
public:
    explicit HTMLViewer(Window* owner);
    ~HTMLViewer() override;

    // Only http and https addresses are loaded.
    void LoadURL(const String& url);
    // namedByPublic: public content named the address (a catalogue from a public server), or
    // the caller does not trust its server (the maker's, set as public); it and what its page
    // names are then held to the guard of a public page's links.
    void LoadURL(const String& url, bool namedByPublic);
    void LoadPage(const String& html, const String& baseURL = String());
    String URL() const { return m_url; }
    String PageText() const { return m_pageText; } // the shown page as plain text
    // Whether the page asked for is shown (or failed) and its text known.
    bool PageShown() const { return !m_showing; }

    bool CanGoBack() const { return m_historyIndex > 0; }
    bool CanGoForward() const { return m_historyIndex + 1 < static_cast<int>(m_history.size()); }
    void GoBack();
    void GoForward();

    std::function<void(const String&)> DocumentBegin;
    // The percentage loaded, or -1 while the size of the document is unknown.
    std::function<void(const String&, int32_t)> DocumentProgressChanged;
    std::function<void(const String&)> DocumentComplete;

    // Edit commands of the viewer's own (copy, select all).
    bool editCommand(const String& itemName);

    // A viewer that frames a picture takes smaller pages. Applies to the next page.
    void setFramesPictures();

    // The engine's renderer, 0 while none runs (for tests and measures).
    int64_t rendererPid() const;
    // Runs script on the page shown, in the program's own world, and gives done its value as
    // text; nothing comes while no page is shown (for tests and measures).
    void Inspect(const String& script, std::function<void(const String&)> done);
    // The engine's limits for viewers made from now on (tests shorten them).
    static void SetEngineLimits(const WebViewLimits& limits);

    // A page's own moves (a refresh to another address) in a row without the user's click; past
    // them the page stays.
    static constexpr int kMovesInARow = 3;

    static constexpr int64_t kPageCap = 2 * 1024 * 1024;
    static constexpr int64_t kPicturePageCap = 512 * 1024;
    static constexpr int64_t kPictureCap = 8 * 1024 * 1024;
    // Pictures fetched for one page at most: a page cannot keep the viewer fetching.
    static constexpr int kPicturesPerPage = 32;
    // Everything else a page names (styles, frames, scripts' requests).
    static constexpr int kOtherFetchesPerPage = 32;
    // Fetches under way at once; the others wait.
    static constexpr std::size_t kFetchesAtOnce = 6;
    // A picture's pixels, read from its header before anything decodes it, and a page's in all.
    static constexpr int64_t kPicturePixels = 16 * 1024 * 1024;
    static constexpr int64_t kPagePixels = 64 * 1024 * 1024;
    // What one page brings in all.
    static constexpr int64_t kPageBytes = 48 * 1024 * 1024;

private:
    struct Fetch;
    struct Visit {
        String url;
        bool namedByPublic; // a link of a page from a public server
    };
    enum class History { Add, Replace, Keep };
    void fetch(const Visit& visit, History history);
    void pageMoved(const String& url, bool byUser);
    using Reply = std::function<void(bool, const String&, const String&)>;
    void fetchForEngine(const String& url, const String& initiator, Reply reply);
    void fetchWaiting();
    void startFetch(const String& url, const String& initiator, Reply reply);
    bool trusts(const String& origin) const;
    void noteOrigin(const String& origin, bool trusted);
    void pageArrived(const String& url, int32_t status, const String& body);
    void showInEngine(const String& url, const String& mimeType, const String& body);
    void showInView(const String& url, const String& mimeType, const String& body);
    void showPicture(const String& url, const String& body);
    void pictureDrawn(bool ok);
    void showPictureView(bool picture);
    void engineLoaded(bool ok);
    void failed();
    void dropPage();
    WebView* engine();
    QWidget* m_frame = nullptr;
    QPointer<PictureView> m_picture; // in the frame, shown in the engine's place for a picture
    std::unique_ptr<WebView> m_engine;
    std::unique_ptr<HTTPSocket> m_socket;
    std::vector<std::unique_ptr<Fetch>> m_fetches;
    struct Waiting {
        String url;
        String initiator; // the origin of the document that asks
        Reply reply;
    };
    std::deque<Waiting> m_waiting;
    int m_requested = 0;
    int m_picturesFetched = 0;
    int m_othersFetched = 0;
    int64_t m_pagePixels = 0;
    int64_t m_pageBytes = 0;
    int64_t m_pageCap = kPageCap;
    bool m_framesPictures = false;
    bool m_pagePublic = false; // the page shown came from a public server
    // Origins whose documents may reach local servers (true), and those that public content was
    // ever shown under (false, for good): a page left, or a frame, keeps its origin's word.
    std::map<String, bool> m_origins;
    bool m_showing = false;
    bool m_engineCurrent = false; // the engine shows the page asked for last
    bool m_reportComplete = false; // the page shown owes a DocumentComplete
    int m_textAsked = 0;
    int m_pageNumber = 0; // a new page asked for, or the page dropped
    int m_moves = 0; // the page's own moves since the user last chose a page
    std::vector<Visit> m_history;
    int m_historyIndex = -1;
    String m_url;
    String m_pageText;
};

} // namespace fw
