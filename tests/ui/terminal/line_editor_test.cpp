// The terminal view's pure parts: the line editor of the folder box and the chooser's prompt,
// and what the chooser takes for a folder.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "ui/terminal/folder_chooser.h"
#include "ui/terminal/line_editor.h"

namespace {

using ui::terminal::Key;
using ui::terminal::LineEditor;

// Feeds keys to the line editor and paths to the folder chooser and compares the results, with no
// terminal involved. Ctrl builds the character a terminal sends for a control key: 'h' gives 8 and
// 'u' gives 21. The editor cases each start from a text and a caret position, apply their keys in
// order and check both text and caret, while the chooser cases run against real folders in a
// scratch directory.
Key Ctrl(char c) {
    return Key::Char(static_cast<wchar_t>(c - 'a' + 1));
}

struct EditCase {
    const char* name;
    std::wstring text;
    // Must not exceed the length of the text, because the test reaches it only by moving left from
    // the end.
    size_t caret;  // where the caret stands before the keys
    std::vector<Key> keys;
    std::wstring expected;
    size_t expectedCaret;
};

TEST(LineEditor, EachKeyEditsOrMovesAsOnALine) {
    // Which characters are printable is the locale's to say, as in the terminal view.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    const EditCase cases[] = {
        {"TypesAtTheCaret", L"/gme", 2, {Key::Char(L'a')}, L"/game", 3},
        {"BackspaceAtTheStartDoesNothing", L"abc", 0, {Key::Of(Key::Backspace)}, L"abc", 0},
        {"BackspaceAndCtrlH", L"abcd", 4, {Key::Of(Key::Backspace), Ctrl('h')}, L"ab", 2},
        {"DeleteAndCtrlD", L"abcd", 1, {Key::Of(Key::Delete), Ctrl('d')}, L"ad", 1},
        {"DeleteAtTheEndDoesNothing", L"ab", 2, {Key::Of(Key::Delete)}, L"ab", 2},
        {"HomeEndAndTheirControlKeys", L"abc", 1, {Key::Of(Key::End), Ctrl('a')}, L"abc", 0},
        {"LeftRightStopAtTheEnds",
         L"ab",
         0,
         {Key::Of(Key::Left), Key::Of(Key::Right), Key::Of(Key::Right), Key::Of(Key::Right)},
         L"ab",
         2},
        {"CtrlUTakesWhatStandsBefore", L"/old/new", 5, {Ctrl('u')}, L"new", 0},
        {"CtrlKTakesWhatStandsAfter", L"/old/new", 5, {Ctrl('k')}, L"/old/", 5},
        {"CtrlWTakesTheWordBeforeUpToASlash", L"/games/quake3", 13, {Ctrl('w')}, L"/games/", 7},
        {"CtrlWTakesBlanksFirst", L"a b  ", 5, {Ctrl('w')}, L"a ", 2},
        {"WideCharacters", L"", 0, {Key::Char(L'Ü'), Key::Char(L'ß')}, L"Üß", 2},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        LineEditor editor(c.text);
        // A new editor has its caret behind the last character, so it is walked back to the
        // starting place; this relies on Left working.
        while (editor.Caret() > c.caret)
            editor.Apply(Key::Of(Key::Left));
        // True means the key is one the editor handles, not that something changed: Backspace at
        // the start returns true as well.
        for (const Key& key : c.keys)
            EXPECT_TRUE(editor.Apply(key));
        EXPECT_EQ(editor.Text(), c.expected);
        EXPECT_EQ(editor.Caret(), c.expectedCaret);
    }
}

TEST(LineEditor, KeysThatAreNotItsOwnChangeNothing) {
    LineEditor editor(L"abc");
    // False leaves the key to the caller. Control characters without an editing meaning, such as
    // 27, 3 and the tab, are refused and not inserted as text.
    for (const Key& key : {Key::Of(Key::Up), Key::Of(Key::PageDown), Key::Of(Key::Enter),
                           Key::Of(Key::BackTab), Key::Char(27), Key::Char(L'\t'), Key::Char(3)})
        EXPECT_FALSE(editor.Apply(key));
    EXPECT_EQ(editor.Text(), L"abc");
    EXPECT_EQ(editor.Caret(), 3u);
}

TEST(FolderChooser, TakesAFolderOrAFileInsideOne) {
    testing_support::ScratchDir dir;
    // Only this folder exists, which is what separates the Quake3 rows from the Missing one.
    std::filesystem::create_directories(dir / "Games/Quake3");
    const std::string games = dir / "Games";
    struct Case {
        std::string typed;
        // Empty when the input leads to no existing folder.
        std::optional<std::string> folder;
    };
    // An existing folder is taken with a closing separator added if it lacks one. Otherwise the
    // last part counts as a file name and is cut off, provided the folder before it exists.
    // Backslashes are understood and come back as typed. A bare file name has no folder part, so
    // it is refused like empty input.
    const Case cases[] = {
        {games + "/Quake3", games + "/Quake3/"},
        {games + "/Quake3/", games + "/Quake3/"},
        {games + "/Quake3/readme.txt", games + "/Quake3/"},  // need not exist
        {games + "\\Quake3\\baseq3.pk3", games + "\\Quake3\\"},
        {games + "/Missing/readme.txt", std::nullopt},
        {"readme.txt", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::terminal::ChosenFolder(c.typed), c.folder) << c.typed;
}

}  // namespace
