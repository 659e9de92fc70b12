// The web plug-in: Qt WebEngine behind fw::WebView. Loaded on the first page a view shows, so
// that the engine's libraries cost nothing at start.
#include "framework/PageDocument.h"
#include "framework/SystemFile.h"
#include "framework/WebView.h"

#include <QAction>
#include <QApplication>
#include <QAuthenticator>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {
namespace {

// The engine sees http and https pages under schemes of the program's own, served by the
// program: the engine cannot reach them any other way.
const QString kPlain = QStringLiteral("lunavelt-http");
const QString kSecure = QStringLiteral("lunavelt-https");

bool isOwnScheme(const QString& scheme) { return scheme == kPlain || scheme == kSecure; }

QUrl toEngine(const QUrl& web)
{
    QUrl url = web;
    url.setScheme(web.scheme() == QLatin1String("https") ? kSecure : kPlain);
    return url;
}

QUrl toWeb(const QUrl& engine)
{
    QUrl url = engine;
    url.setScheme(engine.scheme() == kSecure ? QStringLiteral("https") : QStringLiteral("http"));
    return url;
}

// As the engine wrote it, escapes kept: a %20 read back as a space would be another address.
String webString(const QUrl& engine)
{
    const QUrl web = isOwnScheme(engine.scheme()) ? toWeb(engine) : engine;
    return web.toString(QUrl::FullyEncoded).toStdString();
}

QString q(const String& s) { return QString::fromStdString(s); }

// Every HTML document served gets this policy: no script, no plug-in, no sound, video or web
// font (decoded with no cap, and no page of the program needs them), and pictures and frames
// only from addresses the program fetches itself (no data: or blob:, which nothing would cap).
const QByteArray kPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src 'none'; "
    "media-src 'none'; font-src 'none'; "
    "img-src http: https: lunavelt-http: lunavelt-https:; frame-src http: https: lunavelt-http: "
    "lunavelt-https:\">";

// Before the engine starts. Its variables (the sandbox, accessibility, the flags that keep its own
// network from getting anywhere) were settled as the program started: see fw::settleEnvironment.
void prepareEngine()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // drawn by the processor into the widget's own paint: a view drawn with GL would make its
    // window be made again, with a GL surface, when the first page comes
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    for (const QString& name : {kPlain, kSecure}) {
        QWebEngineUrlScheme scheme(name.toLatin1());
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostPortAndUserInformation);
        scheme.setDefaultPort(name == kSecure ? 443 : 80);
        scheme.setFlags(QWebEngineUrlScheme::CorsEnabled |
                        (name == kSecure ? QWebEngineUrlScheme::SecureScheme : QWebEngineUrlScheme::Flags()));
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

// http and https go to the program's own schemes; the program's schemes and the engine's
// in-memory ones pass; anything else (file, ftp, ws...) is refused.
class Interceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            // a body cannot follow a redirect: what would send one is refused
            if (info.requestMethod() != "GET")
                info.block(true);
            else
                info.redirect(toEngine(url));
            return;
        }
        if (isOwnScheme(scheme))
            info.block(info.requestMethod() != "GET");
        else if (scheme != QLatin1String("data") && scheme != QLatin1String("blob") && scheme != QLatin1String("about"))
            info.block(true);
    }
};

class EngineView;

class SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    SchemeHandler(EngineView* view, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent)
        , m_view(view)
    { }
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    EngineView* m_view;
};

class Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, EngineView* view)
        : QWebEnginePage(profile)
        , m_view(view)
    { }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    // a page opens no window of its own: each question is answered as if the user cancelled
    void javaScriptAlert(const QUrl&, const QString&) override { }
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }

private:
    EngineView* m_view;
};

class View : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;

protected:
    // only what a shown page allows: no back, reload, source or saving
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu(this);
        menu.addAction(page()->action(QWebEnginePage::Copy));
        menu.addAction(page()->action(QWebEnginePage::SelectAll));
        menu.exec(event->globalPos());
    }
};

class EngineView : public QObject, public WebView {
public:
    EngineView(Events events, WebViewLimits limits)
        : m_events(std::move(events))
        , m_limits(limits)
    {
        prepareEngine();
        m_rewrites.setMaxThreadCount(1);
        // off the record: nothing of a page is kept on disk
        m_profile = new QWebEngineProfile(this);
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        m_profile->setSpellCheckEnabled(false);
        // a download the engine would start before it is refused has nowhere to go
        m_profile->setDownloadPath(QStringLiteral("/dev/null/lunavelt"));
        m_profile->setUrlRequestInterceptor(new Interceptor(this));
        auto* handler = new SchemeHandler(this, this);
        m_profile->installUrlSchemeHandler(kPlain.toLatin1(), handler);
        m_profile->installUrlSchemeHandler(kSecure.toLatin1(), handler);
        connect(m_profile, &QWebEngineProfile::downloadRequested, this, [](QWebEngineDownloadRequest* download) {
            download->setDownloadDirectory(QStringLiteral("/dev/null/lunavelt"));
            download->cancel();
        });
        QWebEngineSettings* s = m_profile->settings();
        // the pages shown need none, and a page without scripts opens no box and holds no core
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        // the view would answer a colour field with a dialog of its own: such fields take no click
        QWebEngineScript fields;
        fields.setName(QStringLiteral("lunavelt-fields"));
        fields.setWorldId(QWebEngineScript::ApplicationWorld);
        fields.setInjectionPoint(QWebEngineScript::DocumentReady);
        fields.setRunsOnSubFrames(true);
        fields.setSourceCode(QStringLiteral("for (const e of document.querySelectorAll('input[type=color i], "
                                            "input[type=file i]')) e.disabled = true;"));
        m_profile->scripts()->insert(fields);
        // nothing of the program moves by itself: a page's endless animations would hold a core
        // and grow the renderer for as long as it is shown. A layer of its own wins over the
        // page's important declarations outside layers; what a page's own style attribute or
        // layers still start is cancelled as soon as the document is parsed, and again once the
        // page has loaded.
        QWebEngineScript still;
        still.setName(QStringLiteral("lunavelt-still"));
        still.setWorldId(QWebEngineScript::ApplicationWorld);
        still.setInjectionPoint(QWebEngineScript::DocumentCreation);
        still.setRunsOnSubFrames(true);
        still.setSourceCode(
            QStringLiteral("{ const still = new CSSStyleSheet();"
                           "  still.replaceSync('@layer lunavelt-still { *, *::before, *::after, ::marker"
                           " { animation: none !important; transition: none !important; } }');"
                           "  document.adoptedStyleSheets = [...document.adoptedStyleSheets, still]; }"));
        m_profile->scripts()->insert(still);
        for (const auto point : {QWebEngineScript::DocumentReady, QWebEngineScript::Deferred}) {
            QWebEngineScript stopped;
            stopped.setName(QStringLiteral("lunavelt-stopped"));
            stopped.setWorldId(QWebEngineScript::ApplicationWorld);
            stopped.setInjectionPoint(point);
            stopped.setRunsOnSubFrames(true);
            stopped.setSourceCode(QStringLiteral("for (const a of document.getAnimations()) a.cancel();"
                                                 "for (const svg of document.querySelectorAll('svg')) "
                                                 "svg.pauseAnimations();"));
            m_profile->scripts()->insert(stopped);
        }

        m_page = new Page(m_profile, this);
        m_view = new View();
        m_view->setPage(m_page);
        m_view->setContextMenuPolicy(Qt::DefaultContextMenu);
        connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (m_loading.isEmpty() || info.url().adjusted(QUrl::RemoveFragment) != m_loading)
                return;
            if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
                finish(true);
            else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                finish(false);
        });
        connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                    // a renderer ended for a page already left fails nothing of the next one
                    const bool forAnother = m_ended != 0 && m_ended != m_show;
                    const bool ended = m_ended == m_show;
                    m_ended = 0;
                    if (!forAnother)
                        fail(ended);
                });
        // a page may ask for a new window in other ways too: none is opened
        connect(m_page, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest&) {});
        // nothing a page asks for is granted, and nothing is asked of the user for it
        connect(m_page, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    m_page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(m_page, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
        connect(m_page, &QWebEnginePage::quotaRequested, this,
                [](QWebEngineQuotaRequest request) { request.reject(); });
        connect(m_page, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        connect(m_page, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(m_page, &QWebEnginePage::authenticationRequired, this,
                [](const QUrl&, QAuthenticator* authenticator) { *authenticator = QAuthenticator(); });
        connect(m_page, &QWebEnginePage::proxyAuthenticationRequired, this,
                [](const QUrl&, QAuthenticator* authenticator, const QString&) { *authenticator = QAuthenticator(); });
        connect(m_page, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
            QWebEngineCertificateError refused = error;
            refused.rejectCertificate();
        });
        connect(m_page, &QWebEnginePage::selectClientCertificate, this,
                [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
        connect(m_page, &QWebEnginePage::printRequested, this, [] {});
        qApp->installEventFilter(this);
        connect(&m_watch, &QTimer::timeout, this, [this] { watch(); });
    }

    ~EngineView() override
    {
        m_watch.stop();
        m_documents->stop = true;
        m_rewrites.clear();
        m_rewrites.waitForDone();
        // the page goes before its profile, the view before its page
        delete m_view.data();
        delete m_page;
        m_page = nullptr;
        delete m_profile;
    }

    QWidget* widget() override { return m_view; }

    // The engine takes every key to its renderer first and gives back what the page left: a
    // busy renderer would keep the window's shortcuts (Ctrl+Q) for good. The application's
    // shortcuts are looked up and run here first; the page keeps its editing keys.
    bool eventFilter(QObject*, QEvent* event) override
    {
        const bool override = event->type() == QEvent::ShortcutOverride;
        if ((!override && event->type() != QEvent::KeyPress) || !m_view || !QApplication::focusWidget() ||
            !m_view->isAncestorOf(QApplication::focusWidget()))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        if (!override) {
            // the press of a shortcut run here goes no further
            const bool ran = !m_ranShortcut.isEmpty() && pressed == m_ranShortcut;
            m_ranShortcut = QKeySequence();
            return ran;
        }
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        static const QKeySequence::StandardKey editing[] = {QKeySequence::Copy,  QKeySequence::Cut,
                                                            QKeySequence::Paste, QKeySequence::SelectAll,
                                                            QKeySequence::Undo,  QKeySequence::Redo};
        for (const QKeySequence::StandardKey k : editing)
            if (key->matches(k))
                return false;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QAction* action : top->findChildren<QAction*>()) {
                if (action->shortcutContext() != Qt::ApplicationShortcut || action->shortcut() != pressed ||
                    !action->isEnabled())
                    continue;
                m_ranShortcut = pressed;
                event->accept();
                QTimer::singleShot(0, action, &QAction::trigger);
                return true;
            }
        return false;
    }

    void show(const String& url, const String& mimeType, const String& body) override
    {
        const QUrl address = toEngine(QUrl(q(url)));
        ++m_show;
        m_held.clear();
        // the engine's own form of the address comes with its navigation
        m_heldUrl.clear();
        m_loading.clear();
        m_starting = true;
        m_frames = 0;
        newDocuments();
        if (QByteArray::fromStdString(mimeType).startsWith("image/")) {
            // a picture alone is shown on a page of its own, as a page would show it
            const QString page =
                QStringLiteral("<!DOCTYPE html><html><body style=\"margin:8px\"><img src=\"%1\"></body>"
                               "</html>")
                    .arg(address.toString(QUrl::FullyEncoded).toHtmlEscaped());
            m_held.push_back({"text/html;charset=utf-8", page.toUtf8()});
        }
        m_held.push_back({QByteArray::fromStdString(mimeType), QByteArray::fromStdString(body)});
        watchFrom(m_limits.loadMs);
        m_page->load(address);
    }

    void clear() override
    {
        ++m_show;
        m_loading.clear();
        m_starting = false;
        m_watch.stop();
        m_ping = 0;
        m_held.clear();
        m_heldUrl.clear();
        newDocuments();
        m_blanking = true;
        m_page->setHtml(QString());
    }

    void plainText(std::function<void(const String&)> done) override
    {
        QPointer<EngineView> self(this);
        m_page->toPlainText([self, done = std::move(done)](const QString& text) {
            if (self)
                done(text.toStdString());
        });
    }

    void inspect(const String& script, std::function<void(const String&)> done) override
    {
        QPointer<EngineView> self(this);
        m_page->runJavaScript(q(script), QWebEngineScript::ApplicationWorld,
                              [self, done = std::move(done)](const QVariant& value) {
                                  if (self)
                                      done(value.toString().toStdString());
                              });
    }

    // A page still loading past its time is shown as far as it came.
    void stopWaiting()
    {
        if (m_loading.isEmpty() && !m_starting)
            return;
        finish(true);
    }

    void copy() override { m_page->triggerAction(QWebEnginePage::Copy); }
    void selectAll() override { m_page->triggerAction(QWebEnginePage::SelectAll); }
    int64_t rendererPid() const override { return m_page ? m_page->renderProcessPid() : 0; }

    // What the handler serves: the page given to show from memory, the rest fetched.
    void serve(QWebEngineUrlRequestJob* job)
    {
        if (job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (!m_heldUrl.isEmpty() && job->requestUrl().adjusted(QUrl::RemoveFragment) == m_heldUrl && !m_held.empty()) {
            const Held held = std::move(m_held.front());
            m_held.pop_front();
            reply(job, held.mimeType, held.body);
            return;
        }
        if (!m_events.fetch) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        QPointer<QWebEngineUrlRequestJob> pending(job);
        QPointer<EngineView> self(this);
        // judged by the document or frame that asks, not by the page the view shows now
        const String origin = webString(job->initiator());
        m_events.fetch(
            webString(job->requestUrl()), origin, [self, pending](bool ok, const String& mimeType, const String& body) {
                if (!self || !pending)
                    return;
                if (!ok)
                    pending->fail(QWebEngineUrlRequestJob::RequestDenied);
                else
                    self->reply(pending, QByteArray::fromStdString(mimeType), QByteArray::fromStdString(body));
            });
    }

    // A main-frame load the page itself asks for goes to the viewer, which keeps the history.
    bool navigation(const QUrl& url, QWebEnginePage::NavigationType type)
    {
        // the loads the view starts itself: the page given to show, and an empty one
        if (type == QWebEnginePage::NavigationTypeTyped) {
            if (m_starting && isOwnScheme(url.scheme())) {
                m_starting = false;
                m_loading = url.adjusted(QUrl::RemoveFragment);
                m_heldUrl = m_loading;
                return true;
            }
            if (m_blanking && url.scheme() == QLatin1String("data")) {
                m_blanking = false;
                return true;
            }
            return false;
        }
        // the viewer sends nothing of the user's: a form goes nowhere; the engine's own back and
        // reload are the viewer's
        if (type != QWebEnginePage::NavigationTypeLinkClicked && type != QWebEnginePage::NavigationTypeRedirect &&
            type != QWebEnginePage::NavigationTypeOther)
            return false;
        // a link within the page moves within it
        if (url.hasFragment() && url.adjusted(QUrl::RemoveFragment) == m_page->url().adjusted(QUrl::RemoveFragment))
            return true;
        const QString scheme = url.scheme();
        const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https") || isOwnScheme(scheme);
        if (web && m_events.navigate) {
            const String address = webString(url);
            const bool byUser = type == QWebEnginePage::NavigationTypeLinkClicked;
            const int show = m_show;
            QTimer::singleShot(0, this, [this, address, byUser, show] {
                // a move of a page already left is not made
                if (m_events.navigate && show == m_show)
                    m_events.navigate(address, byUser);
            });
        }
        return false;
    }

    // A page's frames are few: past them, a frame stays empty.
    bool frameNavigation(QWebEnginePage::NavigationType type)
    {
        if (type == QWebEnginePage::NavigationTypeFormSubmitted)
            return false;
        return ++m_frames <= page::kFramesPerPage;
    }

private:
    struct Held {
        QByteArray mimeType;
        QByteArray body;
    };
    // The documents of one page, read one after the other on the rewrites' thread.
    struct Documents {
        int frames = 0; // frame tags in the documents of the page
        std::atomic<bool> stop{false};
    };

    void reply(QWebEngineUrlRequestJob* job, const QByteArray& mimeType, const QByteArray& body)
    {
        // only what the program decoded and wrote again, or a picture it read, goes to the
        // engine; a large page takes a while to read, off the window's thread
        QPointer<QWebEngineUrlRequestJob> pending(job);
        std::shared_ptr<Documents> documents = m_documents;
        m_rewrites.start([this, pending, documents, mimeType, body] {
            std::optional<page::ForEngine> served =
                page::forEngine(mimeType, body, kPolicy, documents->frames, &documents->stop);
            QMetaObject::invokeMethod(
                this,
                [pending, served] {
                    if (!pending)
                        return;
                    if (!served) {
                        pending->fail(QWebEngineUrlRequestJob::RequestDenied);
                        return;
                    }
                    auto* buffer = new QBuffer(pending);
                    buffer->setData(served->body);
                    pending->reply(served->mimeType, buffer);
                },
                Qt::QueuedConnection);
        });
    }

    // What is still read for the page left is left too; the next page counts its own frames.
    void newDocuments()
    {
        m_documents->stop = true;
        m_documents = std::make_shared<Documents>();
    }

    // The renderer is watched for as long as a page is in the view: closely while it loads;
    // once shown, from what the system says of it, so that an idle renderer is never woken.
    void watchFrom(int loadMs)
    {
        m_loadDeadline = QDeadlineTimer(loadMs);
        m_ping = 0;
        m_pingSent = QDeadlineTimer();
        m_seen = {};
        m_watch.start(kLoadingWatchMs);
    }

    // A shown page is looked at every few seconds, and more often while its renderer is asked.
    int shownWatchMs() const { return std::clamp(m_limits.busyMs, kLoadingWatchMs, kShownWatchMs); }

    // A renderer that answers nothing for too long, or grows past its bound, is ended: the
    // page fails, and the next page gets a fresh renderer.
    void watch()
    {
        const bool loading = !m_loading.isEmpty() || m_starting;
        // what a page still brings after this is not waited for
        if (loading && m_loadDeadline.hasExpired())
            stopWaiting();
        const int64_t pid = rendererPid();
        const Usage usage = usageOf(pid);
        if (pid > 0 && usage.residentBytes > m_limits.rendererBytes) {
            endRenderer();
            return;
        }
        const bool running = looksBusy(pid, usage);
        const int every = loading || m_ping != 0 ? kLoadingWatchMs : shownWatchMs();
        if (m_watch.interval() != every)
            m_watch.setInterval(every);
        if (m_ping != 0) {
            if (m_pingSent.hasExpired())
                endRenderer();
            return;
        }
        // an idle renderer answers: only one that runs on, or does not run at all, is asked
        if (!loading && !running)
            return;
        const int ping = ++m_pingCount;
        m_ping = ping;
        m_pingSent = QDeadlineTimer(loading ? m_limits.loadingBusyMs : m_limits.busyMs);
        if (!loading)
            m_watch.setInterval(kLoadingWatchMs);
        QPointer<EngineView> self(this);
        m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [self, ping](const QVariant&) {
            if (self && self->m_ping == ping)
                self->m_ping = 0;
        });
    }

    // What the system says of a process, read without waking it.
    struct Usage {
        int64_t residentBytes = 0;
        int64_t cpuTicks = -1; // user and system time of all its threads; -1 unknown
        char state = '?'; // of its main thread: R running, S asleep, T stopped...
    };

    static Usage usageOf(int64_t pid)
    {
        Usage usage;
        if (pid <= 0)
            return usage;
        const std::string proc = "/proc/" + std::to_string(pid);
        const std::string statm = readSystemFile((proc + "/statm").c_str());
        const std::size_t space = statm.find(' ');
        if (space != std::string::npos)
            usage.residentBytes = std::strtoll(statm.c_str() + space + 1, nullptr, 10) * ::sysconf(_SC_PAGESIZE);
        // after the name, which may hold anything: state, then utime and stime as the 12th
        // and 13th fields after it
        const std::string stat = readSystemFile((proc + "/stat").c_str());
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size())
            return usage;
        usage.state = stat[close + 2];
        const char* at = stat.c_str() + close + 2;
        int64_t ticks = 0;
        for (int field = 1; field <= 13 && *at; ++field) {
            char* end = nullptr;
            const long long value = std::strtoll(at, &end, 10);
            if (field >= 12)
                ticks += value;
            at = end && end != at ? end : at + 1;
            while (*at == ' ')
                ++at;
        }
        usage.cpuTicks = ticks;
        return usage;
    }

    // Whether the renderer spent a good part of the time since it was last seen on a processor,
    // or is not asleep now (running, stopped, stuck in the kernel).
    bool looksBusy(int64_t pid, const Usage& usage)
    {
        const Seen last = m_seen;
        m_seen = {pid, usage.cpuTicks, std::chrono::steady_clock::now()};
        if (pid <= 0 || usage.cpuTicks < 0)
            return false;
        if (usage.state != 'S' && usage.state != 'I')
            return true;
        if (last.pid != pid || last.cpuTicks < 0)
            return false;
        const int64_t elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_seen.at - last.at).count();
        const int64_t cpuMs = (usage.cpuTicks - last.cpuTicks) * 1000 / std::max<long>(1, ::sysconf(_SC_CLK_TCK));
        return elapsedMs > 0 && cpuMs * 4 >= elapsedMs;
    }

    void endRenderer()
    {
        const int64_t pid = rendererPid();
        m_ping = 0;
        m_watch.stop();
        // the page fails once the engine knows its renderer is gone: a page given before that
        // would go to the dead one
        if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
            fail();
        else
            m_ended = m_show;
    }

    // The page shown, loaded or not, is gone with its renderer: the view is left empty.
    void fail(bool ended = false)
    {
        const bool shown = ended || m_watch.isActive() || !m_loading.isEmpty() || m_starting;
        m_loading.clear();
        m_starting = false;
        m_held.clear();
        m_ping = 0;
        m_watch.stop();
        if (shown)
            post(false);
    }

    void finish(bool ok)
    {
        if (!ok) {
            fail();
            return;
        }
        m_loading.clear();
        m_starting = false;
        m_held.clear();
        m_watch.setInterval(shownWatchMs());
        post(true);
    }

    // Said from the event loop, and only of the page shown now.
    void post(bool ok)
    {
        const int show = m_show;
        QTimer::singleShot(0, this, [this, ok, show] {
            if (m_events.loaded && show == m_show)
                m_events.loaded(ok);
        });
    }

    static constexpr int kLoadingWatchMs = 250;
    static constexpr int kShownWatchMs = 3000;

    Events m_events;
    WebViewLimits m_limits;
    QWebEngineProfile* m_profile = nullptr;
    Page* m_page = nullptr;
    QPointer<QWebEngineView> m_view;
    QKeySequence m_ranShortcut;
    int m_show = 0; // the page given to show, counted: what is said of a page left is dropped
    bool m_starting = false; // the engine has not yet started the load of the page shown
    bool m_blanking = false; // an empty page is on its way
    QUrl m_heldUrl;
    std::deque<Held> m_held;
    QUrl m_loading; // the page shown as the engine writes it, while it loads
    int m_frames = 0;
    std::shared_ptr<Documents> m_documents = std::make_shared<Documents>();
    QThreadPool m_rewrites; // one thread: a page's documents are counted in the order they come
    QDeadlineTimer m_loadDeadline;
    int m_ended = 0; // the page whose renderer was ended, until the engine says it is gone
    QTimer m_watch;
    int m_ping = 0;
    int m_pingCount = 0;
    QDeadlineTimer m_pingSent;
    struct Seen {
        int64_t pid = 0;
        int64_t cpuTicks = -1;
        std::chrono::steady_clock::time_point at;
    };
    Seen m_seen; // the renderer when the watch last looked
};

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) { m_view->serve(job); }

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // a frame's page comes through the program's fetch like a picture
    if (!isMainFrame)
        return m_view->frameNavigation(type);
    return m_view->navigation(url, type);
}

} // namespace
} // namespace fw

extern "C" __attribute__((visibility("default"))) fw::WebView* lunavelt_create_web_view(fw::WebView::Events events,
                                                                                        fw::WebViewLimits limits)
{
    return new fw::EngineView(std::move(events), limits);
}
