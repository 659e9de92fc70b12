#pragma once

#include "framework/Controls.h"
#include "framework/HtmlBounds.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace fw {

class HTTPSocket;

// Shows web pages fetched over http or https; keeps its own history. The pictures a page
// names are fetched over http and https too, never read from a local file; a page and each
// picture are held to a size cap, and a page's markup to its bounds before it is laid out.
// What a page from a public server names (pictures, links) may not reach the user's
// machine or local network.
class HTMLViewer : public Control {
public:
    explicit HTMLViewer(Window* owner);
    ~HTMLViewer() override;

    // Only http and https addresses are loaded.
    void LoadURL(const String& url);
    // namedByPublic: public content named the address (a catalogue from a public server); it
    // and what its page names are then held to the guard of a public page's links.
    void LoadURL(const String& url, bool namedByPublic);
    void LoadPage(const String& html, const String& baseURL = String());
    String URL() const { return m_url; }
    String PageText() const; // the shown page as plain text
    // A long page is shown a piece at a time: whether all of it is shown (as far as its bounds).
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

    static constexpr int64_t kPageCap = 2 * 1024 * 1024;
    static constexpr int64_t kPicturePageCap = 512 * 1024;
    static constexpr int64_t kPictureCap = 8 * 1024 * 1024;
    // Pictures fetched for one page at most: a page cannot keep the viewer fetching.
    static constexpr int kPicturesPerPage = 32;

private:
    class Browser;
    struct PictureFetch;
    struct Visit {
        String url;
        bool namedByPublic; // a link of a page from a public server
    };
    void fetch(const Visit& visit, bool addToHistory);
    void fetchPicture(const String& url);
    struct Showing;
    void show(const QString& html, std::function<void()> done);
    void showPiece(int id);
    void endShowing();
    void stopShowing();
    void narrow(qreal width);
    Browser* browserWidget() const;
    std::unique_ptr<HTTPSocket> m_socket;
    std::vector<std::unique_ptr<PictureFetch>> m_pictures;
    int m_picturesAsked = 0;
    HtmlBounds m_bounds = HtmlBounds::page();
    qreal m_fitWidth = 0; // the width the page shown was fitted to
    std::unique_ptr<Showing> m_showing; // the pieces of the page still to show
    int m_showingId = 0;
    int64_t m_pageCap = kPageCap;
    bool m_pagePublic = false; // the page shown came from a public server
    std::vector<Visit> m_history;
    int m_historyIndex = -1;
    String m_url;
    String m_tempFile;
};

} // namespace fw
