// Draws the 84 bundle pictures of Lunavelt (icons, masks, backdrops).
// Usage: picturegen OUTDIR STAGEDIR
//   PNG files and grey JPEG masks are written to OUTDIR by Qt. Colour JPEGs,
//   GIFs (and TIFFs if Qt cannot write them) are written as "<file name>.png"
//   into STAGEDIR; scripts/make-pictures.sh converts those with ImageMagick.
// Mask convention: black = opaque, white = transparent; a mask has the size of
// its picture. Output is deterministic: no randomness, no dates.

#include <QConicalGradient>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Output directory for the files Qt writes itself. It is set once from the first command-line
// argument before any save call, and save joins it to the file name with "/".
QString gOut;
QString gStage;
// Incremented once per save or stage call, whether or not the write succeeded, so it counts
// attempted pictures. main compares it with 84, which catches a picture added or dropped without
// the total being changed.
int gCount = 0;
// Cleared by any failed write and never set back. One failure makes main exit with 1, but the
// remaining pictures are still written.
bool gOk = true;

QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // Every pixel starts at alpha 0. Anything not drawn therefore ends up white in the padded
    // visible picture and white, meaning transparent, in the mask.
    img.fill(Qt::transparent);
    return img;
}

// Antialiasing gives shapes partial-alpha edges, which maskOf turns into grey mask levels. Without
// it, the masks would hold only black and white.
void prep(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Builds the single text font used everywhere. It is sized in pixels rather than points, so glyph
// height does not depend on the screen's resolution.
QFont font(int px, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    f.setBold(bold);
    // No hinting keeps glyph shapes independent of the machine's font settings.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Converts an alpha fraction to 0..255 by rounding. For example, 0.55 * 255 = 140.25 gives 140,
// and 0.35 gives 89.
QColor rgba(int r, int g, int b, double a = 1.0) { return QColor(r, g, b, qRound(a * 255)); }

// Vertical gradient. Both ends sit at x = 0, so colour changes only with y, from the stop at
// position 0 (at y0) to the stop at position 1 (at y1). Rows outside that span take the end
// colours.
QLinearGradient vgrad(double y0, double y1, std::initializer_list<std::pair<double, QColor>> stops)
{
    QLinearGradient g(0, y0, 0, y1);
    for (const auto& s : stops)
        g.setColorAt(s.first, s.second);
    return g;
}

// Fills and outlines a path with one draw call, and leaves the brush and pen set for whatever is
// drawn next. A width of 0 or less draws no outline, which the mask and screen code use to get the
// bare shape.
void fillOutlined(QPainter& p, const QPainterPath& path, const QBrush& fill, const QColor& outline, double width = 1.0)
{
    p.setBrush(fill);
    if (width > 0)
        p.setPen(QPen(outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        p.setPen(Qt::NoPen);
    p.drawPath(path);
}

// Soft white sheen over the top of a shape.
void gloss(QPainter& p, const QPainterPath& shape, const QRectF& area, double strength = 0.55)
{
    // save and restore bracket the clip, pen and brush, so the caller's painter state is unchanged
    // afterwards. Intersecting with the existing clip keeps the sheen inside any outer clip as
    // well.
    p.save();
    p.setClipPath(shape, Qt::IntersectClip);
    // The gradient runs from the top of area (white at the given alpha) to fully clear at its
    // bottom. The ellipse inscribed in area limits the sheen sideways, so it fades out downward
    // and rounds off at the sides.
    QLinearGradient g(0, area.top(), 0, area.bottom());
    g.setColorAt(0, rgba(255, 255, 255, strength));
    g.setColorAt(1, rgba(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(area);
    p.restore();
}

QPainterPath circle(QPointF c, double r)
{
    // A closed circle of radius r. Shapes are built from these with united and subtracted, for
    // example the ring with a hole in iconBurn.
    QPainterPath path;
    path.addEllipse(c, r, r);
    return path;
}

// Two arrows chasing each other round c on a circle of radius R: arcs of the given sweep from
// start and from start + 180 degrees, each ending in a head headOut wide either side of the
// circle and headAlong long.
QPainterPath circularArrows(QPointF c, double R, double strokeWidth, double start, double sweep, double headOut,
                            double headAlong)
{
    // Bounding square of the circle, which arcMoveTo and arcTo take instead of a centre and
    // radius.
    const QRectF box(c.x() - R, c.y() - R, 2 * R, 2 * R);
    // The stroker turns each thin arc into a filled band strokeWidth wide, so the final shape can
    // be filled and outlined like any other path. Flat caps end the band exactly at the arc's
    // ends, where the heads join on.
    QPainterPathStroker st;
    st.setWidth(strokeWidth);
    st.setCapStyle(Qt::FlatCap);
    QPainterPath shape;
    // The second arrow starts half a turn later. With start 25 and sweep 118 (as in iconUpdate),
    // the arcs cover 25 to 143 and 205 to 323 degrees, leaving two 62-degree gaps. Angles count
    // counter-clockwise from three o'clock, as Qt arcs do.
    for (double from : {start, start + 180}) {
        QPainterPath arc;
        arc.arcMoveTo(box, from);
        arc.arcTo(box, from, sweep);
        shape = shape.united(st.createStroke(arc));
        const double a = qDegreesToRadians(from + sweep);
        // Unit vector from the centre to the arc's end. y is negated because arc angles turn
        // counter-clockwise on screen while image y grows downward, so 90 degrees points straight
        // up.
        const QPointF radial(std::cos(a), -std::sin(a));
        // Derivative of radial with respect to the angle, which is the direction the arc was
        // travelling at its end. Placing the tip headAlong along it makes the arrow point onward.
        const QPointF along(-std::sin(a), -std::cos(a));
        const QPointF base = c + R * radial;
        QPainterPath head;
        // Triangle with two base corners headOut either side of the circle on the radial line and
        // the tip ahead along the tangent. United with the band, it forms one arrow outline.
        head.moveTo(base + headOut * radial);
        head.lineTo(base + headAlong * along);
        head.lineTo(base - headOut * radial);
        head.closeSubpath();
        // united merges the overlapping pieces, so the later fill and outline show no inner seams.
        shape = shape.united(head);
    }
    return shape;
}

QPainterPath roundRect(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath starPath(QPointF c, double outer, double inner, int points = 5)
{
    // Alternates outer and inner radii over 2 * points vertices, spaced 180/points degrees apart
    // and starting straight up at -90 degrees. With 5 points the step is 36 degrees, and the outer
    // tips fall at -90, -18, 54, 126 and 198 degrees.
    QPainterPath path;
    for (int k = 0; k < 2 * points; ++k) {
        const double r = (k % 2) ? inner : outer;
        const double a = -M_PI / 2 + k * M_PI / points;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (k == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// Four-pointed star whose inner radius is 0.28 of the outer, which gives thin points; r = 8 puts
// the inner corners at 2.24.
QPainterPath sparkle(QPointF c, double r) { return starPath(c, r, r * 0.28, 4); }

QLinearGradient goldFill(double top, double bottom)
{
    // Shared gold ramp for the favourite and rating stars. The stop at 0.45 puts the mid yellow
    // just above the middle of the span.
    return vgrad(top, bottom, {{0, QColor("#fff0a0")}, {0.45, QColor("#ffc928")}, {1, QColor("#e89400")}});
}

// Green disc with a white plus, used on the "add" toolbar icons.
void plusBadge(QPainter& p, QPointF c, double r)
{
    // The gradient centre sits 0.3 r left of and 0.4 r above the disc centre, so the light falls
    // from the top left. Its radius of 1.6 r reaches past the far edge.
    QRadialGradient g(c.x() - r * 0.3, c.y() - r * 0.4, r * 1.6);
    g.setColorAt(0, QColor("#a5ec7c"));
    g.setColorAt(0.55, QColor("#43b43a"));
    g.setColorAt(1, QColor("#237a22"));
    fillOutlined(p, circle(c, r), g, QColor("#1b5f1b"), 1.0);
    // With badge radius 6.6, as on the toolbar icons, each bar is 2 × 4.09 long and 2 × 1.32
    // thick.
    const double arm = r * 0.62, half = r * 0.2;
    QPainterPath plus;
    plus.setFillRule(Qt::WindingFill); // union, not a hole where the bars cross
    plus.addRect(QRectF(c.x() - arm, c.y() - half, 2 * arm, 2 * half));
    plus.addRect(QRectF(c.x() - half, c.y() - arm, 2 * half, 2 * arm));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(plus.simplified());
}

// Only maskOf produces Format_Grayscale8 images, so this is how save tells masks from visible
// pictures.
bool isGrey(const QImage& img) { return img.format() == QImage::Format_Grayscale8; }

void stage(const QImage& img, const QString& fileName)
{
    // Writes the picture losslessly as PNG under the staging directory, leaving the final format
    // to the conversion step. The ".png" is appended after the full name, including its own
    // extension.
    if (!img.save(gStage + QLatin1Char('/') + fileName + QStringLiteral(".png"), "PNG")) {
        std::fprintf(stderr, "picturegen: cannot stage %s\n", qPrintable(fileName));
        gOk = false;
    }
    // Counted even when the write failed, as in save.
    ++gCount;
}

void save(const QImage& src, const QString& fileName)
{
    // The extension is the text after the last dot, lowercased. "fond cadre.001.tiff" yields
    // "tiff", while a name with no dot yields the whole name, which lands in the staging branch.
    const QString ext = fileName.section(QLatin1Char('.'), -1).toLower();
    // Every non-mask picture loses its alpha here, since RGB32 keeps colour only. For that reason
    // masked art goes through visibleOf first, and the backdrops are painted on opaque white.
    const QImage img = isGrey(src) ? src : src.convertToFormat(QImage::Format_RGB32);
    const QString path = gOut + QLatin1Char('/') + fileName;
    bool ok = true;
    // PNG files and grey JPEGs go straight to OUTDIR. TIFF is tried there first. Everything else,
    // meaning colour JPEG and GIF, is staged.
    if (ext == QLatin1String("png")) {
        QImageWriter w(path, "png");
        w.setQuality(0); // Qt maps PNG quality 0 to the strongest zlib level
        ok = w.write(img);
    } else if (ext == QLatin1String("jpg") && isGrey(img)) {
        QImageWriter w(path, "jpeg");
        w.setQuality(90);
        w.setOptimizedWrite(true);
        ok = w.write(img);
    } else if (ext == QLatin1String("tiff")) {
        QImageWriter w(path, "tiff");
        w.setCompression(1); // LZW
        if (!w.write(img)) {
            QFile::remove(path);
            stage(img, fileName);
            return;
        }
    } else {
        // Colour JPEG (Qt subsamples chroma, which smears tiny icons) and GIF.
        stage(img, fileName);
        return;
    }
    // ok can only be false after the PNG or grey JPEG branch; a successful TIFF write leaves it
    // true.
    if (!ok) {
        std::fprintf(stderr, "picturegen: cannot write %s\n", qPrintable(fileName));
        gOk = false;
    }
    ++gCount;
}

// Opaque picture for a masked pair: colours are pushed a few pixels into the
// transparent area so JPEG blur at the mask edge does not bring in white.
QImage visibleOf(const QImage& art)
{
    // Non-premultiplied ARGB gives a semi-transparent edge pixel its full colour rather than a
    // darkened one, so edges keep their hue once alpha is dropped.
    const QImage a = art.convertToFormat(QImage::Format_ARGB32);
    const int w = a.width(), h = a.height();
    // col holds each pixel's current colour and set marks which pixels already have one; both are
    // indexed y * w + x.
    std::vector<QRgb> col(size_t(w) * h);
    std::vector<char> set(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb px = a.pixel(x, y);
            col[size_t(y) * w + x] = px;
            // Any non-zero alpha counts as drawn, so even faint antialiased fringes keep their own
            // colour.
            set[size_t(y) * w + x] = qAlpha(px) > 0;
        }
    // Four passes of growth. Each pass colours every unset pixel that touches a set one among its
    // eight neighbours with the rounded-down average of those neighbours. Because writes go into
    // the copies next and nextCol, a pixel coloured in this pass is not used until the next one.
    // Colour therefore spreads exactly one pixel per pass, four pixels in all.
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<char> next = set;
        std::vector<QRgb> nextCol = col;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (set[size_t(y) * w + x])
                    continue;
                int r = 0, g = 0, b = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        // Off-image neighbours and still-unset ones are skipped, so a corner pixel
                        // averages at most 3 neighbours.
                        if (xx < 0 || yy < 0 || xx >= w || yy >= h || !set[size_t(yy) * w + xx])
                            continue;
                        const QRgb c = col[size_t(yy) * w + xx];
                        r += qRed(c);
                        g += qGreen(c);
                        b += qBlue(c);
                        ++n;
                    }
                if (n) {
                    // For example, neighbours (200, 40, 0) and (100, 60, 0) give (150, 50, 0).
                    // Integer division truncates, so (1, 0, 0) and (0, 0, 0) give (0, 0, 0).
                    nextCol[size_t(y) * w + x] = qRgb(r / n, g / n, b / n);
                    next[size_t(y) * w + x] = 1;
                }
            }
        // The swaps make this pass's result the input of the next pass.
        set.swap(next);
        col.swap(nextCol);
    }
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const QRgb c = col[i];
            // Pixels more than four steps from any drawn pixel stay white, the same shade the mask
            // uses for transparent there.
            out.setPixel(x, y, set[i] ? qRgb(qRed(c), qGreen(c), qBlue(c)) : qRgb(255, 255, 255));
        }
    return out;
}

// The mask value is 255 minus alpha. Fully opaque pixels become 0 (black), untouched ones 255
// (white), and an antialiased edge at alpha 64 becomes 191.
QImage maskOf(const QImage& art)
{
    const QImage a = art.convertToFormat(QImage::Format_ARGB32);
    QImage m(a.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < a.height(); ++y) {
        // Writes bytes directly into each grey row. Format_Grayscale8 has one byte per pixel, so x
        // indexes the byte.
        uchar* line = m.scanLine(y);
        for (int x = 0; x < a.width(); ++x)
            line[x] = uchar(255 - qAlpha(a.pixel(x, y)));
    }
    return m;
}

// The first name receives the padded opaque picture and the second the mask. Both come from the
// same art, so they match pixel for pixel.
void pair(const QImage& art, const QString& visible, const QString& mask)
{
    save(visibleOf(art), visible);
    save(maskOf(art), mask);
}

// Runs a drawing callback on a fresh transparent w × h canvas with the shared render hints. end is
// called before returning, so every paint operation is in the image when it is copied out.
QImage draw(int w, int h, const std::function<void(QPainter&)>& fn)
{
    QImage img = blank(w, h);
    QPainter p(&img);
    prep(p);
    fn(p);
    p.end();
    return img;
}

QImage iconAddFav()
{
    return draw(32, 32, [](QPainter& p) {
        // Drawn in the order star, sheen, badge, so the badge covers the star's lower right where
        // they overlap.
        const QPainterPath s = starPath(QPointF(14.5, 15.5), 13.5, 5.9);
        fillOutlined(p, s, goldFill(2, 27), QColor("#a8740a"), 1.3);
        gloss(p, s, QRectF(3, 0, 23, 15), 0.6);
        plusBadge(p, QPointF(24.5, 24.5), 6.6);
    });
}

QImage iconAddFreeware()
{
    return draw(32, 32, [](QPainter& p) {
        // Seven corners of a box seen from above. T, R, B and L outline the lid, and BL, BB and BR
        // are the bottom corners 13 pixels below L, B and R.
        const QPointF T(15, 3), R(28.5, 9.5), B(15, 16), L(1.5, 9.5), BL(1.5, 22.5), BB(15, 29), BR(28.5, 22.5);
        QPainterPath left;
        left.moveTo(L);
        left.lineTo(B);
        left.lineTo(BB);
        left.lineTo(BL);
        left.closeSubpath();
        QPainterPath right;
        right.moveTo(B);
        right.lineTo(R);
        right.lineTo(BR);
        right.lineTo(BB);
        right.closeSubpath();
        QPainterPath top;
        top.moveTo(T);
        top.lineTo(R);
        top.lineTo(B);
        top.lineTo(L);
        top.closeSubpath();
        const QColor edge("#6f4818");
        // The sides are filled before the lid, so the lid's outline lies on top along the shared
        // edges B to L and B to R.
        fillOutlined(p, left, vgrad(9, 29, {{0, QColor("#e2b068")}, {1, QColor("#c78c44")}}), edge, 1.0);
        fillOutlined(p, right, vgrad(9, 29, {{0, QColor("#c28440")}, {1, QColor("#a06628")}}), edge, 1.0);
        fillOutlined(p, top, vgrad(3, 16, {{0, QColor("#fbe2ae")}, {1, QColor("#eec27a")}}), edge, 1.0);
        // Packing tape across the lid and down the front edge.
        p.setPen(QPen(rgba(255, 246, 222, 0.9), 3.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(8.6, 6.4), QPointF(21.6, 12.9));
        p.setPen(QPen(rgba(255, 255, 255, 0.35), 1.0));
        p.drawLine(QPointF(15, 16.6), QPointF(15, 28.4));
        plusBadge(p, QPointF(24.5, 24.5), 6.6);
    });
}

QImage iconUpdate()
{
    return draw(32, 32, [](QPainter& p) {
        // simplified reduces the merged bands and heads to a plain outline, so the pen drawn next
        // traces only the outer edge.
        const QPainterPath shape = circularArrows(QPointF(16, 16), 10.5, 4.6, 25, 118, 5.2, 6.8).simplified();
        fillOutlined(p, shape, vgrad(3, 29, {{0, QColor("#8fd0ff")}, {0.5, QColor("#3f92e6")}, {1, QColor("#1f63bd")}}),
                     QColor("#174c92"), 1.1);
        gloss(p, shape, QRectF(2, 1, 28, 15), 0.45);
    });
}

QImage iconBurn()
{
    return draw(32, 32, [](QPainter& p) {
        const QPointF c(15, 15);
        // Ring with an outer radius of 13.6 around a hole of radius 2.6, both centred at (15, 15).
        // This leaves the lower right corner for the flame.
        QPainterPath disc = circle(c, 13.6).subtracted(circle(c, 2.6));
        // Conical gradient starting at 30 degrees. The first and last stops share one colour, so
        // no seam shows where the sweep closes.
        QConicalGradient cg(c, 30);
        cg.setColorAt(0.00, QColor("#e9edf2"));
        cg.setColorAt(0.12, QColor("#f5d9f0"));
        cg.setColorAt(0.25, QColor("#cfe2fb"));
        cg.setColorAt(0.38, QColor("#f7fbff"));
        cg.setColorAt(0.50, QColor("#c9d1da"));
        cg.setColorAt(0.62, QColor("#dff5e0"));
        cg.setColorAt(0.75, QColor("#fff3c8"));
        cg.setColorAt(0.88, QColor("#d5dbe3"));
        cg.setColorAt(1.00, QColor("#e9edf2"));
        fillOutlined(p, disc, cg, QColor("#6f7a86"), 1.0);
        // Clear plastic hub around the hole.
        p.setPen(QPen(rgba(120, 130, 145, 0.7), 0.8));
        p.setBrush(rgba(255, 255, 255, 0.55));
        // Ring between radius 5.6 and the 2.6 hole, drawn semi-transparent over the disc; it
        // leaves the hole itself transparent.
        p.drawPath(circle(c, 5.6).subtracted(circle(c, 2.6)));
        gloss(p, disc, QRectF(1, 0, 28, 14), 0.35);
        // Flame: burning.
        QPainterPath f;
        // Flame outline made of five cubic curves that leave from and return to its base point
        // (24.5, 31). The core below repeats the shape smaller and has no outline.
        f.moveTo(24.5, 31);
        f.cubicTo(19.2, 31, 18.3, 25.6, 21.2, 22.0);
        f.cubicTo(21.5, 24.0, 22.4, 24.8, 23.2, 25.0);
        f.cubicTo(22.2, 21.0, 24.2, 18.2, 27.0, 16.5);
        f.cubicTo(26.3, 19.8, 30.8, 22.4, 30.4, 26.4);
        f.cubicTo(30.1, 29.4, 27.8, 31, 24.5, 31);
        fillOutlined(p, f, vgrad(16.5, 31, {{0, QColor("#e2401b")}, {0.5, QColor("#ff8d1e")}, {1, QColor("#ffd64d")}}),
                     QColor("#9c2a0e"), 0.9);
        QPainterPath core;
        core.moveTo(25, 30);
        core.cubicTo(22.8, 30, 22.4, 27.6, 23.8, 25.4);
        core.cubicTo(24.2, 26.6, 24.8, 27.0, 25.3, 27.0);
        core.cubicTo(25.0, 25.4, 25.6, 24.3, 26.6, 23.4);
        core.cubicTo(26.7, 25.4, 28.4, 26.5, 28.1, 28.0);
        core.cubicTo(27.9, 29.3, 26.7, 30, 25, 30);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#fff1a8"));
        p.drawPath(core);
    });
}

QImage iconPrint()
{
    return draw(32, 32, [](QPainter& p) {
        const QColor paperEdge("#8a8f96");
        // The paper feeding in at the top is drawn before the body, so the body hides its lower
        // part.
        fillOutlined(p, roundRect(QRectF(8.5, 2.5, 15, 11), 1), QColor("#ffffff"), paperEdge, 1.0);
        const QPainterPath body = roundRect(QRectF(2.5, 10.5, 27, 14), 3);
        fillOutlined(p, body, vgrad(10, 25, {{0, QColor("#f6f7f8")}, {0.6, QColor("#d3d7dc")}, {1, QColor("#aab0b8")}}),
                     QColor("#565d66"), 1.0);
        gloss(p, body, QRectF(2, 6, 28, 12), 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#3a3f46"));
        p.drawRoundedRect(QRectF(6.5, 19, 19, 2.6), 1, 1);
        p.setBrush(QColor("#37c837"));
        p.drawEllipse(QPointF(25.5, 14.2), 1.4, 1.4);
        // The output sheet is drawn after the body so it hangs in front of the slot. It carries
        // three blue text lines, the last one shorter.
        QPainterPath sheet;
        sheet.addRect(QRectF(8.5, 20.5, 15, 10));
        fillOutlined(p, sheet, QColor("#ffffff"), paperEdge, 1.0);
        p.setPen(QPen(QColor("#9fb3cc"), 1.0));
        p.drawLine(QPointF(10.5, 23.5), QPointF(21.5, 23.5));
        p.drawLine(QPointF(10.5, 25.5), QPointF(21.5, 25.5));
        p.drawLine(QPointF(10.5, 27.5), QPointF(17.5, 27.5));
    });
}

QPainterPath arrowRight()
{
    QPainterPath a;
    a.moveTo(3.5, 12);
    a.lineTo(16, 12);
    a.lineTo(16, 4.5);
    a.lineTo(28.5, 16);
    a.lineTo(16, 27.5);
    a.lineTo(16, 20);
    a.lineTo(3.5, 20);
    a.closeSubpath();
    return a;
}

QImage iconArrow(bool forward)
{
    return draw(32, 32, [forward](QPainter& p) {
        // The backward arrow mirrors the coordinate system so that x becomes 32 - x. arrowRight's
        // tip at 28.5 then lands at 3.5, and the fill, outline and gloss mirror with it.
        if (!forward) {
            p.translate(32, 0);
            p.scale(-1, 1);
        }
        const QPainterPath a = arrowRight();
        fillOutlined(p, a, vgrad(4, 28, {{0, QColor("#93d2ff")}, {0.5, QColor("#3d8fe4")}, {1, QColor("#1f62bb")}}),
                     QColor("#174c92"), 1.2);
        gloss(p, a, QRectF(0, 0, 32, 17), 0.5);
    });
}

QImage iconGear()
{
    return draw(32, 32, [](QPainter& p) {
        const QPointF c(16, 16);
        // Ten teeth 36 degrees apart. Each tooth adds five points: the root at a - 13, the tip
        // from a - 7 to a + 7 at radius 14.2, then back to the root at a + 13 and a + 18. The next
        // tooth starts at a + 23, so each gap runs along the root circle of radius 10.9.
        const int teeth = 10;
        const double ro = 14.2, rr = 10.9;
        QPainterPath g;
        for (int k = 0; k < teeth; ++k) {
            const double a = k * 360.0 / teeth;
            const double angles[] = {a - 13, a - 7, a + 7, a + 13, a + 18};
            const double radii[] = {rr, ro, ro, rr, rr};
            for (int i = 0; i < 5; ++i) {
                const double t = qDegreesToRadians(angles[i]);
                const QPointF pt(c.x() + radii[i] * std::cos(t), c.y() + radii[i] * std::sin(t));
                // Only the very first point starts the path; every later point, including those of
                // later teeth, continues one closed polygon.
                if (k == 0 && i == 0)
                    g.moveTo(pt);
                else
                    g.lineTo(pt);
            }
        }
        g.closeSubpath();
        // The centre hole of radius 4.6 is cut from the path itself, so the mask is transparent
        // there too.
        g = g.subtracted(circle(c, 4.6));
        fillOutlined(p, g, vgrad(2, 30, {{0, QColor("#f1f3f5")}, {0.5, QColor("#b9bfc6")}, {1, QColor("#7d858f")}}),
                     QColor("#4a515a"), 1.0);
        p.setPen(QPen(rgba(74, 81, 90, 0.55), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 7.6, 7.6);
        gloss(p, g, QRectF(2, 0, 28, 16), 0.4);
    });
}

QImage iconGlobe()
{
    return draw(32, 32, [](QPainter& p) {
        const QPointF c(16, 16);
        const double r = 13.6;
        const QPainterPath ball = circle(c, r);
        QRadialGradient g(11, 10, 22);
        g.setColorAt(0, QColor("#a9dcff"));
        g.setColorAt(0.5, QColor("#3d8ee0"));
        g.setColorAt(1, QColor("#17468e"));
        fillOutlined(p, ball, g, QColor("#143f80"), 1.0);
        p.save();
        // Clipping to the ball cuts off land and grid lines that run past its edge. restore drops
        // the clip before gloss, which sets its own.
        p.setClipPath(ball);
        // Simple land masses, shaped to read as a globe at small size.
        QPainterPath land;
        land.moveTo(6, 9);
        land.cubicTo(9, 5, 15, 5.5, 15, 9);
        land.cubicTo(15, 12, 11, 12, 11.5, 15);
        land.cubicTo(12, 18, 9, 20, 7, 17);
        land.cubicTo(5, 14, 4, 11, 6, 9);
        land.moveTo(18, 14);
        land.cubicTo(21, 12, 26, 13, 27, 17);
        land.cubicTo(27.5, 21, 24, 25, 21, 27);
        land.cubicTo(19, 24, 20, 21, 18.5, 19);
        land.cubicTo(17, 17, 16.5, 15, 18, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(vgrad(5, 27, {{0, QColor("#9be07a")}, {1, QColor("#3f9b3a")}}));
        p.drawPath(land);
        p.setPen(QPen(rgba(255, 255, 255, 0.5), 0.9));
        p.setBrush(Qt::NoBrush);
        // Grid: one meridian ellipse 0.45 as wide as it is tall, the vertical and horizontal
        // centre lines, and two parallels 7 pixels above and below the equator.
        p.drawEllipse(c, r * 0.45, r);
        p.drawLine(QPointF(c.x(), 2), QPointF(c.x(), 30));
        p.drawLine(QPointF(2, c.y()), QPointF(30, c.y()));
        p.drawLine(QPointF(4, c.y() - 7), QPointF(28, c.y() - 7));
        p.drawLine(QPointF(4, c.y() + 7), QPointF(28, c.y() + 7));
        p.restore();
        gloss(p, ball, QRectF(5, 2, 20, 14), 0.55);
    });
}

QImage pictoMonitor()
{
    return draw(22, 24, [](QPainter& p) {
        fillOutlined(p, roundRect(QRectF(1, 3, 20, 14.5), 2),
                     vgrad(3, 17, {{0, QColor("#5a616a")}, {1, QColor("#2a2f35")}}), QColor("#1b1e22"), 1.0);
        const QPainterPath screen = roundRect(QRectF(3, 5, 16, 10.5), 0.8);
        // Width 0 makes fillOutlined draw the screen with no outline, so the empty QColor() is
        // never used.
        fillOutlined(p, screen, vgrad(5, 15.5, {{0, QColor("#9ad4ff")}, {1, QColor("#2a6fc8")}}), QColor(), 0);
        gloss(p, screen, QRectF(-4, 0, 22, 11), 0.45);
        QPainterPath neck;
        neck.moveTo(9, 17.5);
        neck.lineTo(13, 17.5);
        neck.lineTo(14, 20.8);
        neck.lineTo(8, 20.8);
        neck.closeSubpath();
        fillOutlined(p, neck, QColor("#9aa1a9"), QColor("#6c737b"), 0.6);
        fillOutlined(p, roundRect(QRectF(4.5, 20.5, 13, 2.6), 1.2),
                     vgrad(20.5, 23, {{0, QColor("#d5d9de")}, {1, QColor("#9299a1")}}), QColor("#60676f"), 0.8);
    });
}

QImage pictoChip()
{
    return draw(22, 24, [](QPainter& p) {
        p.setPen(QPen(QColor("#5d646d"), 0.5));
        p.setBrush(vgrad(4, 20, {{0, QColor("#dfe3e8")}, {1, QColor("#8f98a2")}}));
        // Three pins per side at offsets 8.2, 11.2 and 14.2. The left and right pins use the
        // offset as y, and the top and bottom ones as x shifted by 1.2. The pins are drawn before
        // the body, so the body covers their inner ends.
        for (int k = 0; k < 3; ++k) {
            const double o = 8.2 + k * 3.0;
            p.drawRoundedRect(QRectF(1.5, o, 4, 1.7), 0.5, 0.5);
            p.drawRoundedRect(QRectF(16.5, o, 4, 1.7), 0.5, 0.5);
            p.drawRoundedRect(QRectF(o - 1.2, 2.5, 1.7, 4), 0.5, 0.5);
            p.drawRoundedRect(QRectF(o - 1.2, 17.5, 1.7, 4), 0.5, 0.5);
        }
        const QPainterPath body = roundRect(QRectF(4.5, 5.5, 13, 13), 1.8);
        fillOutlined(p, body, vgrad(5, 19, {{0, QColor("#4c535c")}, {1, QColor("#1f2328")}}), QColor("#15181c"), 1.0);
        fillOutlined(p, roundRect(QRectF(7.8, 8.8, 6.4, 6.4), 0.8),
                     vgrad(9, 15, {{0, QColor("#fbe39a")}, {1, QColor("#c8962a")}}), QColor("#8d6a1a"), 0.6);
        gloss(p, body, QRectF(0, 2, 22, 10), 0.25);
    });
}

QImage pictoDownload()
{
    return draw(22, 22, [](QPainter& p) {
        const QPainterPath disc = circle(QPointF(11, 11), 10);
        fillOutlined(p, disc, vgrad(1, 21, {{0, QColor("#7cc4ff")}, {1, QColor("#1d66c2")}}), QColor("#164f96"), 1.0);
        gloss(p, disc, QRectF(2, 0, 18, 11), 0.45);
        QPainterPath a;
        a.moveTo(9.1, 4.8);
        a.lineTo(12.9, 4.8);
        a.lineTo(12.9, 10.5);
        a.lineTo(16.4, 10.5);
        a.lineTo(11, 16.6);
        a.lineTo(5.6, 10.5);
        a.lineTo(9.1, 10.5);
        a.closeSubpath();
        // A faint dark outline gives the white arrow an edge against the light top of the disc.
        p.setPen(QPen(rgba(10, 50, 110, 0.35), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawPath(a);
    });
}

QImage pictoStar()
{
    return draw(22, 22, [](QPainter& p) {
        const QPainterPath s = starPath(QPointF(11, 11.9), 10, 4.3);
        fillOutlined(p, s, goldFill(1, 20), QColor("#a8740a"), 1.1);
        gloss(p, s, QRectF(2, -1, 18, 11), 0.55);
    });
}

QImage pictoCategories()
{
    return draw(22, 22, [](QPainter& p) {
        const QColor top[] = {QColor("#8cc2ff"), QColor("#9be08a"), QColor("#ffd27a"), QColor("#c9a6f0")};
        const QColor bottom[] = {QColor("#2f7ad6"), QColor("#3c9b3c"), QColor("#e3871a"), QColor("#7a47b8")};
        const QColor edge[] = {QColor("#1f57a0"), QColor("#2a6f2a"), QColor("#a45f0c"), QColor("#57308a")};
        for (int k = 0; k < 4; ++k) {
            // A 2 × 2 grid in which k % 2 picks the column and k / 2 the row, so k = 3 sits at
            // (11.5, 11.5).
            const double x = 1.5 + (k % 2) * 10, y = 1.5 + (k / 2) * 10;
            const QPainterPath sq = roundRect(QRectF(x, y, 9, 9), 2.2);
            fillOutlined(p, sq, vgrad(y, y + 9, {{0, top[k]}, {1, bottom[k]}}), edge[k], 1.0);
            gloss(p, sq, QRectF(x - 2, y - 3, 13, 8), 0.4);
        }
    });
}

QImage pictoLight(bool green)
{
    return draw(13, 13, [green](QPainter& p) {
        const QPointF c(6.5, 6.5);
        QRadialGradient g(5.2, 4.6, 7.5);
        g.setColorAt(0, green ? QColor("#d6ffb8") : QColor("#ffe3b8"));
        g.setColorAt(0.5, green ? QColor("#4cc63a") : QColor("#ff7a22"));
        g.setColorAt(1, green ? QColor("#1d7a18") : QColor("#b8310b"));
        fillOutlined(p, circle(c, 5.8), g, green ? QColor("#15591a") : QColor("#7f2208"), 0.9);
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(255, 255, 255, 0.75));
        // A fixed highlight ellipse near the top of the lamp, the same for both colours.
        p.drawEllipse(QRectF(4.0, 2.2, 5.0, 2.8));
    });
}

QImage pictoLinkArrow()
{
    return draw(12, 12, [](QPainter& p) {
        fillOutlined(p, circle(QPointF(6, 6), 5.4), vgrad(0.5, 11.5, {{0, QColor("#ffb45c")}, {1, QColor("#e06a10")}}),
                     QColor("#a24a08"), 0.8);
        p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath chevron;
        chevron.moveTo(4.9, 3.4);
        chevron.lineTo(7.7, 6);
        chevron.lineTo(4.9, 8.6);
        p.setBrush(Qt::NoBrush);
        p.drawPath(chevron);
    });
}

QImage pictoStop(bool hover)
{
    return draw(14, 14, [hover](QPainter& p) {
        // hover picks the red ramp and outline, otherwise grey; the white cross is the same in
        // both.
        const QLinearGradient g = hover ? vgrad(0.5, 13.5, {{0, QColor("#ff9a8a")}, {1, QColor("#d3322a")}})
                                        : vgrad(0.5, 13.5, {{0, QColor("#d2d6db")}, {1, QColor("#8a9098")}});
        fillOutlined(p, circle(QPointF(7, 7), 6.3), g, hover ? QColor("#93201a") : QColor("#666c74"), 0.9);
        p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.7, 4.7), QPointF(9.3, 9.3));
        p.drawLine(QPointF(9.3, 4.7), QPointF(4.7, 9.3));
    });
}

QImage pictoDownloadsFolder()
{
    return draw(40, 40, [](QPainter& p) {
        QPainterPath back;
        back.moveTo(3.5, 9);
        back.quadTo(3.5, 5.5, 7, 5.5);
        back.lineTo(14, 5.5);
        back.quadTo(15.5, 5.5, 16.5, 7);
        back.lineTo(17.5, 8.5);
        back.lineTo(33.5, 8.5);
        back.quadTo(36.5, 8.5, 36.5, 11.5);
        back.lineTo(36.5, 31);
        back.lineTo(3.5, 31);
        back.closeSubpath();
        fillOutlined(p, back, vgrad(5, 31, {{0, QColor("#7fb6ee")}, {1, QColor("#3f7cc8")}}), QColor("#2a5e9f"), 1.0);
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(255, 255, 255, 0.85));
        p.drawRect(QRectF(5, 11, 30, 4)); // sheet inside the folder
        const QPainterPath front = roundRect(QRectF(2.5, 13.5, 35, 22.5), 2.5);
        fillOutlined(p, front,
                     vgrad(13, 36, {{0, QColor("#b4d9fc")}, {0.5, QColor("#79b2ee")}, {1, QColor("#4d8fda")}}),
                     QColor("#2a5e9f"), 1.0);
        gloss(p, front, QRectF(-6, 6, 52, 16), 0.4);
        QPainterPath a;
        a.moveTo(17.6, 16.5);
        a.lineTo(22.4, 16.5);
        a.lineTo(22.4, 23.5);
        a.lineTo(27, 23.5);
        a.lineTo(20, 31.5);
        a.lineTo(13, 23.5);
        a.lineTo(17.6, 23.5);
        a.closeSubpath();
        // Embossed look: light edge below, darker blue arrow.
        p.setBrush(rgba(255, 255, 255, 0.6));
        // A white copy one pixel lower is drawn first, then the blue arrow on top, so only a
        // one-pixel light edge shows beneath it.
        p.drawPath(a.translated(0, 1));
        p.setBrush(QColor("#2a66b4"));
        p.drawPath(a);
    });
}

QImage pictoUpdateOk()
{
    return draw(45, 42, [](QPainter& p) {
        const QPointF c(22.5, 21);
        p.setPen(Qt::NoPen);
        // The shadow disc is slightly larger (19.6 against 19) and 1.2 pixels lower than the green
        // disc, so it shows mainly as a rim along the bottom.
        p.setBrush(rgba(0, 0, 0, 0.18));
        p.drawEllipse(QPointF(c.x(), c.y() + 1.2), 19.6, 19.6);
        const QPainterPath disc = circle(c, 19);
        QRadialGradient g(17, 13, 30);
        g.setColorAt(0, QColor("#b5f08e"));
        g.setColorAt(0.5, QColor("#3fae3b"));
        g.setColorAt(1, QColor("#1b6e22"));
        fillOutlined(p, disc, g, QColor("#165c1b"), 1.4);
        gloss(p, disc, QRectF(8, 2, 29, 18), 0.5);
        QPainterPath check;
        check.moveTo(13, 21.5);
        check.lineTo(19.5, 28.2);
        check.lineTo(32.3, 13.6);
        p.setBrush(Qt::NoBrush);
        // The check mark is drawn twice: first as a wider, dark, translucent stroke one pixel
        // lower for a shadow, then as the white stroke over it.
        p.setPen(QPen(rgba(10, 60, 10, 0.35), 5.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(check.translated(0, 1));
        p.setPen(QPen(Qt::white, 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(check);
    });
}

// Circular arrows on a coloured disc, for the re-installation picture.
void refreshBadge(QPainter& p, QPointF c, double r)
{
    QRadialGradient g(c.x() - r * 0.35, c.y() - r * 0.45, r * 1.7);
    g.setColorAt(0, QColor("#ffd48a"));
    g.setColorAt(0.55, QColor("#f08a1c"));
    g.setColorAt(1, QColor("#b9550a"));
    const QPainterPath disc = circle(c, r);
    fillOutlined(p, disc, g, QColor("#8a3f06"), 1.5);
    gloss(p, disc, QRectF(c.x() - r * 0.8, c.y() - r * 1.05, r * 1.6, r), 0.45);
    // Arrow ring of radius 0.55 r with a band 0.2 r wide, and heads 0.24 r out and 0.32 r long.
    // For r = 25, as in pictoReinstall, that gives radius 13.75 and a band of 5.
    const QPainterPath shape = circularArrows(c, r * 0.55, r * 0.2, 30, 115, r * 0.24, r * 0.32);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(shape.simplified());
}

QImage pictoReinstall()
{
    return draw(128, 128, [](QPainter& p) {
        // Three stacked cylinder sections. rx and ry are the half axes of each elliptical lid and
        // seg the height of the side. With 4 pixels between sections, the lids sit at y0 = 18, 46
        // and 74.
        const double cx = 56, rx = 40, ry = 11, seg = 24;
        const double top = 18;
        // Soft floor shadow.
        QRadialGradient sh(cx, 112, 46);
        sh.setColorAt(0, rgba(0, 0, 0, 0.32));
        sh.setColorAt(1, rgba(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(sh);
        // The shadow ellipse is squashed vertically by scale 0.22 to about 100 by 22 pixels around
        // (cx, 112). save and restore keep that transform from reaching the cylinders.
        p.save();
        p.translate(cx, 112);
        p.scale(1, 0.22);
        p.drawEllipse(QPointF(0, 0), 50, 50);
        p.restore();
        QLinearGradient side(cx - rx, 0, cx + rx, 0);
        side.setColorAt(0, QColor("#4f7fbf"));
        side.setColorAt(0.35, QColor("#a8cdf6"));
        side.setColorAt(0.6, QColor("#6d9ddb"));
        side.setColorAt(1, QColor("#2d5a98"));
        const QColor edge("#1d3f70");
        // The bottom section (k = 2) is drawn first, so each higher section paints over the one
        // below it.
        for (int k = 2; k >= 0; --k) {
            const double y0 = top + k * (seg + 4);
            QPainterPath body;
            body.moveTo(cx - rx, y0);
            body.lineTo(cx - rx, y0 + seg);
            // The path runs down the left side, along the lower half of the bottom ellipse (180 to
            // 360 degrees), up the right side, then back along the lower half of the top ellipse.
            // The lid ellipse drawn next covers that top edge.
            body.arcTo(QRectF(cx - rx, y0 + seg - ry, 2 * rx, 2 * ry), 180, 180);
            body.lineTo(cx + rx, y0);
            body.arcTo(QRectF(cx - rx, y0 - ry, 2 * rx, 2 * ry), 0, -180);
            body.closeSubpath();
            fillOutlined(p, body, side, edge, 1.5);
            QLinearGradient lid(0, y0 - ry, 0, y0 + ry);
            lid.setColorAt(0, QColor("#e6f2ff"));
            lid.setColorAt(1, QColor("#9cc2ee"));
            QPainterPath lidPath;
            lidPath.addEllipse(QRectF(cx - rx, y0 - ry, 2 * rx, 2 * ry));
            fillOutlined(p, lidPath, lid, edge, 1.5);
            // Status lamp on each platter.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor("#7dff6a"));
            p.drawEllipse(QPointF(cx - rx + 10, y0 + seg * 0.6), 2.2, 2.2);
        }
        refreshBadge(p, QPointF(96, 92), 25);
    });
}

QPainterPath flagShape() { return roundRect(QRectF(1, 4, 22, 16), 3); }

QImage flag(const std::function<void(QPainter&, const QRectF&)>& content)
{
    // Clips the country content to the rounded flag shape, then adds the sheen and rim in a second
    // clipped pass. content receives the flag's rectangle (1, 4, 22, 16), which matches flagShape.
    return draw(24, 24, [&content](QPainter& p) {
        const QPainterPath shape = flagShape();
        p.save();
        p.setClipPath(shape);
        content(p, QRectF(1, 4, 22, 16));
        p.restore();
        p.save();
        p.setClipPath(shape);
        QLinearGradient sheen(0, 4, 0, 20);
        sheen.setColorAt(0, rgba(255, 255, 255, 0.45));
        sheen.setColorAt(0.5, rgba(255, 255, 255, 0.08));
        // Two stops at 0.5 make a hard step: the upper half fades white out, and the lower half
        // darkens from clear to 12 percent black.
        sheen.setColorAt(0.5, rgba(0, 0, 0, 0));
        sheen.setColorAt(1, rgba(0, 0, 0, 0.12));
        p.fillRect(QRectF(0, 0, 24, 24), sheen);
        // Inner dark rim; the shared mask clips anything outside the shape.
        p.setPen(QPen(rgba(0, 0, 0, 0.35), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
        p.restore();
    });
}

void tricolour(QPainter& p, const QRectF& r, const QColor& a, const QColor& b, const QColor& c)
{
    // Each band is a third of the width, 22 / 3 ≈ 7.33 for the flags. The first two bands reach
    // 0.5 past their edge, under the next band, so no partly covered column is left between them.
    const double w = r.width() / 3;
    p.fillRect(QRectF(r.left(), r.top(), w + 0.5, r.height()), a);
    p.fillRect(QRectF(r.left() + w, r.top(), w + 0.5, r.height()), b);
    p.fillRect(QRectF(r.left() + 2 * w, r.top(), w, r.height()), c);
}

QImage flagFr()
{
    return flag(
        [](QPainter& p, const QRectF& r) { tricolour(p, r, QColor("#1f4fb0"), QColor("#ffffff"), QColor("#e8373a")); });
}

QImage flagIt()
{
    return flag(
        [](QPainter& p, const QRectF& r) { tricolour(p, r, QColor("#0b9146"), QColor("#ffffff"), QColor("#d42b37")); });
}

QImage flagEn()
{
    return flag([](QPainter& p, const QRectF& r) {
        p.fillRect(r, QColor("#1c3f94"));
        const QPointF tl = r.topLeft(), br = r.bottomRight(), tr = r.topRight(), bl = r.bottomLeft();
        // White diagonals are drawn first, then thinner red ones on them, then the white and red
        // upright cross over everything.
        p.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(tl, br);
        p.drawLine(tr, bl);
        p.setPen(QPen(QColor("#d4202c"), 1.2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(tl, br);
        p.drawLine(tr, bl);
        const QPointF c = r.center();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(c.x() - 2.8, r.top(), 5.6, r.height()));
        p.drawRect(QRectF(r.left(), c.y() - 2.8, r.width(), 5.6));
        p.setBrush(QColor("#d4202c"));
        p.drawRect(QRectF(c.x() - 1.6, r.top(), 3.2, r.height()));
        p.drawRect(QRectF(r.left(), c.y() - 1.6, r.width(), 3.2));
    });
}

QImage flagAll()
{
    return flag([](QPainter& p, const QRectF& r) {
        p.fillRect(r, vgrad(r.top(), r.bottom(), {{0, QColor("#2b9bb5")}, {1, QColor("#16637e")}}));
        const QPointF c = r.center();
        p.setPen(QPen(Qt::white, 1.1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 5.6, 5.6);
        p.drawEllipse(c, 2.4, 5.6);
        p.drawLine(QPointF(c.x() - 5.6, c.y()), QPointF(c.x() + 5.6, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - 5.6), QPointF(c.x(), c.y() + 5.6));
    });
}

// Five stars on a 17 px pitch, centred on the 86 px pill that sits 3 px lower.
QImage stars(int gold)
{
    return draw(100, 20, [gold](QPainter& p) {
        for (int i = 0; i < 5; ++i) {
            // Star centres fall at x = 9, 26, 43, 60 and 77. Stars with an index below gold are
            // gold and glossed, the rest grey, so stars(3) gives three gold stars and two grey.
            const QPainterPath s = starPath(QPointF(9 + 17 * i, 11.2), 8.2, 3.6);
            if (i < gold) {
                fillOutlined(p, s, goldFill(3, 18), QColor("#b07c0c"), 1.0);
                gloss(p, s, QRectF(9 + 17 * i - 8, 0, 16, 11), 0.5);
            } else {
                fillOutlined(p, s, vgrad(3, 18, {{0, QColor("#f4f4f4")}, {1, QColor("#c9c9c9")}}), QColor("#9a9a9a"),
                             1.0);
            }
        }
    });
}

QImage starGround()
{
    return draw(86, 20, [](QPainter& p) {
        // The corner radius of 9.5 is half the 19-pixel height, so both ends are full semicircles.
        const QPainterPath pill = roundRect(QRectF(0.5, 0.5, 85, 19), 9.5);
        fillOutlined(p, pill, vgrad(0, 20, {{0, QColor("#fdfbf4")}, {1, QColor("#efe8d3")}}), QColor("#d3c9ab"), 1.0);
    });
}

// The whole 27 px button; left 11, middle 5 and right 11 px are cut from it.
// The middle is drawn uniform across so it can be stretched.
QImage plasticButton(bool pressed)
{
    // The corner radius of 8 keeps the rounding inside x < 8.5 and x > 18.5, and the top highlight
    // runs from 8 to 19. Columns 11 to 15, the middle slice, are therefore identical from left to
    // right.
    return draw(27, 25, [pressed](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(0, 0, 0, 0.16));
        p.drawRoundedRect(QRectF(0.5, 1.5, 26, 23), 8, 8);
        const QPainterPath body = roundRect(QRectF(0.5, 0.5, 26, 23), 8);
        QLinearGradient g(0, 0.5, 0, 23.5);
        // Two stops at 0.5 give each state a hard change of shade halfway down.
        if (pressed) {
            g.setColorAt(0, QColor("#b3d4f7"));
            g.setColorAt(0.5, QColor("#82b3ec"));
            g.setColorAt(0.5, QColor("#5792dd"));
            g.setColorAt(1, QColor("#9dd0f8"));
        } else {
            g.setColorAt(0, QColor("#ffffff"));
            g.setColorAt(0.5, QColor("#ededed"));
            g.setColorAt(0.5, QColor("#dcdcdc"));
            g.setColorAt(1, QColor("#f6f6f6"));
        }
        fillOutlined(p, body, g, pressed ? QColor("#2f5d9b") : QColor("#8c8c8c"), 1.0);
        p.setPen(QPen(rgba(255, 255, 255, pressed ? 0.45 : 0.9), 1.0));
        p.drawLine(QPointF(8, 1.5), QPointF(19, 1.5));
    });
}

QImage solid(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // Opaque white start for pictures with no mask. save drops alpha anyway, so white is what
    // shows wherever nothing is drawn.
    img.fill(Qt::white);
    return img;
}

// Grey strip under the bottom bar (count label, status light).
void statusStrip(QPainter& p, double y, double w, double h)
{
    p.fillRect(QRectF(0, y, w, h), vgrad(y, y + h, {{0, QColor("#d2d2d2")}, {1, QColor("#c2c2c2")}}));
}

QImage bottomBar()
{
    QImage img = solid(1274, 48);
    QPainter p(&img);
    prep(p);
    // A 1274 × 48 gradient bar. The two one-pixel rows below paint a dark top edge with a light
    // line under it.
    p.fillRect(QRectF(0, 0, 1274, 48), vgrad(0, 48, {{0, QColor("#eeeeee")}, {1, QColor("#d3d3d3")}}));
    p.fillRect(QRectF(0, 0, 1274, 1), QColor("#a2a2a2"));
    p.fillRect(QRectF(0, 1, 1274, 1), QColor("#fafafa"));
    return img;
}

QImage separatorLine()
{
    // A one-pixel-wide column of a single colour. main saves it under a .tiff name, so save tries
    // Qt's TIFF writer first.
    QImage img(1, 72, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor("#a4a4a4"));
    return img;
}

QImage listTab(int w, bool active)
{
    // No render hints are set, because every rectangle lies on whole pixels. The active tab gets a
    // white ramp with a 2-pixel blue top line; the inactive one is darker, with top and bottom
    // edge lines. Both get a line in their last column.
    QImage img = solid(w, 17);
    QPainter p(&img);
    if (active) {
        p.fillRect(QRectF(0, 0, w, 17), vgrad(0, 17, {{0, QColor("#ffffff")}, {1, QColor("#eceff3")}}));
        p.fillRect(QRectF(0, 0, w, 2), QColor("#4a8fdc"));
    } else {
        p.fillRect(QRectF(0, 0, w, 17), vgrad(0, 17, {{0, QColor("#e2e4e7")}, {1, QColor("#c8ccd1")}}));
        p.fillRect(QRectF(0, 0, w, 1), QColor("#a3a9b0"));
        p.fillRect(QRectF(0, 1, w, 1), QColor("#eef0f2"));
        p.fillRect(QRectF(0, 16, w, 1), QColor("#9ba1a8"));
    }
    p.fillRect(QRectF(w - 1, 0, 1, 17), QColor("#a9afb6"));
    return img;
}

QImage greyBackground()
{
    // 800 × 599 picture with the status strip in its last 22 rows, 577 to 599.
    QImage img = solid(800, 599);
    QPainter p(&img);
    prep(p);
    p.fillRect(QRectF(0, 0, 800, 599), QColor("#ececec"));
    // Faint panel behind the description column on the right.
    p.setPen(QPen(QColor("#d8d8d8"), 1.0));
    p.setBrush(vgrad(4, 524, {{0, QColor("#f7f7f7")}, {1, QColor("#f1f1f1")}}));
    p.drawRoundedRect(QRectF(417.5, 4.5, 379, 520), 8, 8);
    // Lighter ground behind the record's icon.
    QRadialGradient halo(317, 82, 110);
    halo.setColorAt(0, rgba(255, 255, 255, 0.8));
    halo.setColorAt(1, rgba(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(QPointF(317, 82), 110, 110);
    statusStrip(p, 577, 800, 22);
    return img;
}

// Program logo: night disc with a crescent moon and sparkles.
void logo(QPainter& p, QPointF c, double r)
{
    p.save();
    // The shadow is centred 0.12 r below the disc and reaches 1.15 r. The disc covers its middle,
    // so only the band around and below the disc's edge shows.
    QRadialGradient sh(c.x(), c.y() + r * 0.12, r * 1.15);
    sh.setColorAt(0.8, rgba(20, 40, 80, 0.25));
    sh.setColorAt(1, rgba(20, 40, 80, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sh);
    p.drawEllipse(QPointF(c.x(), c.y() + r * 0.12), r * 1.15, r * 1.15);

    const QPainterPath disc = circle(c, r);
    QRadialGradient g(c.x() - r * 0.3, c.y() - r * 0.35, r * 1.5);
    g.setColorAt(0, QColor("#4a78c8"));
    g.setColorAt(0.55, QColor("#1f3b78"));
    g.setColorAt(1, QColor("#0f1d40"));
    p.setBrush(g);
    p.drawPath(disc);

    // Crescent made by subtracting a circle of 0.56 r minus one of 0.47 r shifted up and right,
    // which leaves the lit part on the lower left.
    const QPainterPath moon = circle(QPointF(c.x() - r * 0.08, c.y() + r * 0.02), r * 0.56)
                                  .subtracted(circle(QPointF(c.x() + r * 0.16, c.y() - r * 0.13), r * 0.47));
    p.setBrush(vgrad(c.y() - r * 0.6, c.y() + r * 0.6, {{0, QColor("#fff8d6")}, {1, QColor("#f2c95c")}}));
    p.drawPath(moon);
    p.setBrush(QColor("#fffbe8"));
    p.drawPath(sparkle(QPointF(c.x() + r * 0.4, c.y() - r * 0.42), r * 0.14));
    p.drawPath(sparkle(QPointF(c.x() + r * 0.55, c.y() + r * 0.05), r * 0.085));
    p.drawPath(sparkle(QPointF(c.x() + r * 0.25, c.y() + r * 0.48), r * 0.065));

    // After the gloss, a white rim of width 0.055 r is drawn, about 4 pixels for r = 74.
    gloss(p, disc, QRectF(c.x() - r * 0.85, c.y() - r * 1.02, r * 1.7, r * 1.05), 0.22);
    p.setPen(QPen(rgba(255, 255, 255, 0.9), r * 0.055));
    p.setBrush(Qt::NoBrush);
    p.drawPath(disc);
    p.restore();
}

void centredText(QPainter& p, const QRectF& r, const QString& text, const QFont& f, const QColor& c)
{
    // Text is centred both ways inside r in colour c; the font and pen stay set on the painter
    // afterwards.
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, text);
}

QImage welcome(bool french)
{
    QImage img = solid(800, 599);
    QPainter p(&img);
    prep(p);
    // The gradient ends at y = 529, and rows below it take its last colour, the same colour as the
    // plain band filled from 529 later.
    p.fillRect(QRectF(0, 0, 800, 599), vgrad(0, 529, {{0, QColor("#fbfdff")}, {1, QColor("#dfe9f5")}}));
    const QPointF c(500, 165);
    // Halo rings around the logo.
    p.setBrush(Qt::NoBrush);
    // Four rings 42 pixels apart (radii 100, 142, 184 and 226), fading outward from alpha 0.16 to
    // 0.07.
    for (int k = 0; k < 4; ++k) {
        p.setPen(QPen(rgba(120, 160, 215, 0.16 - k * 0.03), 1.5));
        p.drawEllipse(c, 100.0 + k * 42, 100.0 + k * 42);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(110, 150, 210, 0.35));
    p.drawPath(sparkle(QPointF(352, 92), 8));
    p.drawPath(sparkle(QPointF(655, 118), 6));
    p.drawPath(sparkle(QPointF(628, 232), 9));
    p.drawPath(sparkle(QPointF(376, 214), 5));
    logo(p, c, 74);
    centredText(p, QRectF(200, 252, 600, 60), QStringLiteral("Lunavelt"), font(48, true), QColor("#1c3461"));
    p.setPen(QPen(QColor("#8fb0dc"), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(440, 318), QPointF(560, 318));
    centredText(p, QRectF(200, 330, 600, 36),
                french ? QStringLiteral("Bienvenue dans Lunavelt") : QStringLiteral("Welcome to Lunavelt"), font(24),
                QColor("#2b4a7a"));
    centredText(p, QRectF(200, 368, 600, 26),
                french ? QStringLiteral("Choisissez un gratuiciel dans la liste pour voir sa fiche.")
                       : QStringLiteral("Choose a freeware in the list to see its details."),
                font(14), QColor("#566983"));
    // Link-looking pill under the click zone (411, 447; 198 x 35).
    const QRectF pill(413.5, 449.5, 193, 30);
    p.setPen(QPen(QColor("#9fb8da"), 1.0));
    p.setBrush(vgrad(449, 480, {{0, QColor("#ffffff")}, {1, QColor("#e8f0fa")}}));
    p.drawRoundedRect(pill, 15, 15);
    const QString fr = QStringLiteral("Plus de gratuiciels en ligne \u203a");
    const QString en = QStringLiteral("More freeware online \u203a");
    const QString link = french ? fr : en;
    // One size for both languages, the largest at which the longer text fits.
    int px = 12;
    // Starting at 12 pixels, the size drops one step at a time while the longer string, by
    // character count, is wider than the pill less 24 pixels of padding (169 pixels). It stops at
    // 9 even if the text still does not fit.
    while (px > 9 &&
           QFontMetricsF(font(px, true)).horizontalAdvance(fr.size() > en.size() ? fr : en) > pill.width() - 24)
        --px;
    centredText(p, pill, link, font(px, true), QColor("#2f5f9f"));
    // Under the bottom bar: plain.
    p.fillRect(QRectF(0, 529, 800, 48), QColor("#dfe9f5"));
    statusStrip(p, 577, 800, 22);
    return img;
}

// Fixed-seed sequence so the starry sky is the same on every run.
struct Lcg {
    quint32 s = 20260101u;
    double next()
    {
        // Linear congruential step; unsigned arithmetic wraps, so it works modulo 2^32.
        s = s * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a value in [0, 1). The largest, 16777215 /
        // 16777216, stays below 1.
        return (s >> 8) / double(1 << 24);
    }
};

QImage aboutPicture()
{
    QImage img = solid(640, 400);
    QPainter p(&img);
    prep(p);
    QLinearGradient sky(0, 0, 200, 400);
    sky.setColorAt(0, QColor("#0c1733"));
    sky.setColorAt(1, QColor("#27508c"));
    p.fillRect(QRectF(0, 0, 640, 400), sky);

    const QPointF moonC(540, 138);
    const QPointF glowC(515, 150); // toward the lit side of the crescent
    QRadialGradient glow(glowC, 170);
    glow.setColorAt(0, rgba(255, 236, 170, 0.35));
    glow.setColorAt(0.5, rgba(255, 236, 170, 0.08));
    glow.setColorAt(1, rgba(255, 236, 170, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(glowC, 170, 170);

    Lcg rnd;
    const QRectF textArea(30, 95, 400, 165);
    // Each of the 140 candidates takes four values before the check, so skipping one never shifts
    // the values of the stars after it. Candidates within 96 pixels of the moon centre or inside
    // the text area are skipped; the hills drawn later cover stars low in the sky.
    for (int k = 0; k < 140; ++k) {
        const double x = rnd.next() * 640, y = rnd.next() * 320, r = 0.4 + rnd.next() * 1.0, a = 0.3 + rnd.next() * 0.6;
        if (QLineF(QPointF(x, y), moonC).length() < 96 || textArea.contains(x, y))
            continue;
        p.setBrush(rgba(255, 255, 255, a));
        p.drawEllipse(QPointF(x, y), r, r);
    }
    p.setBrush(rgba(255, 251, 232, 0.95));
    p.drawPath(sparkle(QPointF(420, 62), 7));
    p.drawPath(sparkle(QPointF(600, 290), 5));
    p.drawPath(sparkle(QPointF(300, 40), 4));

    // The crescent is a circle of radius 80 minus one of radius 71 shifted 36 right and 24 up.
    const QPainterPath moon = circle(moonC, 80).subtracted(circle(QPointF(moonC.x() + 36, moonC.y() - 24), 71));
    QLinearGradient mg(moonC.x() - 80, moonC.y() - 80, moonC.x() + 40, moonC.y() + 80);
    mg.setColorAt(0, QColor("#fffbe3"));
    mg.setColorAt(1, QColor("#f0c552"));
    p.setBrush(mg);
    p.drawPath(moon);

    // Two layers of hills along the bottom.
    QPainterPath far;
    // The far layer is drawn first. The nearer, darker layer is drawn second, lower down, and
    // overlaps it.
    far.moveTo(0, 330);
    far.cubicTo(120, 300, 230, 318, 330, 325);
    far.cubicTo(450, 333, 540, 296, 640, 310);
    far.lineTo(640, 400);
    far.lineTo(0, 400);
    far.closeSubpath();
    p.setBrush(QColor("#1a3462"));
    p.drawPath(far);
    QPainterPath near;
    near.moveTo(0, 356);
    near.cubicTo(140, 338, 260, 372, 390, 358);
    near.cubicTo(500, 346, 580, 352, 640, 344);
    near.lineTo(640, 400);
    near.lineTo(0, 400);
    near.closeSubpath();
    p.setBrush(QColor("#0f2145"));
    p.drawPath(near);

    logo(p, QPointF(96, 150), 44);
    p.setFont(font(54, true));
    p.setPen(Qt::white);
    // drawText with a point places the text's baseline at that point, not its top.
    p.drawText(QPointF(154, 172), QStringLiteral("Lunavelt"));
    p.setPen(QPen(QColor("#f2c95c"), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(158, 190), QPointF(250, 190));
    p.setFont(font(19));
    p.setPen(QColor("#dbe7ff"));
    p.drawText(QPointF(156, 222), QStringLiteral("Free software catalogue"));
    p.setFont(font(15));
    p.setPen(QColor("#a9c0e4"));
    p.drawText(QPointF(156, 246), QStringLiteral("Catalogue de logiciels gratuits"));
    p.setFont(font(13, true));
    p.setPen(rgba(255, 255, 255, 0.85));
    p.drawText(QPointF(40, 372), QStringLiteral("Version 1.0"));
    p.setFont(font(13));
    p.drawText(QPointF(40, 390), QStringLiteral("\u00a9 2026 Tallowmarch"));
    return img;
}

QImage assistantBackdrop()
{
    QImage img = solid(590, 470);
    QPainter p(&img);
    prep(p);
    p.fillRect(QRectF(0, 0, 590, 470), vgrad(0, 470, {{0, QColor("#ffffff")}, {1, QColor("#e9f0f8")}}));
    QLinearGradient band(0, 0, 590, 0);
    band.setColorAt(0, QColor("#2f5f9f"));
    band.setColorAt(1, QColor("#7fb0e8"));
    // A 3-pixel band across the top, fading from dark to light blue left to right.
    p.fillRect(QRectF(0, 0, 590, 3), band);
    // Faint crescent watermark in the upper right corner.
    const QPainterPath moon = circle(QPointF(520, 70), 120).subtracted(circle(QPointF(570, 35), 108));
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(47, 95, 159, 0.07));
    p.drawPath(moon);
    p.setBrush(rgba(47, 95, 159, 0.10));
    p.drawPath(sparkle(QPointF(470, 150), 9));
    p.drawPath(sparkle(QPointF(545, 175), 6));
    return img;
}

// Plain drop window ground with the 17 px bottom bar.
void dropGround(QPainter& p)
{
    // The ground gradient ends at 304, where the 17-pixel bar is painted over it from 304 to 321.
    // A one-pixel line marks the bar's top edge.
    p.fillRect(QRectF(0, 0, 479, 321), vgrad(0, 304, {{0, QColor("#fbfcfd")}, {1, QColor("#e9edf2")}}));
    p.fillRect(QRectF(0, 304, 479, 17), vgrad(304, 321, {{0, QColor("#d2d2d2")}, {1, QColor("#c0c0c0")}}));
    p.fillRect(QRectF(0, 304, 479, 1), QColor("#a8a8a8"));
}

QImage dropArea()
{
    QImage img = solid(479, 321);
    QPainter p(&img);
    prep(p);
    dropGround(p);
    QPen dash(QColor("#9aa8b8"), 2.0, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
    // Dash lengths are in units of the pen width, so 4 on and 3 off at width 2 gives 8-pixel
    // dashes with 6-pixel gaps.
    dash.setDashPattern({4, 3});
    p.setPen(dash);
    p.setBrush(rgba(255, 255, 255, 0.55));
    p.drawRoundedRect(QRectF(16, 12, 447, 284), 16, 16);
    // Open tray with an arrow coming down into it.
    QPainterPath tray;
    tray.moveTo(186, 118);
    tray.lineTo(204, 118);
    tray.lineTo(212, 134);
    tray.lineTo(267, 134);
    tray.lineTo(275, 118);
    tray.lineTo(293, 118);
    tray.lineTo(293, 160);
    tray.quadTo(293, 166, 287, 166);
    tray.lineTo(192, 166);
    tray.quadTo(186, 166, 186, 160);
    tray.closeSubpath();
    fillOutlined(p, tray, vgrad(118, 166, {{0, QColor("#d7dee7")}, {1, QColor("#a9b5c3")}}), QColor("#7c8898"), 1.5);
    QPainterPath arrow;
    arrow.moveTo(228, 30);
    arrow.lineTo(251, 30);
    arrow.lineTo(251, 80);
    arrow.lineTo(272, 80);
    arrow.lineTo(239.5, 122);
    arrow.lineTo(207, 80);
    arrow.lineTo(228, 80);
    arrow.closeSubpath();
    fillOutlined(p, arrow, vgrad(30, 122, {{0, QColor("#8cc6ff")}, {1, QColor("#2a72cf")}}), QColor("#1f5aa6"), 1.5);
    gloss(p, arrow, QRectF(200, 10, 80, 70), 0.35);
    centredText(p, QRectF(16, 258, 447, 18), QStringLiteral("D\u00e9posez votre programme ici"), font(12),
                QColor("#8a96a5"));
    centredText(p, QRectF(16, 274, 447, 18), QStringLiteral("Drop your program here"), font(12), QColor("#8a96a5"));
    return img;
}

QImage dropReceived()
{
    QImage img = solid(479, 321);
    QPainter p(&img);
    prep(p);
    dropGround(p);
    p.setPen(QPen(QColor("#8ccb8c"), 2.0));
    p.setBrush(rgba(240, 250, 240, 0.7));
    p.drawRoundedRect(QRectF(16, 8, 447, 288), 16, 16);
    // A program icon with a green check badge.
    const QPainterPath app = roundRect(QRectF(214, 18, 52, 52), 12);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0, 0, 0, 0.15));
    // A shadow copy of the icon, 2 pixels lower, is drawn before the icon itself; a white plate
    // with two bars and a check badge at (264, 66) follow.
    p.drawRoundedRect(QRectF(214, 20, 52, 52), 12, 12);
    fillOutlined(p, app, vgrad(18, 70, {{0, QColor("#9fd0ff")}, {1, QColor("#3a7fd6")}}), QColor("#23589e"), 1.5);
    gloss(p, app, QRectF(204, 4, 72, 40), 0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(255, 255, 255, 0.9));
    p.drawRoundedRect(QRectF(226, 30, 28, 28), 5, 5);
    p.setBrush(QColor("#3a7fd6"));
    p.drawRoundedRect(QRectF(231, 36, 18, 4), 1.5, 1.5);
    p.drawRoundedRect(QRectF(231, 43, 13, 4), 1.5, 1.5);
    const QPointF bc(264, 66);
    fillOutlined(p, circle(bc, 13), vgrad(53, 79, {{0, QColor("#9be87a")}, {1, QColor("#2e9b33")}}), QColor("#1b6a20"),
                 1.3);
    QPainterPath check;
    check.moveTo(bc.x() - 6, bc.y());
    check.lineTo(bc.x() - 1.8, bc.y() + 4.4);
    check.lineTo(bc.x() + 6.2, bc.y() - 5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check);
    centredText(p, QRectF(16, 262, 447, 18), QStringLiteral("Fichier re\u00e7u \u00b7 File received"), font(12),
                QColor("#6f9a6f"));
    return img;
}

QImage dropHint()
{
    QImage img = solid(480, 53);
    QPainter p(&img);
    prep(p);
    p.fillRect(QRectF(0, 0, 480, 53), vgrad(0, 53, {{0, QColor("#5aa2ec")}, {1, QColor("#2263bd")}}));
    p.fillRect(QRectF(0, 0, 480, 1), QColor("#1f579f"));
    p.fillRect(QRectF(0, 1, 480, 1), QColor("#a9d1f8"));
    p.fillRect(QRectF(0, 52, 480, 1), QColor("#173f78"));
    // Down arrows at both ends point at the window.
    for (double x : {30.0, 450.0}) {
        QPainterPath a;
        // The arrow shaft is 8 wide from y 12 to 26, and the head is 22 wide, down to its tip at y
        // 41.
        a.moveTo(x - 4, 12);
        a.lineTo(x + 4, 12);
        a.lineTo(x + 4, 26);
        a.lineTo(x + 11, 26);
        a.lineTo(x, 41);
        a.lineTo(x - 11, 26);
        a.lineTo(x - 4, 26);
        a.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(255, 255, 255, 0.75));
        p.drawPath(a);
    }
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    // A QGuiApplication must exist before fonts and text drawing work, so it is created even
    // before the argument check.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: picturegen OUTDIR STAGEDIR\n");
        // Exit code 2 means wrong usage, kept apart from 1 for failed or miscounted output.
        return 2;
    }
    gOut = QString::fromLocal8Bit(argv[1]);
    gStage = QString::fromLocal8Bit(argv[2]);
    // mkpath creates missing parent directories and succeeds when they already exist. Its result
    // is not checked, so an unusable directory shows up later as write failures.
    QDir().mkpath(gOut);
    QDir().mkpath(gStage);

    // Toolbar icons, 32 x 32.
    {
        // Written with separate save calls rather than pair, with the same effect: the padded
        // picture first, then its mask.
        const QImage fav = iconAddFav();
        save(visibleOf(fav), "AddFav.jpg");
        save(maskOf(fav), "AddFavMask.jpg");
        const QImage box = iconAddFreeware();
        save(visibleOf(box), "addFreeware.jpg");
        save(maskOf(box), "addFreewareMask.jpg");
    }
    pair(iconUpdate(), "UpdateLunaveltMask.jpg", "UpdateLunavelticoneBlanc.jpg");
    pair(iconBurn(), "BurnMask.jpg", "BurnBlanc.jpg");
    pair(iconPrint(), "ToolbarPrintMask.jpg", "ToolbarPrintBlanc.jpg");
    pair(iconArrow(false), "Back.tiff", "Toolbarprecedentnavblanc.jpg");
    pair(iconArrow(true), "Toolbarsuivantnav.png", "Toolbarsuivantnavblanc.jpg");
    pair(iconGear(), "GeneralMask.png", "GeneralBlanc.jpg");
    pair(iconGlobe(), "LocaliseMask.png", "LocaliseBlanc.jpg");

    // Main window pictograms.
    {
        const QImage os = pictoMonitor();
        save(visibleOf(os), "OSCompatibility.jpg");
        save(maskOf(os), "OSCompatibilityMask.jpg");
    }
    pair(pictoChip(), "iconearchitMask.jpg", "iconearchitBlanc.jpg");
    pair(pictoDownload(), "icondownMask.jpg", "icondownBlanc.jpg");
    pair(pictoStar(), "iconstarMask.jpg", "iconestarBlanc.jpg");
    pair(pictoCategories(), "iconeCatMask.jpg", "iconeCatBlanc.jpg");
    pair(pictoLight(true), "connexionbaseOuiMask.jpg", "connexionbaseOuiBlanc.jpg");
    pair(pictoLight(false), "connexionbaseNonMask.jpg", "connexionbaseNonBlanc.jpg");
    pair(pictoLinkArrow(), "flechepimtessaroMask.jpg", "flechepimtessaroBlanc.jpg");

    // Flags share one mask.
    save(visibleOf(flagAll()), "All.jpg");
    save(visibleOf(flagEn()), "En.jpg");
    save(visibleOf(flagFr()), "Fr.jpg");
    save(visibleOf(flagIt()), "It.jpg");
    // The mask is drawn from the bare flag shape in black with no outline. Its alpha is the
    // shape's coverage, so it fits all four flags.
    save(maskOf(draw(24, 24, [](QPainter& p) { fillOutlined(p, flagShape(), Qt::black, QColor(), 0); })),
         "FlagMask.jpg");

    // Rating stars and the pill under them.
    const char* starMasks[] = {"star1Mask.jpg", "Star2Mask.jpg", "Star3Mask.jpg", "Star4Mask.jpg", "Star5Mask.jpg"};
    // For n = 1 to 5, Star<n>.jpg shows n gold stars. The mask names come from the table because
    // their capitalisation differs.
    for (int n = 1; n <= 5; ++n) {
        const QImage s = stars(n);
        save(visibleOf(s), QStringLiteral("Star%1.jpg").arg(n));
        save(maskOf(s), QString::fromLatin1(starMasks[n - 1]));
    }
    pair(starGround(), "rondstarMask.png", "rondstarblanc.jpg");

    // Download and update windows, re-installation assistant.
    pair(pictoStop(false), "StopDown1Mask.jpg", "StopDown1Blanc.jpg");
    pair(pictoStop(true), "StopDown2Mask.jpg", "StopDown2Blanc.jpg");
    pair(pictoDownloadsFolder(), "FolderDownloadMask1.png", "FolderDownloadBlanc1.jpg");
    pair(pictoUpdateOk(), "okupdatenoir.png", "okupdateblanc.jpg");
    pair(pictoReinstall(), "AssreinstallMask.png", "AssreinstallBlanc.jpg");

    // Image button slices.
    {
        const QImage normal = visibleOf(plasticButton(false));
        const QImage pressed = visibleOf(plasticButton(true));
        // Only the unpressed button provides the mask; both states share one body shape. Each
        // slice copies columns s.x to s.x + s.w - 1 over all 25 rows.
        const QImage mask = maskOf(plasticButton(false));
        const struct {
            const char* name;
            int x, w;
        } slices[] = {{"PBButtonLeft", 0, 11}, {"PBButtonMiddle", 11, 5}, {"PBButtonRight", 16, 11}};
        for (const auto& s : slices) {
            const QString n = QString::fromLatin1(s.name);
            // GIF names fall through to staging, each written as "<name>.gif.png".
            save(normal.copy(s.x, 0, s.w, 25), n + ".gif");
            save(pressed.copy(s.x, 0, s.w, 25), n + "Press.gif");
            save(mask.copy(s.x, 0, s.w, 25), n + "Mask.gif");
        }
    }

    // Window furniture and backdrops.
    save(bottomBar(), "barre2bas.png");
    // The dotted name still resolves to the tiff branch of save.
    save(separatorLine(), "fond cadre.001.tiff");
    save(listTab(94, true), "TBListFR1.png");
    save(listTab(102, false), "TBListFR2.png");
    save(listTab(94, false), "TBListFR3.png");
    save(listTab(102, true), "TBListFR4.png");
    save(greyBackground(), "fondgris.png");
    save(welcome(false), "fondbienvenueEN.png");
    save(welcome(true), "fondbienvenueFR.png");
    save(aboutPicture(), "lunaveltabout.png");
    save(assistantBackdrop(), "FondAssistant2.png");
    save(dropArea(), "draganddrop.png");
    save(dropReceived(), "draganddrop2.png");
    save(dropHint(), "DragDownload.png");

    std::printf("picturegen: %d pictures\n", gCount);
    // Success needs every write to have worked and exactly 84 save or stage calls, which is the
    // sum of the calls made above.
    return gOk && gCount == 84 ? 0 : 1;
}
