#include "framework/HTMLViewer.h"

#include "framework/Application.h"
#include "framework/HTTPSocket.h"
#include "framework/Lifetimes.h"
#include "framework/PageDocument.h"
#include "framework/PictureHeader.h"
#include "framework/PictureView.h"
#include "framework/System.h"
#include "framework/WebView.h"

#include <QClipboard>
#include <QGuiApplication>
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

PictureHeader pictureHeader(const String& body, const String& serverType)
{
    return readPictureHeader(QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())),
                             QByteArray::fromStdString(serverType));
}

String contentType(const HTTPSocket& socket)
{
    String type = socket.ResponseHeaders().Value("Content-Type");
    type.erase(std::remove_if(type.begin(), type.end(), [](char c) { return c == '\r' || c == '\n'; }), type.end());
    return type;
}

// "scheme://host:port" of an http or https address, the port always written; empty for anything
// else (an opaque origin, an address that cannot be read).
String originOf(const String& address)
{
    const QUrl url(QString::fromStdString(address));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return String();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return (scheme + QLatin1String("://") + url.host(QUrl::FullyEncoded) + u':' + QString::number(port)).toStdString();
}

// Whatever the server calls it, a page that is not a picture is shown as HTML, in the encoding
// its type names; without one, the page itself decides.
String pageType(const String& serverType)
{
    const std::optional<QByteArray> charset = page::charsetOf(QByteArray::fromStdString(serverType));
    return charset ? "text/html;charset=" + charset->toStdString() : String("text/html");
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
    m_picture = new PictureView();
    m_picture->hide();
    layout->addWidget(m_picture);
    attach(m_frame);
}

HTMLViewer::~HTMLViewer()
{
    if (m_socket)
        m_socket->Disconnect();
    m_fetches.clear();
    // the view may outlive the viewer: what it still decodes reaches nobody
    if (m_picture)
        m_picture->clear();
    m_engine.reset();
}

// The engine comes with the first page that is not a picture, not with the window.
WebView* HTMLViewer::engine()
{
    if (m_engine || !widget())
        return m_engine.get();
    const auto create =
        reinterpret_cast<CreateWebView>(Application::plugInSymbol(kWebPlugInFile, kCreateWebViewSymbol));
    if (!create)
        return nullptr;
    WebView::Events events;
    events.fetch = [this](const String& url, const String& initiator, WebView::Reply reply) {
        fetchForEngine(url, initiator, std::move(reply));
    };
    events.navigate = [this](const String& url, bool byUser) { pageMoved(url, byUser); };
    events.loaded = [this](bool ok) { engineLoaded(ok); };
    m_engine.reset(create(std::move(events), engineLimits()));
    QWidget* view = m_engine->widget();
    view->setFocusPolicy(m_frame->focusPolicy());
    // shown by the page that needs it
    view->hide();
    m_frame->layout()->addWidget(view);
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
    // a frame may move the page too, and the engine does not say which document asked: only a
    // move within a trusted origin keeps the trust
    fetch({url, m_pagePublic || !trusts(originOf(url))}, byUser ? History::Add : History::Replace);
}

void HTMLViewer::setFramesPictures()
{
    m_pageCap = kPicturePageCap;
    m_framesPictures = true;
}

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
    // a picture still decoding is not shown for the page asked for next
    if (m_picture && m_picture->decoding())
        m_picture->clear();
    m_pageText.clear();
    ++m_textAsked;
    ++m_pageNumber;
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
    // the engine's libraries load off the window's thread while the page is fetched; the view
    // is made when the page comes. A viewer of pictures seldom needs the engine at all.
    if (!m_engine && !m_framesPictures) {
        // the transfer's library is open by now, and the page's header is read with the picture
        // formats' plug-ins: opened first, since the loader opens one library at a time and the
        // window would wait for the engine's
        (void)QImageReader::supportedImageFormats();
        Application::openPlugInAhead(kWebPlugInFile, context(), [] {});
    }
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
    // a picture of a format not drawn, or past its bounds, fails as a page
    const PictureHeader picture = pictureHeader(body, contentType(*m_socket));
    if (picture.picture) {
        if (picture.pixels < 0 || picture.pixels > kPicturePixels) {
            failed();
            return;
        }
        m_pagePixels = picture.pixels;
        showPicture(url, body);
        return;
    }
    showInEngine(url, pageType(contentType(*m_socket)), body);
}

void HTMLViewer::showInEngine(const String& url, const String& mimeType, const String& body)
{
    if (!m_engine && widget()) {
        // the page waits for the engine's libraries, the window does not; a page asked for
        // meanwhile replaces it
        const int page = m_pageNumber;
        Application::openPlugInAhead(kWebPlugInFile, context(), [this, page, url, mimeType, body] {
            if (page == m_pageNumber)
                showInView(url, mimeType, body);
        });
        return;
    }
    showInView(url, mimeType, body);
}

void HTMLViewer::showInView(const String& url, const String& mimeType, const String& body)
{
    WebView* view = engine();
    if (!view) {
        failed();
        return;
    }
    showPictureView(false);
    m_engineCurrent = true;
    noteOrigin(originOf(url), !m_pagePublic);
    view->show(url, mimeType, body);
}

bool HTMLViewer::trusts(const String& origin) const
{
    const auto it = m_origins.find(origin);
    return !origin.empty() && it != m_origins.end() && it->second;
}

// Public content, once shown under an origin, leaves it untrusted for good.
void HTMLViewer::noteOrigin(const String& origin, bool trusted)
{
    if (origin.empty())
        return;
    if (!trusted)
        m_origins[origin] = false;
    else
        m_origins.emplace(origin, true);
}

// One of the two shows in the frame; the frame's focus goes to the engine's view while it shows.
void HTMLViewer::showPictureView(bool picture)
{
    if (!m_picture)
        return;
    QWidget* view = m_engine ? m_engine->widget() : nullptr;
    if (picture) {
        if (view && !view->isHidden()) {
            const bool hadFocus = view->hasFocus();
            m_frame->setFocusProxy(nullptr);
            view->hide();
            if (hadFocus)
                m_frame->setFocus();
        }
        m_picture->setGeometry(m_frame->contentsRect());
        m_picture->show();
        return;
    }
    m_picture->clear();
    m_picture->hide();
    if (view) {
        view->show();
        m_frame->setFocusProxy(view);
    }
}

void HTMLViewer::showPicture(const String& url, const String& body)
{
    if (!m_picture) {
        failed();
        return;
    }
    // the engine's page goes, and with it whatever it still ran
    if (m_engine)
        m_engine->clear();
    showPictureView(true);
    m_picture->setAccessibleName(QString::fromStdString(url));
    m_picture->showPicture(QByteArray(body.data(), static_cast<qsizetype>(body.size())), kPicturePixels,
                           [this](bool ok) { pictureDrawn(ok); });
}

void HTMLViewer::pictureDrawn(bool ok)
{
    if (!ok) {
        failed();
        return;
    }
    ++m_textAsked;
    m_pageText.clear();
    m_showing = false;
    if (m_reportComplete) {
        m_reportComplete = false;
        if (DocumentComplete)
            DocumentComplete(m_url);
    }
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
    if (m_picture)
        m_picture->clear();
    m_showing = false;
    if (m_reportComplete) {
        m_reportComplete = false;
        if (DocumentComplete)
            DocumentComplete(m_url);
    }
}

// A page asks for its counts at most; a few come at a time, the rest wait their turn, so that
// what is held in memory meanwhile stays within a few caps whatever the page names.
void HTMLViewer::fetchForEngine(const String& url, const String& initiator, WebView::Reply reply)
{
    if (!m_engineCurrent) {
        reply(false, String(), String());
        return;
    }
    if (++m_requested > kPicturesPerPage + kOtherFetchesPerPage) {
        reply(false, String(), String());
        return;
    }
    m_waiting.push_back({url, originOf(initiator), std::move(reply)});
    fetchWaiting();
}

void HTMLViewer::fetchWaiting()
{
    while (m_fetches.size() < kFetchesAtOnce && !m_waiting.empty()) {
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        startFetch(next.url, next.initiator, std::move(next.reply));
    }
}

void HTMLViewer::startFetch(const String& url, const String& initiator, WebView::Reply reply)
{
    auto owned = std::make_unique<Fetch>();
    Fetch* f = owned.get();
    limit(f->socket, std::max(kPictureCap, m_pageCap), !trusts(initiator));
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
    f->socket.GetBody(url, [this, f, url, initiator, done](int32_t status, const String& body) {
        if (status < 200 || status >= 300 || !f->socket.LastQueryComplete()) {
            done(false, String(), String());
            return;
        }
        String type = contentType(f->socket);
        // only the formats the views draw reach the engine as pictures
        const PictureHeader picture = pictureHeader(body, type);
        bool ok;
        if (picture.picture) {
            ok = ++m_picturesFetched <= kPicturesPerPage && picture.pixels >= 0 && picture.pixels <= kPicturePixels &&
                m_pagePixels + picture.pixels <= kPagePixels;
            if (ok)
                m_pagePixels += picture.pixels;
            type = "image/" + picture.format.toStdString();
        } else {
            // a document or a style only: what else the engine would take (XML, SVG, what it
            // saves to disc) never reaches it
            const QByteArray bytes = QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size()));
            const page::Kind kind = page::kindOf(QByteArray::fromStdString(type), bytes);
            ok = kind != page::Kind::Refused && ++m_othersFetched <= kOtherFetchesPerPage &&
                static_cast<int64_t>(body.size()) <= m_pageCap;
            if (page::essenceOf(QByteArray::fromStdString(type)).isEmpty())
                type = kind == page::Kind::Html ? "text/html" : "text/css";
        }
        ok = ok && m_pageBytes + static_cast<int64_t>(body.size()) <= kPageBytes;
        if (ok)
            m_pageBytes += static_cast<int64_t>(body.size());
        // public content other than a picture acts: a frame as its own address says, wherever the
        // transfer found it; a style or a script as the document that asked for it
        if (ok && !picture.picture && f->socket.ReachedPublicNetwork()) {
            noteOrigin(originOf(url), false);
            noteOrigin(initiator, false);
        }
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
    noteOrigin(originOf(baseURL), true);
    if (html.empty()) {
        if (m_engine)
            m_engine->clear();
        if (m_picture)
            m_picture->clear();
        m_showing = false;
        return;
    }
    WebView* view = engine();
    if (!view)
        return;
    showPictureView(false);
    m_showing = true;
    m_engineCurrent = true;
    view->show(isWebAddress(baseURL) ? baseURL : String("http://page.invalid/"), "text/html;charset=utf-8", html);
}

bool HTMLViewer::editCommand(const String& itemName)
{
    const bool picture = m_picture && !m_picture->isHidden();
    if (textEquals(itemName, "EditCopy")) {
        if (picture) {
            if (m_picture->hasPicture())
                QGuiApplication::clipboard()->setImage(m_picture->picture());
        } else if (m_engine) {
            m_engine->copy();
        }
    } else if (textEquals(itemName, "EditSelectAll")) {
        // a picture alone is all there is to copy
        if (!picture && m_engine)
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
