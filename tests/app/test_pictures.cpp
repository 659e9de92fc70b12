#include "catalogue/CatalogueXml.h"
#include "support/EventPump.h"
#include "support/HttpTestServer.h"
#include "support/ProgramFixture.h"
#include "support/ProgressiveJpeg.h"
#include "support/TestData.h"

#include "app/App.h"
#include "catalogue/Mainwin.h"
#include "framework/HTMLViewer.h"
#include "framework/PictureDecode.h"
#include "framework/PictureView.h"
#include "framework/WebView.h"
#include "shell/Pictures.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>

#include <memory>
#include <ostream>

namespace {

constexpr bool hasMask(std::nullptr_t) { return false; }
constexpr bool hasMask(fw::PicturePtr (*)()) { return true; }

class Pictures : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        _InitFileTypes();
        _NewAppInstance();
    }
    std::string file(const char* name) const { return resourcesPath() + "/" + pictures::fileNameOf(name); }
    // Grey level of the mask at a point: 0 opaque, 255 transparent.
    static int maskAt(const fw::PicturePtr& p, int x, int y) { return qGray(p->Mask(false)->image().pixel(x, y)); }
};

} // namespace

TEST_F(Pictures, EveryBundledPictureReads)
{
    EXPECT_EQ(pictures::itemCount(), 84);
#define CHECK_PICTURE(name, fileName, mask)                                                                            \
    {                                                                                                                  \
        fw::PicturePtr p = name();                                                                                     \
        ASSERT_TRUE(p) << #name;                                                                                       \
        EXPECT_GT(p->Width(), 0);                                                                                      \
        if (hasMask(mask)) {                                                                                           \
            ASSERT_TRUE(p->HasMask()) << #name;                                                                        \
            EXPECT_EQ(p->Mask(false)->Width(), p->Width()) << #name;                                                   \
        }                                                                                                              \
    }
    LUNAVELT_PICTURES(CHECK_PICTURE)
#undef CHECK_PICTURE
    EXPECT_STREQ(pictures::fileNameOf("fondcadre001"), "fond cadre.001.tiff");
}

TEST_F(Pictures, AnAccessorReadsOnceAndSharesItsPicture)
{
    fw::PicturePtr light = connexionbaseOuiMask();
    ASSERT_TRUE(light);
    // the mask picture was loaded by the masked accessor and is the same object
    fw::PicturePtr maskPicture = connexionbaseOuiBlanc();
    QFile::remove(QString::fromStdString(file("connexionbaseOuiBlanc")));
    QFile::remove(QString::fromStdString(file("connexionbaseOuiMask")));
    EXPECT_EQ(connexionbaseOuiMask(), light);
    EXPECT_EQ(connexionbaseOuiBlanc(), maskPicture);

    // one FlagMask serves the four flags
    EXPECT_EQ(FlagMask(), FlagMask());
    EXPECT_TRUE(En()->HasMask() && Fr()->HasMask());
}

TEST_F(Pictures, TheMaskIsDrawnOnlyWhenThePictureLoads)
{
    fw::PicturePtr star = AddFav();
    ASSERT_TRUE(star);
    const int cx = star->Width() / 2, cy = star->Height() / 2;
    // a caller draws into the mask: every later user sees it, and no call redraws the mask
    star->Mask(false)->graphics().ForeColor = fw::RGB(255, 255, 255);
    star->Mask(false)->graphics().FillRect(0, 0, star->Width(), star->Height());
    EXPECT_EQ(maskAt(AddFav(), cx, cy), 255);
}

TEST_F(Pictures, AMissingFileIsReadAgainUntilItArrives)
{
    const QString path = QString::fromStdString(file("AddFav"));
    const QString aside = path + ".aside";
    ASSERT_TRUE(QFile::rename(path, aside));
    EXPECT_EQ(AddFav(), nullptr);
    EXPECT_EQ(AddFav(), nullptr);
    // the masked accessor never read its mask file
    QFile::remove(QString::fromStdString(file("AddFavMask")));
    EXPECT_EQ(AddFavMask(), nullptr);

    ASSERT_TRUE(QFile::rename(aside, path));
    fw::PicturePtr now = AddFav();
    ASSERT_TRUE(now);
    EXPECT_EQ(AddFav(), now);
}

// A picture decoded ahead is the one its accessor gives, masks included, and its file is
// read once.
TEST_F(Pictures, APictureDecodedAheadIsTheOneItsAccessorGives)
{
    fw::PicturePtr direct = AddFav();
    ASSERT_TRUE(direct && direct->HasMask());
    const QImage pixels = direct->image();
    const QImage mask = direct->Mask(false)->image();
    pictures::resetCacheForTests();

    pictures::decodeAhead({AddFav, fondbienvenueFR});
    pictures::decodeAhead({fondbienvenueFR, AddFav}); // a second ask starts nothing new
    fw::PicturePtr ahead = AddFav();
    ASSERT_TRUE(ahead && ahead->HasMask());
    EXPECT_EQ(ahead->image(), pixels);
    EXPECT_EQ(ahead->Mask(false)->image(), mask) << "the mask is drawn on the decoded picture";
    EXPECT_EQ(AddFav(), ahead);

    fw::PicturePtr backdrop = fondbienvenueFR();
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(
        backdrop->image(),
        QImage(QString::fromStdString(file("fondbienvenueFR"))).convertToFormat(QImage::Format_ARGB32_Premultiplied));

    // once loaded, asking again decodes nothing: the file may go
    QFile::remove(QString::fromStdString(file("fondbienvenueFR")));
    pictures::decodeAhead({fondbienvenueFR});
    EXPECT_EQ(fondbienvenueFR(), backdrop);
}

// The name's suffix chooses the decoder, and only it: no file is guessed at, so reading one
// loads no other image plug-in.
TEST_F(Pictures, AFileIsReadByTheFormatItsNameGives)
{
    QImage source(7, 5, QImage::Format_RGB32);
    source.fill(QColor(10, 120, 200));
    const std::string dir = m_root.path().toStdString() + "/named";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
    const struct {
        const char* name;
        const char* format; // nullptr: not a picture
        bool reads;
    } cases[] = {{"plain.png", "PNG", true}, {"photo.jpg", "JPG", true},  {"UPPER.PNG", "PNG", true},
                 {"lies.jpg", "PNG", false}, {"no-suffix", "PNG", false}, {"text.png", nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString(dir + "/" + c.name);
        if (c.format) {
            ASSERT_TRUE(source.save(path, c.format));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a picture at all");
        }
        const fw::PicturePtr p = fw::Picture::Open(path.toStdString());
        if (!c.reads) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Width(), 7);
        EXPECT_EQ(p->Height(), 5);
    }
}

// Whatever the order the pictures are asked for, and however far the workers got, each file
// gives its own pixels once; what is not a picture gives nothing, and untaken decodes end with
// their queue.
TEST_F(Pictures, ADecodeQueueGivesEachFileItsOwnPicture)
{
    const std::string dir = m_root.path().toStdString() + "/queued";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
    std::vector<fw::String> paths;
    std::vector<QImage> expected;
    for (int i = 0; i < 12; ++i) {
        QImage source(30 + i, 20, QImage::Format_RGB32);
        source.fill(QColor(10 * i, 120, 255 - 10 * i));
        paths.push_back(dir + "/p" + std::to_string(i) + (i % 2 ? ".png" : ".bmp"));
        ASSERT_TRUE(source.save(QString::fromStdString(paths.back())));
        expected.push_back(source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    paths.push_back(dir + "/missing.png");
    const std::vector<std::size_t> order{12, 11, 0, 5, 1, 10, 2, 9, 3, 8, 4, 7, 6};
    for (const int workers : {0, 1, 3}) {
        SCOPED_TRACE(workers);
        fw::PictureDecodeQueue queue(paths, workers);
        ASSERT_EQ(queue.size(), paths.size());
        for (const std::size_t i : order) {
            const fw::PicturePtr p = queue.take(i);
            if (i == 12) {
                EXPECT_EQ(p, nullptr);
                continue;
            }
            ASSERT_TRUE(p) << i;
            EXPECT_EQ(p->image(), expected[i]) << i;
            EXPECT_EQ(queue.take(i), nullptr) << "taken twice: " << i;
        }
        EXPECT_EQ(queue.take(paths.size()), nullptr);
    }
    for (const int workers : {1, 2}) {
        fw::PictureDecodeQueue abandoned(paths, workers);
        EXPECT_TRUE(abandoned.take(paths.size() - 2));
    }
}

namespace {

const QColor kIconColour(20, 160, 90);

// The part of the view's frame that shows the icon's colour.
QRect colouredRect(QWidget* view)
{
    const QImage image = view->grab().toImage();
    QRect found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == kIconColour)
                found |= QRect(x, y, 1, 1);
    return found;
}

struct ViewerEvents {
    std::vector<std::string> seen; // begin, progress, complete in the order they came
    // Records the viewer's events, passing each on to the window's own handler.
    void watch(fw::HTMLViewer& viewer)
    {
        auto begin = viewer.DocumentBegin;
        auto progress = viewer.DocumentProgressChanged;
        auto complete = viewer.DocumentComplete;
        viewer.DocumentBegin = [this, begin](const fw::String& url) {
            seen.push_back("begin");
            if (begin)
                begin(url);
        };
        viewer.DocumentProgressChanged = [this, progress](const fw::String& url, int32_t percent) {
            if (seen.empty() || seen.back() != "progress")
                seen.push_back("progress");
            if (progress)
                progress(url, percent);
        };
        viewer.DocumentComplete = [this, complete](const fw::String& url) {
            seen.push_back("complete");
            if (complete)
                complete(url);
        };
    }
};

// The record's icon view with an icon served on 127.0.0.1.
class IconView : public ProgramFixture {
protected:
    void showIcon(const QByteArray& icon, const std::string& type = "image/png")
    {
        m_http.serve("/icon.png", {.reply = Reply::Whole, .body = icon.toStdString(), .type = type});
        RecordXml record("Iconic");
        record.icon = m_http.url("/icon.png");
        writeSettings({.launchCheck = "noupdate", .language = "French"});
        writeCatalogue(catalogueXml(dateXml("date", "2026-01-01") + recordXml(record)));
        startProgram();
        Mainwin()->Show();
        events.watch(*Mainwin()->HTMLViewer1);
        selectRecord("Iconic");
    }
    bool waitShown()
    {
        fw::HTMLViewer& viewer = *Mainwin()->HTMLViewer1;
        return pumpUntil(
            [&] { return viewer.PageShown() && !events.seen.empty() && events.seen.back() == "complete"; });
    }
    HttpTestServer m_http;
    ViewerEvents events;
};

struct Fit {
    const char* name;
    QSize picture;
    QSize drawn; // centred in the 150 x 140 view
};

void PrintTo(const Fit& f, std::ostream* os) { *os << f.name; }

class IconFit : public IconView, public ::testing::WithParamInterface<Fit> { };

} // namespace

// A picture is drawn by the view itself: no engine starts, the picture is centred, never scaled
// up, scaled down to the view with its shape kept, and nothing scrolls.
TEST_P(IconFit, IsDrawnWithoutTheEngineAndFitsTheView)
{
    showIcon(pngBytes(GetParam().picture.width(), GetParam().picture.height(), kIconColour));
    ASSERT_TRUE(waitShown());
    fw::HTMLViewer& viewer = *Mainwin()->HTMLViewer1;
    EXPECT_EQ(events.seen, (std::vector<std::string>{"begin", "progress", "complete"}));
    EXPECT_EQ(viewer.rendererPid(), 0);
    EXPECT_FALSE(harness::plugInLoaded(fw::kWebPlugInFile)) << "the web engine was loaded for a picture";
    EXPECT_EQ(viewer.PageText(), "");

    QWidget* frame = viewer.widget();
    ASSERT_EQ(frame->size(), QSize(150, 140));
    const QSize drawn = GetParam().drawn;
    const QRect expected(QPoint((150 - drawn.width()) / 2, (140 - drawn.height()) / 2), drawn);
    // the edges of a scaled picture blend with the background
    const QRect coloured = colouredRect(frame);
    if (drawn == GetParam().picture)
        EXPECT_EQ(coloured, expected);
    else
        EXPECT_TRUE(expected.contains(coloured) && coloured.contains(expected.adjusted(1, 1, -1, -1)))
            << coloured.x() << "," << coloured.y() << " " << coloured.width() << "x" << coloured.height();
    for (const QScrollBar* bar : frame->findChildren<QScrollBar*>())
        EXPECT_FALSE(bar->isVisible());

    auto* picture = frame->findChild<fw::PictureView*>();
    ASSERT_TRUE(picture);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(picture);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), m_http.url("/icon.png"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconFit,
                         ::testing::Values(Fit{"Small", {64, 64}, {64, 64}},
                                           Fit{"AsLargeAsTheViewAllows", {128, 128}, {128, 128}},
                                           Fit{"ExactlyTheView", {150, 140}, {150, 140}},
                                           Fit{"Wide", {600, 200}, {150, 50}}, Fit{"Tall", {100, 560}, {25, 140}}),
                         [](const ::testing::TestParamInfo<Fit>& info) { return std::string(info.param.name); });

namespace {

// A PNG whose header is sound and whose picture data is not.
QByteArray corruptPng()
{
    QImage noise(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) & 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    for (qsizetype i = 60; i < bytes.size() - 16; i += 3)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    return bytes;
}

struct Refused {
    const char* name;
    QByteArray body;
};

void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class IconRefused : public IconView, public ::testing::WithParamInterface<Refused> { };

} // namespace

// A picture refused by its header or by its decoder is a failed page: its events in their
// order, an empty view, and still no engine.
TEST_P(IconRefused, IsAFailedPage)
{
    showIcon(GetParam().body);
    ASSERT_TRUE(waitShown());
    fw::HTMLViewer& viewer = *Mainwin()->HTMLViewer1;
    EXPECT_EQ(events.seen, (std::vector<std::string>{"begin", "progress", "complete"}));
    EXPECT_FALSE(Mainwin()->ProgressWheel1->Visible());
    EXPECT_EQ(viewer.PageText(), "");
    EXPECT_EQ(viewer.rendererPid(), 0);
    auto* picture = viewer.widget()->findChild<fw::PictureView*>();
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->hasPicture());
    EXPECT_FALSE(harness::plugInLoaded(fw::kWebPlugInFile));
}

INSTANTIATE_TEST_SUITE_P(Pictures, IconRefused,
                         ::testing::Values(Refused{"HeaderWithoutASize",
                                                   QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, '\0')},
                                           Refused{"PastThePixelCap", pngBytes(4100, 4100, kIconColour)},
                                           Refused{"DataThatDoesNotDecode", corruptPng()}),
                         [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

namespace {

QByteArray saved(const char* format)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(kIconColour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // lossless, so the view shows the icon's colour
    image.save(&buffer, format, QByteArray(format) == "webp" ? 100 : -1);
    return bytes;
}

// An 8 x 8 GIF of the icon's colour (Qt writes none).
QByteArray gifBytes()
{
    return QByteArray("GIF89a\x08\x00\x08\x00\xf0\x00\x00\x14\xa0\x5a\x00\x00\x00\x21\xf9\x04\x00\x00\x00\x00\x00\x2c"
                      "\x00\x00\x00\x00\x08\x00\x08\x00\x00\x02\x07\x84\x8f\xa9\xcb\xed\x5d\x00\x00\x3b",
                      48);
}

// An icon whose directory lists 16 x 16 and whose entry holds a PNG of 4100 x 4100.
QByteArray icoHoldingALargePng()
{
    const QByteArray png = pngBytes(4100, 4100, kIconColour);
    QByteArray ico("\0\0\1\0\1\0", 6);
    ico += QByteArray("\x10\x10\0\0\1\0\x20\0", 8);
    for (const uint32_t v : {uint32_t(png.size()), uint32_t(22)})
        for (int i = 0; i < 4; ++i)
            ico += char((v >> (8 * i)) & 0xFF);
    return ico + png;
}

struct Format {
    const char* name;
    QByteArray (*body)();
    const char* type; // as the server says
    bool drawn;
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

class IconFormat : public IconView, public ::testing::WithParamInterface<Format> { };

} // namespace

// Only the formats a web engine draws are decoded: PNG, JPEG, GIF, WebP, BMP and ICO. Every
// other picture is a failed page whatever its type, and never reaches a decoder of the program.
TEST_P(IconFormat, IsDrawnOnlyWhenAWebEngineWouldDrawIt)
{
    showIcon(GetParam().body(), GetParam().type);
    ASSERT_TRUE(waitShown());
    fw::HTMLViewer& viewer = *Mainwin()->HTMLViewer1;
    EXPECT_EQ(events.seen, (std::vector<std::string>{"begin", "progress", "complete"}));
    EXPECT_EQ(viewer.rendererPid(), 0);
    EXPECT_FALSE(harness::plugInLoaded(fw::kWebPlugInFile));
    auto* picture = viewer.widget()->findChild<fw::PictureView*>();
    ASSERT_TRUE(picture);
    if (!GetParam().drawn) {
        EXPECT_FALSE(picture->hasPicture());
        return;
    }
    ASSERT_TRUE(picture->hasPicture());
    const QColor centre = picture->picture().pixelColor(picture->picture().rect().center());
    EXPECT_NEAR(centre.red(), kIconColour.red(), 8);
    EXPECT_NEAR(centre.green(), kIconColour.green(), 8);
    EXPECT_NEAR(centre.blue(), kIconColour.blue(), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, IconFormat,
    ::testing::Values(Format{"Png", [] { return saved("png"); }, "image/png", true},
                      Format{"Jpeg", [] { return saved("jpeg"); }, "image/jpeg", true},
                      Format{"Gif", gifBytes, "image/gif", true},
                      Format{"Webp", [] { return saved("webp"); }, "image/webp", true},
                      Format{"Bmp", [] { return saved("bmp"); }, "image/bmp", true},
                      Format{"Ico", [] { return saved("ico"); }, "image/x-icon", true},
                      Format{"PngServedAsText", [] { return saved("png"); }, "text/plain", true},
                      Format{"Tiff", [] { return saved("tiff"); }, "image/tiff", false},
                      Format{"TiffServedAsBytes", [] { return saved("tiff"); }, "application/octet-stream", false},
                      Format{"Pbm", [] { return saved("pbm"); }, "image/x-portable-bitmap", false},
                      Format{"Pgm", [] { return saved("pgm"); }, "image/x-portable-graymap", false},
                      Format{"PpmServedAsText", [] { return saved("ppm"); }, "text/plain", false},
                      Format{"Xbm", [] { return saved("xbm"); }, "image/x-xbitmap", false},
                      Format{"XpmServedAsText", [] { return saved("xpm"); }, "text/plain", false},
                      Format{"Wbmp", [] { return saved("wbmp"); }, "image/vnd.wap.wbmp", false},
                      Format{"Icns", [] { return saved("icns"); }, "image/icns", false},
                      Format{"ProgressiveJpegOfTooManyScans", [] { return progressiveJpeg(64, 64, fw::kJpegScans); },
                             "image/jpeg", false},
                      Format{"IcoHoldingAPngPastThePixelCap", icoHoldingALargePng, "image/x-icon", false}),
    [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

namespace {

struct Dropped {
    const char* name;
    // what happens to the first picture while it decodes
    void (*meanwhile)(std::unique_ptr<fw::PictureView>& view, int& secondDone);
};

void PrintTo(const Dropped& d, std::ostream* os) { *os << d.name; }

class PictureDecode : public ProgramFixture, public ::testing::WithParamInterface<Dropped> { };

} // namespace

// What a decode under way delivers for a picture replaced, cleared or whose view went is
// dropped: it is never drawn and its caller never hears of it.
TEST_P(PictureDecode, ForAPictureLeftIsDropped)
{
    auto view = std::make_unique<fw::PictureView>();
    view->resize(150, 140);
    bool firstDone = false;
    int secondDone = 0;
    view->showPicture(pngBytes(2000, 2000, Qt::red), fw::HTMLViewer::kPicturePixels,
                      [&firstDone](bool) { firstDone = true; });
    GetParam().meanwhile(view, secondDone);
    // the decode dropped has left its thread
    ASSERT_TRUE(pumpUntil([] { return fw::PictureDecode::pending() == 0; }));
    processEvents();
    EXPECT_FALSE(firstDone);
    if (!view)
        return;
    if (secondDone == 0) {
        EXPECT_FALSE(view->hasPicture());
        return;
    }
    ASSERT_TRUE(pumpUntil([&] { return secondDone == 1 && view->hasPicture(); }));
    EXPECT_EQ(view->picture().size(), QSize(64, 32));
    EXPECT_EQ(view->picture().pixelColor(0, 0), QColor(Qt::blue));
}

INSTANTIATE_TEST_SUITE_P(
    Views, PictureDecode,
    ::testing::Values(Dropped{"ReplacedByANewerPicture",
                              [](std::unique_ptr<fw::PictureView>& view, int& secondDone) {
                                  view->showPicture(pngBytes(64, 32, Qt::blue), fw::HTMLViewer::kPicturePixels,
                                                    [&secondDone](bool ok) { secondDone += ok ? 1 : 100; });
                              }},
                      Dropped{"Cleared", [](std::unique_ptr<fw::PictureView>& view, int&) { view->clear(); }},
                      Dropped{"ViewGone", [](std::unique_ptr<fw::PictureView>& view, int&) { view.reset(); }}),
    [](const ::testing::TestParamInfo<Dropped>& info) { return std::string(info.param.name); });

// A new size decodes the picture again for it: never past its own size, never kept larger than
// the view.
TEST_F(Pictures, APictureViewFitsThePictureAgainWhenResized)
{
    fw::PictureView view;
    view.resize(150, 140);
    view.show(); // a hidden view hears of its new size only when shown
    bool done = false;
    view.showPicture(pngBytes(600, 200, Qt::red), fw::HTMLViewer::kPicturePixels, [&done](bool ok) { done = ok; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(view.picture().size(), QSize(150, 50));
    for (const auto& [to, decoded] : {std::pair{QSize(300, 300), QSize(300, 100)},
                                      {QSize(1000, 900), QSize(600, 200)},
                                      {QSize(60, 200), QSize(60, 20)}}) {
        view.resize(to);
        EXPECT_TRUE(pumpUntil([&, decoded = decoded] { return view.picture().size() == decoded; }))
            << to.width() << " wide: " << view.picture().width();
        EXPECT_EQ(view.pictureRect().size(), decoded);
    }
}
