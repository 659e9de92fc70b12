#include "framework/HTMLViewer.h"

#include "framework/FolderItem.h"
#include "framework/HTTPSocket.h"
#include "framework/Lifetimes.h"
#include "framework/PageLayout.h"
#include "framework/System.h"
#include "framework/Window.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QResizeEvent>
#include <QStyle>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <map>
#include <utility>

namespace fw {

// Resources come from the pictures the viewer fetched, never from QTextBrowser's own
// loader, which reads any local file a page names.
class HTMLViewer::Browser : public QTextBrowser {
public:
    std::function<void(const QUrl&)> pictureWanted;
    // Told the width pages will be laid out at, before the view grows narrower.
    std::function<void(qreal)> narrowing;
    std::map<QString, QImage> pictures;

    // The width a page is laid out at: the viewport's, less a scroll bar that may yet show.
    qreal pageWidth() const { return pageWidthFor(size()); }

    // A document for a page, with the view's defaults, that Qt lays out only once it is given a
    // width. Its pictures come from loadResource, as the view's own.
    QTextDocument* newPage()
    {
        const QTextDocument* shown = document();
        auto* page = new QTextDocument(this);
        page->setUndoRedoEnabled(false);
        page->setPageSize(QSizeF(0, 0));
        page->setDefaultFont(shown->defaultFont());
        page->setDefaultTextOption(shown->defaultTextOption());
        page->setDocumentMargin(shown->documentMargin());
        page->setIndentWidth(shown->indentWidth());
        page->setDefaultStyleSheet(shown->defaultStyleSheet());
        page->setBaseUrl(shown->baseUrl());
        page->documentLayout()->setPaintDevice(viewport());
        return page;
    }

    // Shows the page in place of the one shown, which goes.
    void showPage(QTextDocument* page)
    {
        QTextDocument* shown = document();
        // the first one belongs to the view's text control, which ends it itself
        const bool ours = shown != page && shown->parent() == this;
        setDocument(page);
        if (ours)
            delete shown;
    }

    // Puts a piece of the page after what is shown of it.
    void appendPiece(const QTextDocument& piece, HtmlPiece::Join join)
    {
        const bool ownBlock = join == HtmlPiece::Join::NewBlock || join == HtmlPiece::Join::LineBreak;
        // for a block of its own, the piece starts with an empty block that joins the last one
        const QTextBlockFormat first = ownBlock ? piece.begin().next().blockFormat() : piece.begin().blockFormat();
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        const int junction = end.position();
        end.beginEditBlock();
        end.insertFragment(QTextDocumentFragment(&piece));
        QTextCursor before(document());
        before.setPosition(junction);
        QTextBlockFormat format = before.blockFormat();
        if (join == HtmlPiece::Join::SameBlock) {
            format.setBottomMargin(first.bottomMargin()); // the block ends in this piece
            before.setBlockFormat(format);
        } else if (join == HtmlPiece::Join::LineBreak && junction + 1 < document()->characterCount()) {
            format.setBottomMargin(0);
            before.setBlockFormat(format);
            QTextCursor after(document());
            after.setPosition(junction + 1);
            QTextBlockFormat next = after.blockFormat();
            next.setTopMargin(0);
            next.setTextIndent(0);
            // a line of the list item before it, not an item of its own
            if (QTextList* list = after.currentList()) {
                next.setIndent(list->format().indent());
                list->remove(after.block());
            }
            after.setBlockFormat(next);
        }
        end.endEditBlock();
    }

    // Never an empty answer: for a null variant the document, and for a null picture the
    // image handler, would open the raw address as a local path themselves (a FIFO there
    // blocks for good). A picture not fetched is a transparent placeholder.
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type == QTextDocument::StyleSheetResource)
            return QString();
        if (type != QTextDocument::ImageResource)
            return QByteArray();
        const QUrl url = document()->baseUrl().resolved(name);
        const auto known = pictures.find(url.toString());
        if (known != pictures.end())
            return known->second;
        if (isWebAddress(url.toString().toStdString()) && pictureWanted)
            pictureWanted(url);
        return placeholder();
    }

    static QImage placeholder()
    {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        return img;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        if (narrowing && event->size().width() < event->oldSize().width())
            narrowing(pageWidthFor(event->size()));
        QTextBrowser::resizeEvent(event);
    }

private:
    qreal pageWidthFor(QSize size) const
    {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        return std::max(1, size.width() - 2 * frameWidth() - bar);
    }
};

struct HTMLViewer::Showing {
    std::vector<HtmlPiece> pieces;
    std::size_t next;
    LayoutRoom room; // what the pieces still to show may lay out
    std::function<void()> done;
};

struct HTMLViewer::PictureFetch {
    HTTPSocket socket;
    QString url;
    String tempFile;
    ~PictureFetch()
    {
        socket.Disconnect();
        if (!tempFile.empty())
            QFile::remove(QString::fromStdString(tempFile));
    }
};

namespace {
// How much of a page is read and laid out in one turn of the event loop, in characters of
// plain text (HtmlPiece): about 40 ms here.
constexpr int kPieceCost = 40000;

QTextBrowser* browser(QWidget* w) { return static_cast<QTextBrowser*>(w); }

// In the user's own cache folder, under the program's temporary name: what a killed run left
// there is removed by the next start, and never by another user's.
String newTemporaryFile()
{
    const String folder = SpecialFolder::Caches().NativePath();
    if (folder.empty())
        return String();
    QTemporaryFile tmp(QString::fromStdString(folder) + "/.page.lunavelt-XXXXXXXX.tmp");
    tmp.setAutoRemove(false);
    return tmp.open() ? tmp.fileName().toStdString() : String();
}

// The part of the page laid out again when a picture comes: from its first use to its last
// (Qt lays out again all it is told is dirty, at once), or all of it when no text uses it (a
// background).
std::pair<int, int> usesOf(const QTextDocument& doc, const QString& url)
{
    int first = -1;
    int end = -1;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() &&
                doc.baseUrl().resolved(QUrl(format.toImageFormat().name())).toString() == url) {
                if (first < 0)
                    first = it.fragment().position();
                end = it.fragment().position() + it.fragment().length();
            }
        }
    if (first < 0)
        return {0, doc.characterCount()};
    return {first, end - first};
}

QByteArray readAndRemove(const String& path)
{
    QFile f(QString::fromStdString(path));
    QByteArray data;
    if (f.open(QIODevice::ReadOnly))
        data = f.read(std::max(HTMLViewer::kPageCap, HTMLViewer::kPictureCap));
    f.close();
    f.remove();
    return data;
}
} // namespace

HTMLViewer::Browser* HTMLViewer::browserWidget() const { return static_cast<Browser*>(widget()); }

HTMLViewer::HTMLViewer(Window* owner)
    : Control(owner)
{
    auto* b = new Browser();
    b->pictureWanted = [this](const QUrl& url) { fetchPicture(url.toString().toStdString()); };
    b->narrowing = [this](qreal width) { narrow(width); };
    b->setOpenLinks(false);
    b->setOpenExternalLinks(false);
    QObject::connect(b, &QTextBrowser::anchorClicked, context(), [this](const QUrl& link) {
        const QUrl resolved = QUrl(QString::fromStdString(m_url)).resolved(link);
        fetch({resolved.toString().toStdString(), m_pagePublic}, true);
    });
    attach(b);
}

HTMLViewer::~HTMLViewer()
{
    if (m_socket)
        m_socket->Disconnect();
    m_pictures.clear();
    if (!m_tempFile.empty())
        QFile::remove(QString::fromStdString(m_tempFile));
}

void HTMLViewer::LoadURL(const String& url) { fetch({url, false}, true); }

void HTMLViewer::LoadURL(const String& url, bool namedByPublic) { fetch({url, namedByPublic}, true); }

void HTMLViewer::setFramesPictures()
{
    m_bounds = HtmlBounds::picture();
    m_pageCap = kPicturePageCap;
}

// A page is read and laid out a piece at a time, one piece a turn of the event loop, so
// that the window answers meanwhile. Each piece is measured on a document of its own, laid
// out so that Qt's layout ends whatever the page, and cut where the page passes the bounds;
// the view then lays out only what fits.
void HTMLViewer::show(const QString& html, std::function<void()> done)
{
    m_fitWidth = browserWidget()->pageWidth();
    m_showing = std::make_unique<Showing>(Showing{
        boundHtmlPieces(html, m_bounds, kPieceCost), 0, {m_bounds.maxHeightPx, m_bounds.maxLines}, std::move(done)});
    showPiece(++m_showingId);
}

void HTMLViewer::showPiece(int id)
{
    if (id != m_showingId || !m_showing || !widget())
        return;
    Showing& showing = *m_showing;
    const HtmlPiece& piece = showing.pieces[showing.next++];
    Browser* b = browserWidget();
    std::unique_ptr<QTextDocument> page(b->newPage());
    page->setHtml(piece.html);
    if (piece.join == HtmlPiece::Join::NewBlock || piece.join == HtmlPiece::Join::LineBreak)
        QTextCursor(page.get()).insertBlock();
    const LayoutFit fit = fitLayout(*page, m_fitWidth, showing.room);
    showing.room.height -= fit.height;
    showing.room.lines -= fit.lines;
    if (piece.join == HtmlPiece::Join::First)
        b->showPage(page.release());
    else
        b->appendPiece(*page, piece.join);
    if (fit.cutAt >= 0 || showing.next == showing.pieces.size() || showing.room.lines <= 0) {
        endShowing();
        return;
    }
    later(context(), [this, id] { showPiece(id); });
}

void HTMLViewer::endShowing()
{
    if (!m_showing)
        return;
    std::function<void()> done = std::move(m_showing->done);
    m_showing.reset();
    if (done)
        done();
}

void HTMLViewer::stopShowing()
{
    m_showing.reset();
    ++m_showingId;
}

// A page fitted to the view's width may not fit a narrower one: it is fitted again, to a
// width below the new one, so that narrowing it further step by step does not refit it each
// time.
void HTMLViewer::narrow(qreal width)
{
    if (width >= m_fitWidth)
        return;
    Browser* b = browserWidget();
    QTextDocument* shown = b->document();
    const std::unique_ptr<QTextDocument> copy(b->newPage());
    copy->rootFrame()->setFrameFormat(shown->rootFrame()->frameFormat());
    QTextCursor(copy.get()).insertFragment(QTextDocumentFragment(shown));
    m_fitWidth = width * 3 / 4;
    const LayoutFit fit = fitLayout(*copy, m_fitWidth, {m_bounds.maxHeightPx, m_bounds.maxLines});
    applyFit(*shown, fit);
    if (m_showing) {
        if (fit.cutAt >= 0)
            endShowing();
        else
            m_showing->room = {m_bounds.maxHeightPx - fit.height, m_bounds.maxLines - fit.lines};
    }
}

void HTMLViewer::GoBack()
{
    if (!CanGoBack())
        return;
    --m_historyIndex;
    fetch(m_history[static_cast<std::size_t>(m_historyIndex)], false);
}

void HTMLViewer::GoForward()
{
    if (!CanGoForward())
        return;
    ++m_historyIndex;
    fetch(m_history[static_cast<std::size_t>(m_historyIndex)], false);
}

void HTMLViewer::fetch(const Visit& visit, bool addToHistory)
{
    const String& url = visit.url;
    if (!isWebAddress(url))
        return;
    if (addToHistory) {
        if (m_historyIndex + 1 < static_cast<int>(m_history.size()))
            m_history.resize(static_cast<std::size_t>(m_historyIndex + 1));
        m_history.push_back(visit);
        m_historyIndex = static_cast<int>(m_history.size()) - 1;
    }
    m_url = url;
    if (DocumentBegin)
        DocumentBegin(url);
    if (m_socket)
        m_socket->Disconnect();
    // what is left of the page shown is no longer wanted either
    stopShowing();
    // the previous page's pictures are no longer wanted
    m_pictures.clear();
    m_picturesAsked = 0;
    browserWidget()->pictures.clear();
    if (!m_tempFile.empty())
        QFile::remove(QString::fromStdString(m_tempFile));
    // a fresh file per page, removed as soon as it is read
    m_tempFile = newTemporaryFile();
    if (m_tempFile.empty())
        return;
    m_socket = std::make_unique<HTTPSocket>();
    m_socket->SetMaxBytes(m_pageCap);
    m_socket->SetNamedByPublicOrigin(visit.namedByPublic);
    m_pagePublic = visit.namedByPublic;
    m_socket->ReceiveProgress = [this, url](int32_t, int32_t, const String&) {
        if (!DocumentProgressChanged)
            return;
        const int64_t total = m_socket->TotalBytes64();
        const int64_t got = m_socket->BytesReceived64();
        DocumentProgressChanged(url, total > 0 ? static_cast<int32_t>(std::min<int64_t>(100, got * 100 / total)) : -1);
    };
    m_socket->DownloadComplete = [this, url](const String&, int32_t, const InternetHeaders&, const FolderItem& file) {
        const QByteArray data = readAndRemove(file.NativePath());
        m_tempFile.clear();
        m_pagePublic = m_socket->ReachedPublicNetwork();
        QImage img;
        if (img.loadFromData(data)) {
            // an address of a picture shows the picture alone
            const QString address = QString::fromStdString(url);
            browserWidget()->pictures[address] = img;
            browser(widget())->document()->setBaseUrl(QUrl(address));
            browser(widget())->setHtml(QStringLiteral("<img src=\"%1\">").arg(address.toHtmlEscaped()));
            if (DocumentComplete)
                DocumentComplete(url);
            return;
        }
        browser(widget())->document()->setBaseUrl(QUrl(QString::fromStdString(url)));
        show(QString::fromUtf8(data), [this, url] {
            if (DocumentComplete)
                DocumentComplete(url);
        });
    };
    m_socket->Error = [this, url](int32_t) {
        if (!m_tempFile.empty())
            QFile::remove(QString::fromStdString(m_tempFile));
        m_tempFile.clear();
        browser(widget())->setHtml(QString());
        if (DocumentComplete)
            DocumentComplete(url);
    };
    m_socket->Get(url, FolderItem(m_tempFile));
}

void HTMLViewer::fetchPicture(const String& url)
{
    const QString address = QString::fromStdString(url);
    for (const auto& p : m_pictures)
        if (p->url == address)
            return;
    if (m_picturesAsked >= kPicturesPerPage)
        return;
    ++m_picturesAsked;
    auto p = std::make_unique<PictureFetch>();
    p->url = address;
    p->tempFile = newTemporaryFile();
    if (p->tempFile.empty())
        return;
    PictureFetch* fetch = p.get();
    fetch->socket.SetMaxBytes(kPictureCap);
    fetch->socket.SetNamedByPublicOrigin(m_pagePublic);
    // the picture is shown when it came whole, and the page is laid out again around it
    fetch->socket.DownloadComplete = [this, fetch](const String&, int32_t status, const InternetHeaders&,
                                                   const FolderItem& file) {
        const QByteArray data = readAndRemove(file.NativePath());
        fetch->tempFile.clear();
        QImage img;
        if (status >= 200 && status < 300 && fetch->socket.LastQueryComplete() && img.loadFromData(data)) {
            Browser* b = browserWidget();
            b->pictures[fetch->url] = img;
            // the empty answer given while it was on its way is cached: this one takes its place
            b->document()->addResource(QTextDocument::ImageResource, QUrl(fetch->url), img);
            const auto [from, length] = usesOf(*b->document(), fetch->url);
            b->document()->markContentsDirty(from, length);
        }
    };
    fetch->socket.Error = [fetch](int32_t) {
        if (!fetch->tempFile.empty())
            QFile::remove(QString::fromStdString(fetch->tempFile));
        fetch->tempFile.clear();
    };
    const String temp = fetch->tempFile;
    m_pictures.push_back(std::move(p));
    fetch->socket.Get(url, FolderItem(temp));
}

void HTMLViewer::LoadPage(const String& html, const String& baseURL)
{
    // a fetch still running must not replace this page when it ends
    if (m_socket)
        m_socket->Disconnect();
    stopShowing();
    if (!m_tempFile.empty())
        QFile::remove(QString::fromStdString(m_tempFile));
    m_tempFile.clear();
    m_pictures.clear();
    m_picturesAsked = 0;
    browserWidget()->pictures.clear();
    m_url = baseURL;
    m_pagePublic = false;
    browser(widget())->document()->setBaseUrl(QUrl(QString::fromStdString(baseURL)));
    show(QString::fromStdString(html), nullptr);
}

String HTMLViewer::PageText() const { return browser(widget())->toPlainText().toStdString(); }

bool HTMLViewer::editCommand(const String& itemName)
{
    QTextBrowser* b = browser(widget());
    if (textEquals(itemName, "EditCopy"))
        b->copy();
    else if (textEquals(itemName, "EditSelectAll"))
        b->selectAll();
    else if (textEquals(itemName, "EditCut") || textEquals(itemName, "EditPaste") || textEquals(itemName, "EditClear"))
        ; // a page cannot be edited; the command is taken and does nothing
    else
        return false;
    return true;
}

} // namespace fw
