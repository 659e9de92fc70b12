#pragma once

#include "framework/PictureDecode.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace fw {

// Shows one picture, fitted to the view: never scaled up, its shape kept, centred, nothing to
// scroll. The picture is decoded and scaled on a worker thread, never on the window's
// (fw::PictureDecode); the decode of a picture that was replaced, cleared or whose view is gone
// is dropped, never started if it had not. The decoded picture is at most the view's size: a
// new size decodes it again from its bytes.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);
    ~PictureView() override;

    // Decodes bytes and shows them in place of the picture shown. done(ok) runs from the event
    // loop once the picture is drawn, or refused: a format not drawn, a header without a size,
    // more than maxPixels, a cost past the decode's bounds, or bytes that do not decode. A later
    // showPicture or clear drops it.
    void showPicture(QByteArray bytes, int64_t maxPixels, std::function<void(bool)> done);
    // Drops the picture shown and any decode under way.
    void clear();

    bool hasPicture() const { return !m_image.isNull(); }
    bool decoding() const { return m_decode != nullptr; }
    // The picture as decoded for the view's size.
    QImage picture() const { return m_image; }
    // Where the picture is drawn in the view.
    QRect pictureRect() const;

    // The size a picture of size is drawn at in a view of size within.
    static QSize fitted(QSize size, QSize within);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void decode(std::function<void(bool)> done);
    void decoded(int generation, const std::function<void(bool)>& done, const DecodedPicture& result);
    QByteArray m_bytes;
    int64_t m_maxPixels = 0;
    QSize m_fullSize; // the picture's own size, once read
    QImage m_image;
    std::unique_ptr<PictureDecode> m_decode; // the decode under way
    int m_generation = 0;
};

} // namespace fw
