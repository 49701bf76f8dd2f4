// The resource script of the Windows program against the dialog template table: the script is
// compiled with the cross toolchain's windres and the binary dialog it makes is read back and
// compared, row by row, with the table the other views are built from.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "res/dialog_template.h"
#include "res/resource_script.h"
#include "support/test_support.h"

namespace {

using res::ControlDef;
using res::Kind;

TEST(ResourceScript, NamesEveryControlOnceInTemplateOrder) {
    const std::string rc = res::ResourceScript("/res");
    size_t at = 0;
    for (const ControlDef& c : res::Controls()) {
        const std::string id = ", " + std::to_string(c.id) + ", \"";
        const size_t found = rc.find(id, at);
        ASSERT_NE(found, std::string::npos) << c.id;
        EXPECT_EQ(rc.find(id, found + 1), std::string::npos) << "twice: " << c.id;
        at = found;
    }
    EXPECT_NE(rc.find("128 ICON \"/res/icon128.ico\""), std::string::npos);
    EXPECT_NE(rc.find("129 BITMAP \"/res/side129.bmp\""), std::string::npos);
    EXPECT_NE(rc.find("130 BITMAP \"/res/banner130.bmp\""), std::string::npos);
}

#if !defined(_WIN32)

// ---- reading a compiled .res file ----

struct Reader {
    const std::string& data;
    size_t pos;
    uint16_t Word() {
        if (pos + 2 > data.size())
            throw std::runtime_error("short resource");
        uint16_t v = static_cast<uint8_t>(data[pos]) | static_cast<uint8_t>(data[pos + 1]) << 8;
        pos += 2;
        return v;
    }
    uint32_t Dword() {
        uint32_t lo = Word();
        return lo | static_cast<uint32_t>(Word()) << 16;
    }
    void Align(size_t base) {
        while ((pos - base) % 4 != 0)
            ++pos;
    }
    // A name or ordinal: "#n" for an ordinal, "" for none, else the (ASCII) string.
    std::string NameOrOrdinal() {
        uint16_t first = Word();
        if (first == 0)
            return "";
        if (first == 0xFFFF)
            return "#" + std::to_string(Word());
        std::string s(1, static_cast<char>(first));
        for (uint16_t c = Word(); c != 0; c = Word())
            s += static_cast<char>(c);
        return s;
    }
};

struct Item {
    uint32_t exStyle, style;
    int x, y, cx, cy;
    int32_t id;
    std::string cls, text;
};

struct Dialog {
    uint32_t exStyle = 0, style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string title, font;
    int points = 0;
    std::vector<Item> items;
};

// Finds resource type/name in a .res file and returns its data.
std::optional<std::string> FindResource(const std::string& file, const std::string& type,
                                        const std::string& name) {
    size_t pos = 0;
    while (pos + 8 <= file.size()) {
        Reader r{file, pos};
        const uint32_t dataSize = r.Dword();
        const uint32_t headerSize = r.Dword();
        const std::string t = r.NameOrOrdinal();
        const std::string n = r.NameOrOrdinal();
        const size_t dataAt = pos + headerSize;
        if (t == type && n == name)
            return file.substr(dataAt, dataSize);
        pos = dataAt + dataSize;
        pos = (pos + 3) & ~size_t{3};
    }
    return std::nullopt;
}

short Signed(uint16_t v) {
    return static_cast<short>(v);
}

Dialog ReadDialogEx(const std::string& data) {
    Reader r{data, 0};
    EXPECT_EQ(r.Word(), 1);       // version
    EXPECT_EQ(r.Word(), 0xFFFF);  // extended template
    Dialog d;
    r.Dword();  // help id
    d.exStyle = r.Dword();
    d.style = r.Dword();
    const int count = r.Word();
    d.x = Signed(r.Word());
    d.y = Signed(r.Word());
    d.cx = Signed(r.Word());
    d.cy = Signed(r.Word());
    EXPECT_EQ(r.NameOrOrdinal(), "");  // no menu
    EXPECT_EQ(r.NameOrOrdinal(), "");  // the dialog class
    d.title = r.NameOrOrdinal();
    if ((d.style & 0x40) != 0) {  // DS_SETFONT
        d.points = r.Word();
        r.Word();  // weight
        r.Word();  // italic, charset
        d.font = r.NameOrOrdinal();
    }
    for (int i = 0; i < count; ++i) {
        r.Align(0);
        Item it{};
        r.Dword();  // help id
        it.exStyle = r.Dword();
        it.style = r.Dword();
        it.x = Signed(r.Word());
        it.y = Signed(r.Word());
        it.cx = Signed(r.Word());
        it.cy = Signed(r.Word());
        it.id = static_cast<int32_t>(r.Dword());
        it.cls = r.NameOrOrdinal();
        it.text = r.NameOrOrdinal();
        r.pos += r.Word();  // creation data
        d.items.push_back(it);
    }
    return d;
}

// The class as the dialog manager reads it: a predefined class may be written as its ordinal or
// as its name, in any case.
std::string ClassName(const std::string& written) {
    if (written == "#128")
        return "button";
    if (written == "#129")
        return "edit";
    if (written == "#130")
        return "static";
    std::string lower;
    for (char ch : written)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower;
}

TEST(ResourceScript, CompiledDialogIsTheTable) {
    const char* windres = "x86_64-w64-mingw32-windres";
    if (std::system((std::string("command -v ") + windres + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no " << windres << " on this machine";

    testing_support::ScratchDir dir;
    const std::string resDir = std::string(Q3_SOURCE_DIR) + "/res";
    {
        std::ofstream rc(dir / "installer.rc", std::ios::binary);
        rc << res::ResourceScript(resDir);
    }
    const std::string command = std::string(windres) + " -O res \"" + (dir / "installer.rc") +
                                "\" -o \"" + (dir / "installer.res") + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(dir / "installer.res", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string file = bytes.str();

    // The pictures and the icon are in, under their numbers (icon 128 as a group of images).
    EXPECT_TRUE(FindResource(file, "#2", "#129"));  // RT_BITMAP
    EXPECT_TRUE(FindResource(file, "#2", "#130"));
    EXPECT_TRUE(FindResource(file, "#14", "#128"));  // RT_GROUP_ICON

    std::optional<std::string> data = FindResource(file, "#5", "#102");  // RT_DIALOG
    ASSERT_TRUE(data);
    const Dialog d = ReadDialogEx(*data);
    EXPECT_EQ(d.style, res::kDialogStyle | 0x40u);  // DS_SETFONT comes with the FONT line
    EXPECT_EQ(d.exStyle, res::kDialogExStyle);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.cx, res::kDialogWidth);
    EXPECT_EQ(d.cy, res::kDialogHeight);
    EXPECT_EQ(d.title, "");
    EXPECT_EQ(d.font, res::kFontName);
    EXPECT_EQ(d.points, res::kFontPoints);

    const auto table = res::Controls();
    ASSERT_EQ(d.items.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const ControlDef& c = table[i];
        const Item& it = d.items[i];
        SCOPED_TRACE("control " + std::to_string(c.id));
        EXPECT_EQ(it.id, c.id);
        EXPECT_EQ(ClassName(it.cls), ClassName(res::ControlClass(c.kind)));
        EXPECT_EQ(it.style, res::WindowStyle(c)) << std::hex << it.style;
        EXPECT_EQ(it.exStyle, 0u);
        EXPECT_EQ(it.x, c.x);
        EXPECT_EQ(it.y, c.y);
        EXPECT_EQ(it.cx, c.cx);
        EXPECT_EQ(it.cy, c.cy);
        EXPECT_EQ(it.text, c.image != 0 ? "#" + std::to_string(c.image) : "");
    }
}

#endif  // !_WIN32

}  // namespace
