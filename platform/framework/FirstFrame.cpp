#include "framework/FirstFrame.h"

#include "framework/Lifetimes.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QSysInfo>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace fw {

namespace {

const char* const kDone = "fwFirstFramePainted";

xcb_connection_t* xConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Once the window was exposed (and so painted), the server no longer draws the first frame
// under it: a later exposure would show that old frame until the program repaints.
class LetGoOfBackground : public QObject {
public:
    LetGoOfBackground(QWindow* window, xcb_window_t id)
        : QObject(window)
        , m_id(id)
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (!m_done && e->type() == QEvent::Expose && window && window->isExposed()) {
            m_done = true;
            const xcb_window_t id = m_id;
            // after the paint the exposure brings
            later(this, [id] {
                if (xcb_connection_t* c = xConnection()) {
                    const uint32_t none = XCB_BACK_PIXMAP_NONE;
                    xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXMAP, &none);
                    xcb_flush(c);
                }
            });
        }
        return false;
    }

private:
    xcb_window_t m_id;
    bool m_done = false;
};

// The QImage whose bytes are the server's own for a window of this depth: 32 bits a pixel in
// this machine's byte order (24-bit colour with an unused byte, or 32-bit with alpha); else
// invalid, and X is left to show the window as it does.
QImage::Format serverFormat(xcb_connection_t* c, uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t ours =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != ours)
        return QImage::Format_Invalid;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth != depth || it.data->bits_per_pixel != 32)
            continue;
        if (depth == 24)
            return QImage::Format_RGB32;
        if (depth == 32)
            return QImage::Format_ARGB32_Premultiplied;
    }
    return QImage::Format_Invalid;
}

} // namespace

void paintBeforeFirstMap(QWidget* frame)
{
    // LUNAVELT_FIRST_FRAME=off leaves it to X, to measure what the drawing costs (bench/)
    static const bool off = qEnvironmentVariable("LUNAVELT_FIRST_FRAME") == QLatin1String("off");
    xcb_connection_t* c = off ? nullptr : xConnection();
    if (!c || !frame || !frame->isWindow() || frame->isVisible() ||
        frame->testAttribute(Qt::WA_TranslucentBackground) || frame->property(kDone).toBool())
        return;
    frame->setProperty(kDone, true);
    const auto id = static_cast<xcb_window_t>(frame->winId());
    QWindow* window = frame->windowHandle();
    if (!id || !window)
        return;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!geometry)
        return;
    const uint8_t depth = geometry->depth;
    std::free(geometry);
    const QImage::Format format = serverFormat(c, depth);
    if (format == QImage::Format_Invalid)
        return;
    // drawn straight into the server's pixel layout: sent as it is, no conversion
    const qreal ratio = frame->devicePixelRatioF();
    QImage image(frame->size() * ratio, format);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    image.fill(frame->palette().color(frame->backgroundRole()));
    frame->render(&image);
    const auto width = static_cast<uint16_t>(image.width());
    const auto height = static_cast<uint16_t>(image.height());
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, id, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // in strips, each within the server's largest request
    const uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
    const auto line = static_cast<uint32_t>(image.bytesPerLine());
    const int rows = static_cast<int>(std::max<uint32_t>(1, maxBytes / line));
    for (int y = 0; y < image.height(); y += rows) {
        const int n = std::min(rows, image.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, static_cast<uint16_t>(n), 0,
                      static_cast<int16_t>(y), 0, depth, static_cast<uint32_t>(n) * line, image.constScanLine(y));
    }
    const uint32_t background = pixmap;
    xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXMAP, &background);
    // the window holds the picture now
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    new LetGoOfBackground(window, id);
}

} // namespace fw
