// The artwork files of res/: their headers as the Windows resource compiler needs them, Qt can
// read them, the view carries exactly these files, and the generator still makes them.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "qt_test_util.h"
#include "res/dialog_template.h"
#include "support/test_support.h"
#include "ui/qt/artwork.h"

namespace {

using testing_support::ReadFile;

// Q3_SOURCE_DIR has to expand to a string, since it starts the path to which the folder and the
// file name are added.
std::string ResPath(const char* name) {
    return std::string(Q3_SOURCE_DIR) + "/res/" + name;
}

// Little-endian, low byte first: the bytes 36 04 give 0x0436, which is 1078. The casts stop a char
// above 0x7F from being sign-extended into the upper bits. A read past the end throws from at(),
// so a truncated file fails the test instead of giving stray values.
uint32_t U16(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b.at(at)) | static_cast<uint8_t>(b.at(at + 1)) << 8;
}
// U16 returns an unsigned 32-bit value, so shifting the upper half by 16 cannot overflow a signed
// int.
uint32_t U32(const std::string& b, size_t at) {
    return U16(b, at) | U16(b, at + 2) << 16;
}
// The sign matters for heights: a top-down picture 120 rows high stores 0xFFFFFF88, which reads as
// -120 here and fails the comparison with 120.
int32_t I32(const std::string& b, size_t at) {
    return static_cast<int32_t>(U32(b, at));
}

// Holds decoded values and is not laid over the file's bytes: planes and bpp take two bytes each
// in the file and are widened here.
struct InfoHeader {
    uint32_t size;
    int32_t width, height;
    uint32_t planes, bpp, compression, imageSize, coloursUsed;
};

// The argument at is where the header itself starts: 14 in a BMP, after the file header, but the
// image's own offset in an icon, which has no such file header. The resolution fields at 24 and 28
// are skipped.
InfoHeader ReadInfoHeader(const std::string& b, size_t at) {
    return {U32(b, at),      I32(b, at + 4),  I32(b, at + 8),  U16(b, at + 12),
            U16(b, at + 14), U32(b, at + 16), U32(b, at + 20), U32(b, at + 32)};
}

struct BitmapCase {
    const char* file;
    int resource;
    int width, height;
};

// GoogleTest finds this by the argument's type; without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const BitmapCase& c, std::ostream* os) {
    *os << c.file;
}

class BitmapFile : public testing::TestWithParam<BitmapCase> {};

TEST_P(BitmapFile, IsAnUncompressedBottomUp8BitBmpOfItsSize) {
    const BitmapCase& c = GetParam();
    const std::string b = ReadFile(ResPath(c.file));
    // Stops here on a short file, because the fields read below lie within the first 54 bytes.
    ASSERT_GE(b.size(), 14u + 40u + 1024u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(U32(b, 2), b.size()) << "file size field";
    const InfoHeader h = ReadInfoHeader(b, 14);
    EXPECT_EQ(h.size, 40u) << "BITMAPINFOHEADER";
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height) << "positive: bottom-up rows";
    EXPECT_EQ(h.planes, 1u);
    EXPECT_EQ(h.bpp, 8u);
    EXPECT_EQ(h.compression, 0u) << "BI_RGB";
    // Rows are padded to a multiple of four bytes: a width of 310 gives 312, and 39 gives 40.
    const uint32_t stride = (c.width + 3) & ~3u;
    EXPECT_EQ(h.imageSize, stride * c.height);
    EXPECT_EQ(h.coloursUsed, 256u);
    EXPECT_EQ(U32(b, 10), 14u + 40u + 256u * 4u) << "pixels follow the palette";
    // An exact size also rules out trailing bytes: the banner must have 1078 + 312 * 120 = 38518.
    EXPECT_EQ(b.size(), 14u + 40u + 1024u + stride * c.height);
}

TEST_P(BitmapFile, QtReadsItAsAnIndexedImageAndTheViewCarriesTheSameFile) {
    qt_test::App();
    const BitmapCase& c = GetParam();
    QImage fromFile(QString::fromStdString(ResPath(c.file)));
    ASSERT_FALSE(fromFile.isNull());
    EXPECT_EQ(fromFile.size(), QSize(c.width, c.height));
    EXPECT_EQ(fromFile.format(), QImage::Format_Indexed8);
    QImage built = ui::qtview::LoadBitmap(c.resource);
    EXPECT_EQ(built, fromFile) << "the library's resource is the file of res/";
}

INSTANTIATE_TEST_SUITE_P(Artwork, BitmapFile,
                         testing::Values(BitmapCase{"banner130.bmp", res::kBannerBitmap, 310, 120},
                                         BitmapCase{"side129.bmp", res::kSideBitmap, 39, 398}),
                         [](const testing::TestParamInfo<BitmapCase>& p) {
                             // GoogleTest allows only letters, digits and underscores here, so the
                             // file name with its dot cannot serve. A further case needs its own
                             // branch, or its name would repeat Side129.
                             return std::string(p.param.resource == res::kBannerBitmap ? "Banner130"
                                                                                       : "Side129");
                         });

TEST(IconFile, HoldsSixImagesOfThreeSizesAtEightAndTwentyFourBits) {
    const std::string b = ReadFile(ResPath("icon128.ico"));
    ASSERT_GE(b.size(), 6u);
    EXPECT_EQ(U16(b, 0), 0u);
    EXPECT_EQ(U16(b, 2), 1u) << "type 1: icon";
    ASSERT_EQ(U16(b, 4), 6u);
    std::set<std::pair<int, int>> seen;
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        // The directory follows a 6-byte header with 16 bytes an entry, so the last entry, 5,
        // starts at 86.
        const size_t e = 6 + 16 * i;
        const int n = static_cast<uint8_t>(b.at(e));
        EXPECT_EQ(static_cast<uint8_t>(b.at(e + 1)), n) << "square";
        EXPECT_EQ(static_cast<uint8_t>(b.at(e + 2)), 0) << "256 colours or more";
        EXPECT_EQ(U16(b, e + 4), 1u) << "planes";
        const uint32_t bpp = U16(b, e + 6);
        const uint32_t bytes = U32(b, e + 8);
        const uint32_t offset = U32(b, e + 12);
        // Widened before adding, so that a huge offset does not wrap round in 32 bits and pass.
        ASSERT_LE(static_cast<size_t>(offset) + bytes, b.size());
        seen.insert({n, static_cast<int>(bpp)});

        const InfoHeader h = ReadInfoHeader(b, offset);
        EXPECT_EQ(h.size, 40u);
        EXPECT_EQ(h.width, n);
        EXPECT_EQ(h.height, 2 * n) << "colour image and mask";
        EXPECT_EQ(h.bpp, bpp);
        EXPECT_EQ(h.compression, 0u);
        const uint32_t stride = ((n * bpp / 8) + 3) & ~3u;
        // The mask has one bit a pixel, in rows padded to 32 bits: 16 and 32 pixels take 4 bytes,
        // 48 pixels take 8.
        const uint32_t maskStride = ((n + 31) / 32) * 4;
        const uint32_t palette = bpp == 8 ? 1024 : 0;
        // For 16 pixels at 8 bits this is 40 + 1024 + 16 * 16 + 4 * 16 = 1384 bytes.
        EXPECT_EQ(bytes, 40 + palette + stride * n + maskStride * n);
    }
    const std::set<std::pair<int, int>> expected{{16, 8},  {32, 8},  {48, 8},
                                                 {16, 24}, {32, 24}, {48, 24}};
    // Six entries and six different pairs: a repeated image would collapse in the set and leave
    // another pair missing.
    EXPECT_EQ(seen, expected);
}

TEST(IconFile, QtReadsEveryImageWithATransparentCorner) {
    qt_test::App();
    std::vector<ui::qtview::IconImage> images = ui::qtview::LoadIconImages();
    ASSERT_EQ(images.size(), 6u);
    for (const ui::qtview::IconImage& image : images) {
        SCOPED_TRACE(std::to_string(image.size) + " px, " + std::to_string(image.bpp) + " bpp");
        EXPECT_EQ(image.image.size(), QSize(image.size, image.size));
        EXPECT_EQ(qAlpha(image.image.pixel(0, 0)), 0) << "the rounded corner is masked";
        EXPECT_EQ(qAlpha(image.image.pixel(image.size / 2, image.size / 2)), 255);
    }
    EXPECT_EQ(ui::qtview::BestIconImage(images, 32).size(), QSize(32, 32));
    // A size that the file lacks gives a null image, not the nearest one scaled.
    EXPECT_TRUE(ui::qtview::BestIconImage(images, 24).isNull());
}

TEST(ArtworkGenerator, MakesExactlyTheCommittedFiles) {
    testing_support::ScratchDir dir;
    const std::string command = std::string(Q3_PYTHON) + " " + Q3_SOURCE_DIR +
                                "/tools/make_artwork.py " + dir.Path() + " > /dev/null";
    // Without a successful run there would be nothing to compare, so the test ends here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"banner130.bmp", "side129.bmp", "icon128.ico"})
        EXPECT_TRUE(ReadFile(dir / name) == ReadFile(ResPath(name))) << name;
}

}  // namespace
