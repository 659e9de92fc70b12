#include "framework/HTMLViewer.h"

#include "framework/Application.h"
#include "framework/HTTPSocket.h"
#include "framework/Lifetimes.h"
#include "framework/System.h"
#include "framework/WebView.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace fw {

namespace {

// How long the server may take over a page or what it names: an overall deadline, a pause
// without data, and a rate below which the transfer is given up.
constexpr int kDeadlineSeconds = 60;
constexpr int kIdleSeconds = 20;
constexpr int64_t kMinimumRateBytes = 1024;
constexpr int kMinimumRateSeconds = 15;

void limit(HTTPSocket& socket, int64_t cap, bool namedByPublic)
{
    socket.SetMaxBytes(cap);
    socket.SetTimeout(kIdleSeconds);
    socket.SetDeadline(kDeadlineSeconds);
    socket.SetMinimumRate(kMinimumRateBytes, kMinimumRateSeconds);
    socket.SetNamedByPublicOrigin(namedByPublic);
}

// What a body is as a picture, read from its header only: nothing is decoded here.
struct PictureHeader {
    bool picture = false; // a picture format a web engine decodes
    QByteArray format;
    int64_t pixels = -1; // -1: the header does not say
};

PictureHeader pictureHeader(const String& body)
{
    PictureHeader header;
    // pictures the engine would decode but whose header is not read here are refused
    if (body.size() >= 12 && body.compare(4, 4, "ftyp") == 0) {
        header.picture = true;
        return header;
    }
    QByteArray bytes = QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    header.format = reader.format();
    // a vector picture is drawn at the size the page gives it
    if (header.format.isEmpty() || header.format == "svg" || header.format == "svgz")
        return header;
    header.picture = true;
    const QSize size = reader.size();
    if (size.isValid())
        header.pixels = int64_t(size.width()) * size.height();
    return header;
}

String contentType(const HTTPSocket& socket)
{
    String type = socket.ResponseHeaders().Value("Content-Type");
    type.erase(std::remove_if(type.begin(), type.end(), [](char c) { return c == '\r' || c == '\n'; }), type.end());
    return type;
}

// Pages are read as the server says, else as UTF-8, as the viewer always read them.
String pageType(const String& serverType)
{
    const std::size_t charset = QString::fromStdString(serverType).toLower().indexOf("charset=");
    if (charset != static_cast<std::size_t>(-1) && charset < serverType.size())
        return "text/html;" + serverType.substr(charset);
    return "text/html;charset=utf-8";
}

WebViewLimits& engineLimits()
{
    static WebViewLimits limits;
    return limits;
}

} // namespace

struct HTMLViewer::Fetch {
    HTTPSocket socket;
};

HTMLViewer::HTMLViewer(Window* owner)
    : Control(owner)
{
    m_frame = new QWidget();
    auto* layout = new QVBoxLayout(m_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame->setAutoFillBackground(true);
    m_frame->setFocusPolicy(Qt::StrongFocus);
    attach(m_frame);
}

HTMLViewer::~HTMLViewer()
{
    if (m_socket)
        m_socket->Disconnect();
    m_fetches.clear();
    m_engine.reset();
}

// The engine comes with the first page asked for, not with the window.
WebView* HTMLViewer::engine()
{
    if (m_engine || !widget())
        return m_engine.get();
    const auto create =
        reinterpret_cast<CreateWebView>(Application::plugInSymbol(kWebPlugInFile, kCreateWebViewSymbol));
    if (!create)
        return nullptr;
    WebView::Events events;
    events.fetch = [this](const String& url, WebView::Reply reply) { fetchForEngine(url, std::move(reply)); };
    events.navigate = [this](const String& url, bool byUser) { pageMoved(url, byUser); };
    events.loaded = [this](bool ok) { engineLoaded(ok); };
    m_engine.reset(create(std::move(events), engineLimits()));
    QWidget* view = m_engine->widget();
    view->setFocusPolicy(m_frame->focusPolicy());
    m_frame->layout()->addWidget(view);
    m_frame->setFocusProxy(view);
    return m_engine.get();
}

int64_t HTMLViewer::rendererPid() const { return m_engine ? m_engine->rendererPid() : 0; }

void HTMLViewer::Inspect(const String& script, std::function<void(const String&)> done)
{
    if (m_engine)
        m_engine->inspect(script, std::move(done));
}

void HTMLViewer::SetEngineLimits(const WebViewLimits& limits) { engineLimits() = limits; }

void HTMLViewer::LoadURL(const String& url)
{
    m_moves = 0;
    fetch({url, false}, History::Add);
}

void HTMLViewer::LoadURL(const String& url, bool namedByPublic)
{
    m_moves = 0;
    fetch({url, namedByPublic}, History::Add);
}

// A link the user followed is a new page in the history; a page moving by itself (a refresh)
// takes its own place there, and only a few times in a row: a chain of them ends.
void HTMLViewer::pageMoved(const String& url, bool byUser)
{
    if (!m_engineCurrent)
        return;
    if (byUser) {
        m_moves = 0;
    } else if (++m_moves > kMovesInARow) {
        return;
    }
    fetch({url, m_pagePublic}, byUser ? History::Add : History::Replace);
}

void HTMLViewer::setFramesPictures() { m_pageCap = kPicturePageCap; }

void HTMLViewer::GoBack()
{
    if (!CanGoBack())
        return;
    --m_historyIndex;
    m_moves = 0;
    fetch(m_history[static_cast<std::size_t>(m_historyIndex)], History::Keep);
}

void HTMLViewer::GoForward()
{
    if (!CanGoForward())
        return;
    ++m_historyIndex;
    m_moves = 0;
    fetch(m_history[static_cast<std::size_t>(m_historyIndex)], History::Keep);
}

// What the page shown was still fetching, and its counts, go with it.
void HTMLViewer::dropPage()
{
    if (m_socket)
        m_socket->Disconnect();
    m_fetches.clear();
    m_waiting.clear();
    m_requested = 0;
    m_picturesFetched = 0;
    m_othersFetched = 0;
    m_pagePixels = 0;
    m_pageBytes = 0;
    m_reportComplete = false;
    // the page still in the engine is left: nothing more it asks for is fetched
    m_engineCurrent = false;
    m_pageText.clear();
    ++m_textAsked;
}

void HTMLViewer::fetch(const Visit& visit, History history)
{
    const String& url = visit.url;
    if (!isWebAddress(url))
        return;
    if (history == History::Replace && m_historyIndex >= 0) {
        m_history[static_cast<std::size_t>(m_historyIndex)] = visit;
    } else if (history != History::Keep) {
        if (m_historyIndex + 1 < static_cast<int>(m_history.size()))
            m_history.resize(static_cast<std::size_t>(m_historyIndex + 1));
        m_history.push_back(visit);
        m_historyIndex = static_cast<int>(m_history.size()) - 1;
    }
    m_url = url;
    if (DocumentBegin)
        DocumentBegin(url);
    dropPage();
    m_showing = true;
    // the engine's view goes in now: in a window not shown yet, the window is made for it at
    // once, rather than made again when the page comes
    engine();
    m_socket = std::make_unique<HTTPSocket>();
    limit(*m_socket, m_pageCap, visit.namedByPublic);
    m_pagePublic = visit.namedByPublic;
    m_socket->ReceiveProgress = [this, url](int32_t, int32_t, const String&) {
        if (!DocumentProgressChanged)
            return;
        const int64_t total = m_socket->TotalBytes64();
        const int64_t got = m_socket->BytesReceived64();
        DocumentProgressChanged(url, total > 0 ? static_cast<int32_t>(std::min<int64_t>(100, got * 100 / total)) : -1);
    };
    m_socket->Error = [this, url](int32_t) {
        m_reportComplete = true;
        failed();
    };
    m_socket->GetBody(url, [this, url](int32_t status, const String& body) { pageArrived(url, status, body); });
}

// The page as the server answered, error pages included; a picture is shown alone.
void HTMLViewer::pageArrived(const String& asked, int32_t, const String& body)
{
    m_pagePublic = m_socket->ReachedPublicNetwork();
    // a page redirected is shown at the address it ended at, which its references go from
    const String ended = m_socket->FinalURL();
    const String& url = isWebAddress(ended) ? ended : asked;
    if (url != asked) {
        m_url = url;
        if (m_historyIndex >= 0)
            m_history[static_cast<std::size_t>(m_historyIndex)].url = url;
    }
    m_reportComplete = true;
    const PictureHeader picture = pictureHeader(body);
    if (picture.picture) {
        if (picture.pixels < 0 || picture.pixels > kPicturePixels) {
            failed();
            return;
        }
        m_pagePixels = picture.pixels;
        showInEngine(url, "image/" + picture.format.toStdString(), body);
        return;
    }
    showInEngine(url, pageType(contentType(*m_socket)), body);
}

void HTMLViewer::showInEngine(const String& url, const String& mimeType, const String& body)
{
    WebView* view = engine();
    if (!view) {
        failed();
        return;
    }
    m_engineCurrent = true;
    view->show(url, mimeType, body);
}

void HTMLViewer::engineLoaded(bool ok)
{
    // what the engine says of a page left for the next is not of the next
    if (!m_engineCurrent)
        return;
    if (!ok) {
        failed();
        return;
    }
    const int asked = ++m_textAsked;
    m_engine->plainText([this, asked](const String& text) {
        if (asked != m_textAsked)
            return;
        m_pageText = text;
        m_showing = false;
    });
    if (m_reportComplete) {
        m_reportComplete = false;
        if (DocumentComplete)
            DocumentComplete(m_url);
    }
}

// A page that could not be had, or that its renderer could not lay out, leaves an empty view.
void HTMLViewer::failed()
{
    m_fetches.clear();
    m_waiting.clear();
    m_pageText.clear();
    ++m_textAsked;
    if (m_engine)
        m_engine->clear();
    m_showing = false;
    if (m_reportComplete) {
        m_reportComplete = false;
        if (DocumentComplete)
            DocumentComplete(m_url);
    }
}

// A page asks for its counts at most; a few come at a time, the rest wait their turn, so that
// what is held in memory meanwhile stays within a few caps whatever the page names.
void HTMLViewer::fetchForEngine(const String& url, WebView::Reply reply)
{
    if (!m_engineCurrent) {
        reply(false, String(), String());
        return;
    }
    if (++m_requested > kPicturesPerPage + kOtherFetchesPerPage) {
        reply(false, String(), String());
        return;
    }
    m_waiting.push_back({url, std::move(reply)});
    fetchWaiting();
}

void HTMLViewer::fetchWaiting()
{
    while (m_fetches.size() < kFetchesAtOnce && !m_waiting.empty()) {
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        startFetch(next.url, std::move(next.reply));
    }
}

void HTMLViewer::startFetch(const String& url, WebView::Reply reply)
{
    auto owned = std::make_unique<Fetch>();
    Fetch* f = owned.get();
    limit(f->socket, std::max(kPictureCap, m_pageCap), m_pagePublic);
    const auto done = [this, f, reply](bool ok, const String& type, const String& body) {
        // the reply may run the engine's own code: the fetch goes first
        const auto it = std::find_if(m_fetches.begin(), m_fetches.end(), [f](const auto& p) { return p.get() == f; });
        std::unique_ptr<Fetch> ended;
        if (it != m_fetches.end()) {
            ended = std::move(*it);
            m_fetches.erase(it);
        }
        later(context(), [reply, ok, type, body] { reply(ok, type, body); });
        fetchWaiting();
    };
    f->socket.Error = [done](int32_t) { done(false, String(), String()); };
    f->socket.GetBody(url, [this, f, done](int32_t status, const String& body) {
        if (status < 200 || status >= 300 || !f->socket.LastQueryComplete()) {
            done(false, String(), String());
            return;
        }
        String type = contentType(f->socket);
        const PictureHeader picture = pictureHeader(body);
        bool ok;
        if (picture.picture) {
            ok = ++m_picturesFetched <= kPicturesPerPage && picture.pixels >= 0 && picture.pixels <= kPicturePixels &&
                m_pagePixels + picture.pixels <= kPagePixels;
            if (ok)
                m_pagePixels += picture.pixels;
            type = "image/" + picture.format.toStdString();
        } else {
            ok = ++m_othersFetched <= kOtherFetchesPerPage && static_cast<int64_t>(body.size()) <= m_pageCap;
        }
        ok = ok && m_pageBytes + static_cast<int64_t>(body.size()) <= kPageBytes;
        if (ok)
            m_pageBytes += static_cast<int64_t>(body.size());
        done(ok, type, ok ? body : String());
    });
    m_fetches.push_back(std::move(owned));
}

void HTMLViewer::LoadPage(const String& html, const String& baseURL)
{
    // a fetch still running must not replace this page when it ends
    dropPage();
    m_url = baseURL;
    m_pagePublic = false;
    if (html.empty()) {
        if (m_engine)
            m_engine->clear();
        m_showing = false;
        return;
    }
    WebView* view = engine();
    if (!view)
        return;
    m_showing = true;
    m_engineCurrent = true;
    view->show(isWebAddress(baseURL) ? baseURL : String("http://page.invalid/"), "text/html;charset=utf-8", html);
}

bool HTMLViewer::editCommand(const String& itemName)
{
    if (textEquals(itemName, "EditCopy")) {
        if (m_engine)
            m_engine->copy();
    } else if (textEquals(itemName, "EditSelectAll")) {
        if (m_engine)
            m_engine->selectAll();
    } else if (textEquals(itemName, "EditCut") || textEquals(itemName, "EditPaste") ||
               textEquals(itemName, "EditClear")) {
        ; // a page cannot be edited; the command is taken and does nothing
    } else {
        return false;
    }
    return true;
}

} // namespace fw
