#include "framework/HTMLViewer.h"

#include "framework/FolderItem.h"
#include "framework/HTTPSocket.h"
#include "framework/System.h"
#include "framework/Window.h"

#include <QFile>
#include <QImage>
#include <QTemporaryFile>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace fw {

namespace {
QTextBrowser* browser(QWidget* w) { return static_cast<QTextBrowser*>(w); }
}

HTMLViewer::HTMLViewer(Window* owner)
    : Control(owner)
{
    auto* b = new QTextBrowser();
    b->setOpenLinks(false);
    b->setOpenExternalLinks(false);
    QObject::connect(b, &QTextBrowser::anchorClicked, [this](const QUrl& link) {
        const QUrl resolved = QUrl(QString::fromStdString(m_url)).resolved(link);
        LoadURL(resolved.toString().toStdString());
    });
    attach(b);
}

HTMLViewer::~HTMLViewer()
{
    if (m_socket)
        m_socket->Disconnect();
    if (!m_tempFile.empty())
        QFile::remove(QString::fromStdString(m_tempFile));
}

void HTMLViewer::LoadURL(const String& url) { fetch(url, true); }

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

void HTMLViewer::fetch(const String& url, bool addToHistory)
{
    if (!isWebAddress(url))
        return;
    if (addToHistory) {
        if (m_historyIndex + 1 < static_cast<int>(m_history.size()))
            m_history.resize(static_cast<std::size_t>(m_historyIndex + 1));
        m_history.push_back(url);
        m_historyIndex = static_cast<int>(m_history.size()) - 1;
    }
    m_url = url;
    if (DocumentBegin)
        DocumentBegin(url);
    if (m_tempFile.empty()) {
        QTemporaryFile tmp;
        tmp.setAutoRemove(false);
        if (!tmp.open())
            return;
        m_tempFile = tmp.fileName().toStdString();
    }
    if (m_socket)
        m_socket->Disconnect();
    m_socket = std::make_unique<HTTPSocket>();
    m_socket->ReceiveProgress = [this, url](int32_t, int32_t, const String&) {
        if (!DocumentProgressChanged)
            return;
        const int64_t total = m_socket->TotalBytes64();
        const int64_t got = m_socket->BytesReceived64();
        DocumentProgressChanged(url, total > 0 ? static_cast<int32_t>(std::min<int64_t>(100, got * 100 / total)) : -1);
    };
    m_socket->DownloadComplete = [this, url](const String&, int32_t, const InternetHeaders&, const FolderItem& file) {
        QFile f(QString::fromStdString(file.NativePath()));
        QByteArray data;
        if (f.open(QIODevice::ReadOnly))
            data = f.readAll();
        QImage img;
        if (img.loadFromData(data)) {
            // an address of a picture shows the picture alone
            browser(widget())->document()->addResource(QTextDocument::ImageResource, QUrl(QString::fromStdString(url)), img);
            browser(widget())->setHtml(QStringLiteral("<img src=\"%1\">").arg(QString::fromStdString(url).toHtmlEscaped()));
        } else {
            browser(widget())->document()->setBaseUrl(QUrl(QString::fromStdString(url)));
            browser(widget())->setHtml(QString::fromUtf8(data));
        }
        if (DocumentComplete)
            DocumentComplete(url);
    };
    m_socket->Error = [this, url](int32_t) {
        browser(widget())->setHtml(QString());
        if (DocumentComplete)
            DocumentComplete(url);
    };
    m_socket->Get(url, FolderItem(m_tempFile));
}

void HTMLViewer::LoadPage(const String& html, const String& baseURL)
{
    // a fetch still running must not replace this page when it ends
    if (m_socket)
        m_socket->Disconnect();
    m_url = baseURL;
    browser(widget())->document()->setBaseUrl(QUrl(QString::fromStdString(baseURL)));
    browser(widget())->setHtml(QString::fromStdString(html));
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
