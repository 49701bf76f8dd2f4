#include "ui/qt/artwork.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <map>

#include "res/dialog_template.h"

// The resource initialiser lives in an object file of this static library that nothing else
// refers to; calling it here keeps the linker from dropping the artwork.
static void InitArtworkResources() {
    Q_INIT_RESOURCE(artwork);
}

namespace ui::qtview {
namespace {

QByteArray ReadResource(const char* path) {
    InitArtworkResources();
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

unsigned Word(const QByteArray& b, qsizetype at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

unsigned Dword(const QByteArray& b, qsizetype at) {
    return Word(b, at) | Word(b, at + 2) << 16;
}

// Makes the pixels that an icon image's AND mask marks transparent. Qt's reader applies the mask
// of 8-bit images but not that of 24-bit ones; Windows applies it to both.
void ApplyMask(const QByteArray& bytes, qsizetype offset, int bpp, QImage& image) {
    const int n = image.width();
    if (bpp >= 32 || n != image.height() || offset + 40 > bytes.size())
        return;
    const qsizetype header = Dword(bytes, offset);
    const qsizetype palette = bpp <= 8 ? 4 * (qsizetype(1) << bpp) : 0;
    const qsizetype stride = ((qsizetype(n) * bpp / 8) + 3) & ~qsizetype(3);
    const qsizetype maskStride = ((n + 31) / 32) * 4;
    const qsizetype mask = offset + header + palette + stride * n;
    if (mask + maskStride * n > bytes.size())
        return;
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < n; ++y) {
        const qsizetype row = mask + maskStride * (n - 1 - y);  // rows are stored bottom-up
        for (int x = 0; x < n; ++x)
            if ((static_cast<unsigned char>(bytes[row + x / 8]) >> (7 - x % 8)) & 1)
                image.setPixel(x, y, 0);
    }
}

}  // namespace

QImage LoadBitmap(int resource) {
    const char* path = resource == res::kBannerBitmap ? ":/q3res/banner130.bmp"
                       : resource == res::kSideBitmap ? ":/q3res/side129.bmp"
                                                      : nullptr;
    if (path == nullptr)
        return {};
    QImage image;
    image.loadFromData(ReadResource(path), "BMP");
    return image;
}

namespace {

// One image of an icon file: a PNG, or a device-independent bitmap whose height counts its AND
// mask too, read as the BMP file it would be (Qt reads BMP itself; its ICO reader is a plugin
// that would have to be found and loaded first, and the bundle does not carry it).
QImage ReadIconImage(const QByteArray& bytes, qsizetype offset, qsizetype length) {
    if (offset < 0 || length < 40 || offset + length > bytes.size())
        return {};
    const QByteArray data = bytes.mid(offset, length);
    QImage image;
    if (data.startsWith("\x89PNG")) {
        image.loadFromData(data, "PNG");
        return image;
    }
    const qsizetype header = Dword(data, 0);
    const int bpp = static_cast<int>(Word(data, 14));
    const qsizetype colours = Dword(data, 32) != 0 ? Dword(data, 32) : bpp <= 8 ? 1 << bpp : 0;
    if (header < 40 || header > length)
        return {};
    QByteArray file("BM", 2);
    auto put32 = [&file](unsigned v) {
        for (int i = 0; i < 4; ++i)
            file.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put32(static_cast<unsigned>(14 + length));
    put32(0);
    put32(static_cast<unsigned>(14 + header + 4 * colours));
    QByteArray dib = data;
    const unsigned height = Dword(data, 8) / 2;  // the colour rows without the mask's
    for (int i = 0; i < 4; ++i)
        dib[8 + i] = static_cast<char>((height >> (8 * i)) & 0xFF);
    file.append(dib);
    image.loadFromData(file, "BMP");
    return image;
}

}  // namespace

std::vector<IconImage> LoadIconImages() {
    QByteArray bytes = ReadResource(":/q3res/icon128.ico");
    std::vector<IconImage> images;
    if (bytes.size() < 6 || Word(bytes, 0) != 0 || Word(bytes, 2) != 1)
        return images;
    const int count = static_cast<int>(Word(bytes, 4));
    if (bytes.size() < 6 + 16 * count)
        return images;
    for (int i = 0; i < count; ++i) {
        const int entry = 6 + 16 * i;
        IconImage image;
        image.size = static_cast<unsigned char>(bytes[entry]);
        if (image.size == 0)
            image.size = 256;
        image.bpp = static_cast<int>(Word(bytes, entry + 6));
        image.image = ReadIconImage(bytes, Dword(bytes, entry + 12), Dword(bytes, entry + 8));
        if (image.image.isNull())
            continue;
        ApplyMask(bytes, Dword(bytes, entry + 12), image.bpp, image.image);
        images.push_back(std::move(image));
    }
    return images;
}

QImage BestIconImage(const std::vector<IconImage>& images, int size) {
    const IconImage* best = nullptr;
    for (const IconImage& image : images)
        if (image.size == size && (best == nullptr || image.bpp > best->bpp))
            best = &image;
    return best != nullptr ? best->image : QImage();
}

QIcon MakeWindowIcon(const std::vector<IconImage>& images) {
    std::map<int, bool> sizes;
    for (const IconImage& image : images)
        sizes[image.size] = true;
    QIcon icon;
    for (const auto& [size, unused] : sizes)
        icon.addPixmap(QPixmap::fromImage(BestIconImage(images, size)));
    return icon;
}

}  // namespace ui::qtview
