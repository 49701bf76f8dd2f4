// Bitmaps 129 and 130 and icon 128, read from the files of res/ built into the library as Qt
// resources. Private to the Qt view.
#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

namespace ui::qtview {

struct IconImage {
    int size = 0;  // pixels square
    int bpp = 0;   // bits per pixel of the image in the file
    QImage image;
};

// Bitmap 129 or 130; a null image for any other number.
QImage LoadBitmap(int resource);
// Every image of icon 128, in the file's order.
std::vector<IconImage> LoadIconImages();
// The image Windows would draw for an icon of the given size: that size at the most bits per
// pixel; a null image when the icon has no image of that size.
QImage BestIconImage(const std::vector<IconImage>& images, int size);
// The window icon: for each size the image with the most bits per pixel.
QIcon MakeWindowIcon(const std::vector<IconImage>& images);

}  // namespace ui::qtview
