/*
 * Checks the generated artwork by drawing it, writing it to a temporary folder and reading it back
 * through QImageReader. The lists from pictures() and animations() say which files renderAll must
 * produce and at what size, while findPicture gives single pictures whose pixels are examined
 * directly. GIF output is compared with the same palette reduction the test runs itself, and
 * catalogue entries go from readCatalogue into renderProfiles. Each test that writes files has its
 * own folder.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include <QFile>
#include <QImageReader>

#include "Artwork.h"
#include "ControlsTest.h"
#include "Gif.h"
#include "TestSupport.h"

using namespace brindle::art;

namespace {

class ArtworkTest : public ::testing::Test {
protected:
    void SetUp() override { controlstest::app(); }
};

// Reading stops at the first failed read, so a damaged frame looks like the end of the file and an
// unreadable file gives an empty list. Callers therefore check the frame count before they index.
// QImage equality also compares pixel formats, which is why each frame is converted to RGB32.
std::vector<QImage> readAllFrames(const QString& path, int* loops = nullptr)
{
    QImageReader reader(path, "gif");
    std::vector<QImage> frames;
    QImage f;
    while (reader.read(&f))
        frames.push_back(f.convertToFormat(QImage::Format_RGB32));
    if (loops)
        *loops = reader.loopCount();
    return frames;
}

TEST_F(ArtworkTest, EveryPictureIsWrittenAtItsListedSize)
{
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    QString error;
    ASSERT_TRUE(renderAll(folder, &error)) << error.toStdString();

    std::set<QString> files;
    for (const Picture& p : pictures()) {
        // Two entries with one name would write to the same path, and one picture would be lost.
        EXPECT_TRUE(files.insert(p.file).second) << "listed twice: " << p.file.toStdString();
        QImageReader reader(folder + "/" + p.file);
        EXPECT_EQ(reader.format(), QByteArray("png")) << p.file.toStdString();
        EXPECT_EQ(reader.size(), p.size) << p.file.toStdString();
    }
    for (const Animation& a : animations()) {
        const std::vector<QImage> frames = readAllFrames(folder + "/" + a.file);
        // An assertion that ends the test, because front() on an empty list is undefined.
        ASSERT_GT(frames.size(), 1u) << a.file.toStdString();
        EXPECT_EQ(frames.front().size(), a.size);
        // The middle frame is compared because the last frame of a loop may look much like the
        // first. With two frames the index is 1, so a frame is not compared with itself.
        EXPECT_NE(frames.front(), frames[frames.size() / 2]) << a.file.toStdString() << " does not move";
    }
}

TEST_F(ArtworkTest, StripsHoldFourEqualFramesOfTheControlSizes)
{
    struct Case {
        const char* file;
        QSize frame;
    };
    const Case cases[] = {{"Skin/edit_strip.png", {37, 51}},      {"Skin/btn_close.png", {38, 17}},
                          {"Skin/btn_ok.png", {82, 25}},          {"Skin/btn_browse.png", {21, 21}},
                          {"Skin/btn_open_folder.png", {89, 22}}, {"Skin/scroll_up.png", {17, 17}},
                          {"Skin/scroll_track.png", {17, 443}},   {"Skin/scroll_track_440.png", {17, 440}},
                          {"Skin/scroll_thumb.png", {17, 25}},    {"Skin/top_exit.png", {26, 20}},
                          {"Skin/btn_page.png", {114, 26}}};
    for (const Case& c : cases) {
        const Picture* p = findPicture(QString::fromLatin1(c.file));
        ASSERT_NE(p, nullptr) << c.file;
        // The frames lie side by side: a 37 x 51 edit frame needs a strip of 148 x 51.
        EXPECT_EQ(p->size, QSize(c.frame.width() * 4, c.frame.height())) << c.file;
        // The four frames differ: each state is visible.
        const QImage img = p->draw();
        std::set<QByteArray> distinct;
        for (int k = 0; k < 4; ++k) {
            // copy() gives the frame a buffer of its own, so its bytes start at the frame and not
            // at the strip. QByteArray then copies them, since f is gone after this pass. Two
            // equal frames would collapse in the set and leave fewer than four.
            const QImage f = img.copy(k * c.frame.width(), 0, c.frame.width(), c.frame.height());
            distinct.insert(QByteArray(reinterpret_cast<const char*>(f.constBits()), f.sizeInBytes()));
        }
        EXPECT_EQ(distinct.size(), 4u) << c.file;
    }
}

TEST_F(ArtworkTest, TheRowMaskKeepsTheThumbnailAndTextOpaque)
{
    // Grey in the mask stands for opacity: 255 shows the row, 0 the list background. QRect's
    // right() and bottom() are inclusive, so the loops below cover x 4 to 133 and y 1 to 100 for
    // the thumbnail.
    const QImage mask = findPicture("Skin/row_mask.png")->draw();
    const QImage row = findPicture("Skin/row_current.png")->draw();
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 654; ++x) {
            // Equal channels let the later checks read red alone.
            const QRgb m = mask.pixel(x, y);
            ASSERT_TRUE(qRed(m) == qGreen(m) && qGreen(m) == qBlue(m)) << x << "," << y;
        }
    // The thumbnail at (4,1) 130 x 100 and everything drawn from x 141 must show fully.
    for (const QRect& r : {QRect(4, 1, 130, 100), QRect(141, 4, 480, 97)})
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ASSERT_EQ(qRed(mask.pixel(x, y)), 255) << x << "," << y;
    // Between rows the list background shows through.
    EXPECT_EQ(qRed(mask.pixel(0, 109)), 0);
    EXPECT_EQ(qRed(mask.pixel(653, 0)) < 255, true);
    // The row picture carries no transparency itself; that comes from the mask.
    EXPECT_FALSE(row.hasAlphaChannel());
}

TEST_F(ArtworkTest, TheSplashIsAPngWithTransparentEdges)
{
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    ASSERT_TRUE(renderAll(folder, nullptr));
    QImageReader reader(folder + "/App_date.dat");
    // The format is recognised from the content, as the .dat ending says nothing about PNG.
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage img = reader.read();
    ASSERT_TRUE(img.hasAlphaChannel());
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(img.width() / 2, img.height() / 2)), 255);
}

TEST_F(ArtworkTest, GifFramesReadBackExactly)
{
    testsupport::TempDir dir;
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    auto noise = [&](int colors) {
        // One frame has 30,000 pixels, against the 4096 codes a GIF's LZW table can hold.
        QImage img(200, 150, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const int v = static_cast<int>(rng() % static_cast<unsigned>(colors));
                // With three colours, v gives (0,0,0), (37,91,1) and (74,182,2). Blue equals v up
                // to 255, so those values give distinct colours.
                img.setPixel(x, y, qRgb(v * 37 % 256, v * 91 % 256, v));
            }
        return img;
    };
    struct Case {
        const char* name;
        std::vector<QImage> frames;
    };
    QImage flat(5, 3, QImage::Format_RGB32);
    flat.fill(qRgb(10, 20, 30));
    const Case cases[] = {
        {"one colour", {flat, flat}},
        {"few colours", {noise(3), noise(3), noise(3)}},
        // Enough codes to fill the LZW table and restart it.
        {"full palette", {noise(256), noise(256)}},
        {"too many colours", {noise(4000)}},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromStdString(dir.file(std::string(c.name) + ".gif"));
        QString error;
        ASSERT_TRUE(writeGif(path, c.frames, 5, &error)) << error.toStdString();
        int loops = 0;
        const std::vector<QImage> back = readAllFrames(path, &loops);
        // The loop below indexes c.frames by the frames read back, so the counts must agree first.
        ASSERT_EQ(back.size(), c.frames.size()) << c.name;
        EXPECT_EQ(loops, -1) << c.name; // loops for ever
        // One palette is built from all frames together. The frames read back are compared with
        // the quantized originals, so a colour changed by the reduction does not count as an
        // error.
        const std::vector<QRgb> palette = gifPalette(c.frames);
        EXPECT_LE(palette.size(), 256u);
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_EQ(back[i], gifQuantize(c.frames[i], palette)) << c.name << " frame " << i;
    }
    // An empty frame list and frames of different sizes (5 x 3 with 200 x 150) are both refused.
    EXPECT_FALSE(writeGif(QString::fromStdString(dir.file("none.gif")), {}, 5));
    EXPECT_FALSE(writeGif(QString::fromStdString(dir.file("mixed.gif")), {flat, noise(2)}, 5));
}

TEST_F(ArtworkTest, CatalogueNamesAreReadAndOnlyPlainFileNamesKept)
{
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("format.dat"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<Product>\n"
            "<Format Number=\"1\" Ext=\".mp4\" Label=\"MP4\" Picture=\"mp4\" CategoryId=\"2\">\n"
            "  <Name>MP4 Video</Name>\n"
            "<Format Number=\"2\" Ext=\".mkv\" Label=\"MKV\" Picture=\"../../etc/evil\" CategoryId=\"2\">\n"
            "  <Name>Escaping</Name>\n"
            "<Format Number=\"3\" Ext=\".avi\" Label=\"AVI\" Picture=\"sub/avi\" CategoryId=\"2\">\n"
            "<Format Number=\"4\" Ext=\".mp3\" Label=\"MP3\" Picture=\"mp3\" CategoryId=\"3\">\n"
            "  <Name>MP3 Audio</Name>\n"
            "<Format Number=\"5\" Ext=\".mp4\" Label=\"MP4\" Picture=\"mp4\" CategoryId=\"4\">\n"
            "  <Enclist>\"a\" \"b\" \"c\" \"d\"</Enclist>\n"
            "</Product>\n");
    // Closing flushes QFile's buffer, so readCatalogue finds the whole text.
    f.close();
    QStringList skipped;
    const std::vector<ProfileArt> got = readCatalogue(path, &skipped);
    // Formats 2 and 3 are skipped for the slash in their picture names. Format 5 repeats "mp4" and
    // is dropped without being reported; the first entry stays, with category 2. The label comes
    // from the Name element, not the Label attribute.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].picture, "mp4");
    EXPECT_EQ(got[0].label, "MP4 Video");
    EXPECT_EQ(got[0].category, 2);
    EXPECT_EQ(got[1].picture, "mp3");
    EXPECT_EQ(got[1].ext, ".mp3");
    EXPECT_EQ(skipped, (QStringList{"../../etc/evil", "sub/avi"}));

    // The picture name becomes part of two output paths, a tile and a larger format picture, so
    // "../../etc/evil" would lead out of the folder.
    ASSERT_TRUE(renderProfiles(got, QString::fromStdString(dir.path().string()), nullptr));
    EXPECT_EQ(QImageReader(QString::fromStdString(dir.file("Skin/Tiles/mp4.png"))).size(), QSize(82, 107));
    EXPECT_EQ(QImageReader(QString::fromStdString(dir.file("Format/mp3.png"))).size(), QSize(200, 230));
}

} // namespace
