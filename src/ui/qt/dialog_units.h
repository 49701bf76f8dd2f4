// Dialog units to pixels, converted the way the Windows dialog manager converts them.
//
// A dialog unit is a quarter of the dialog font's average character width across and an eighth
// of its character height down. Windows measures the average width over the 52 letters A-Z a-z
// and rounds it, and converts each coordinate on its own with a rounding multiply-divide.
#pragma once

namespace ui::qtview {

struct BaseUnits {
    int x = 0;  // average character width in pixels
    int y = 0;  // character height in pixels
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// a * b / c rounded half away from zero, as Windows' MulDiv.
constexpr int MulDiv(int a, int b, int c) {
    long long p = static_cast<long long>(a) * b;
    bool negative = (p < 0) != (c < 0);
    long long q = ((p < 0 ? -p : p) + (c < 0 ? -c : c) / 2) / (c < 0 ? -c : c);
    return static_cast<int>(negative ? -q : q);
}

// Base units from the width of the 52 letters "A".."Z" "a".."z" set in the font and the
// font's height (ascent plus descent).
constexpr BaseUnits BaseUnitsFromFont(int alphabetWidth, int fontHeight) {
    return BaseUnits{(alphabetWidth / 26 + 1) / 2, fontHeight};
}

constexpr int ToPixelsX(int du, BaseUnits b) {
    return MulDiv(du, b.x, 4);
}
constexpr int ToPixelsY(int du, BaseUnits b) {
    return MulDiv(du, b.y, 8);
}

constexpr PixelRect ToPixels(int x, int y, int cx, int cy, BaseUnits b) {
    return PixelRect{ToPixelsX(x, b), ToPixelsY(y, b), ToPixelsX(cx, b), ToPixelsY(cy, b)};
}

}  // namespace ui::qtview
