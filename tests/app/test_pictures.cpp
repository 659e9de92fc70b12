#include "support/ProgramFixture.h"

#include "app/App.h"
#include "shell/Pictures.h"

#include <QDir>
#include <QFile>
#include <QImage>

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
