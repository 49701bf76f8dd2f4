// The host file layer: the bytes of text and binary mode, the open flags, path spelling, and the
// exclusive open within this process and against another one.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#undef CreateDirectory  // the host layer's own, not the system's macro
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <stdexcept>
#include <string>
#include <utility>

#include "common/open_file.h"
#include "platform/file.h"
#include "platform/host.h"
#include "support/test_support.h"

using testing_support::Bytes;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

// The read flag is zero, so text reading is simply the absence of other bits and a plain 0 opens a
// file for reading as text. The writing sets differ in few bits: 0x1001 creates and writes, adding
// 0x8000 gives binary (0x9001) and adding 0x4000 gives text (0x5001).
constexpr unsigned kReadText = File::modeRead;                                            // 0
constexpr unsigned kReadBinary = File::modeRead | File::typeBinary;                       // 0x8000
constexpr unsigned kWriteBinary = File::modeCreate | File::modeWrite | File::typeBinary;  // 0x9001
constexpr unsigned kReadWriteBinary = File::modeCreate | File::modeReadWrite | File::typeBinary;
constexpr unsigned kWriteText = File::modeCreate | File::modeWrite | File::typeText;  // 0x5001

// The numbers themselves matter, not just the names: on Windows HoldingChild hands the flags to
// another program as a decimal number on its command line.
TEST(HostFile, FlagValues) {
    EXPECT_EQ(kReadText, 0u);
    EXPECT_EQ(kReadBinary, 0x8000u);
    EXPECT_EQ(kWriteBinary, 0x9001u);
    EXPECT_EQ(kReadWriteBinary, 0x9002u);
    EXPECT_EQ(kWriteText, 0x5001u);
}

TEST(HostFile, TextWriteTurnsLineFeedsIntoCrLf) {
    // The bare file names below resolve inside the scratch folder, so it has to exist before the
    // first file is opened.
    ScratchDir dir;
    {
        File f("link.url", kWriteText);
        f.WriteString("[InternetShortcut]\n");
        f.WriteString("URL=http://example.test/\n");
        f.Write("a\r\nb", 4);  // every line feed gains a CR, also one that follows a CR
        f.Close();
    }
    EXPECT_EQ(ReadFile("link.url"), "[InternetShortcut]\r\nURL=http://example.test/\r\na\r\r\nb");
}

TEST(HostFile, TextReadTurnsCrLfIntoLineFeeds) {
    ScratchDir dir;
    // Covers each place a CR can stand: before an LF it disappears, before another character it
    // stays, and as the last byte it must still be delivered although no LF can follow it.
    WriteFile("t.txt", "one\r\ntwo\nthree\rfour\r\n\r\nend\r");
    File f("t.txt", kReadText);
    char buf[64];
    unsigned n = f.Read(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n), "one\ntwo\nthree\rfour\n\nend\r");
}

TEST(HostFile, TextReadStringSplitsLines) {
    ScratchDir dir;
    // A line's ending is stripped whether it is LF or CR LF. An empty line still counts as a
    // successful read, so the loop goes on past it, and the last line is returned although nothing
    // ends it.
    WriteFile("t.txt", "one\r\ntwo\n\r\nlast");
    File f("t.txt", kReadText);
    std::string line;
    std::vector<std::string> lines;
    while (f.ReadString(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
}

TEST(HostFile, CrLfSplitAcrossTheReadBuffer) {
    ScratchDir dir;
    // The CR falls on the last byte of the first 64 KiB buffer, its LF on the first of the next.
    std::string data(65535, 'x');
    // The x's fill offsets 0 to 65534, which puts the CR at 65535 and the LF at 65536. Folding the
    // pair leaves 65537 of the file's 65538 bytes.
    data += "\r\ny";
    WriteFile("big.txt", data);
    File f("big.txt", kReadText);
    // Larger than the file, so that a single Read has to refill the buffer between the CR and the
    // LF.
    std::string out(70000, '\0');
    unsigned n = f.Read(out.data(), 70000);
    out.resize(n);
    EXPECT_EQ(out, std::string(65535, 'x') + "\ny");
}

TEST(HostFile, BinaryMovesBytesUntouched) {
    ScratchDir dir;
    std::string data = "a\nb\r\nc\r" + Bytes(100000, 5);
    {
        File f("b.bin", kWriteBinary);
        f.Write(data.data(), static_cast<unsigned>(data.size()));
        f.Close();
    }
    EXPECT_EQ(ReadFile("b.bin"), data);
    File f("b.bin", kReadBinary);
    // Ten bytes more than were written, so surplus bytes would show up in the count instead of
    // being cut off.
    std::string back(data.size() + 10, '\0');
    unsigned n = f.Read(back.data(), static_cast<unsigned>(back.size()));
    back.resize(n);
    EXPECT_EQ(back, data);
}

TEST(HostFile, CreateEmptiesAnExistingFile) {
    ScratchDir dir;
    WriteFile("x.bin", "old contents");
    {
        // The old contents are 12 bytes and the new ones 3. Without the truncation, reading back
        // from the start would give 12 bytes, which the 16-byte buffer has room for.
        File f("x.bin", kReadWriteBinary);
        f.Write("new", 3);
        EXPECT_EQ(f.Seek(0, File::begin), 0u);
        char buf[16];
        EXPECT_EQ(f.Read(buf, sizeof buf), 3u);
        f.Close();
    }
    EXPECT_EQ(ReadFile("x.bin"), "new");
}

TEST(HostFile, MissingFileThrowsAndOpenFileGivesNull) {
    ScratchDir dir;
    // Caught by hand because the cause inside the exception is checked, not only its type.
    // G_OpenFile below turns the same failure into a null pointer.
    try {
        File f("missing.txt", kReadText);
        FAIL() << "opened a missing file";
    } catch (const FileException& e) {
        EXPECT_EQ(e.m_cause, FileException::fileNotFound);
    }
    EXPECT_EQ(G_OpenFile("missing.txt", kReadText), nullptr);
    EXPECT_EQ(G_OpenFile("", kReadText), nullptr);
    EXPECT_EQ(G_OpenFile(nullptr, kReadText), nullptr);
    EXPECT_FALSE(Exists("missing.txt"));
}

TEST(HostFile, BackslashesAndDoubledSeparatorsNameTheSameFile) {
    ScratchDir dir;
    WriteFile("maps/x.bsp", "bsp");
    for (const char* name : {"maps\\x.bsp", "maps//x.bsp", "maps\\\\x.bsp", "./maps/\\x.bsp"}) {
        // The file is released at the end of each pass. Were it still held, the next spelling
        // would be refused, as it names the same file.
        auto f = G_OpenFile(name, kReadBinary);
        ASSERT_NE(f, nullptr) << name;
        char buf[8];
        // Read fills buf while the arguments are evaluated, before the string's constructor copies
        // from it.
        EXPECT_EQ(std::string(buf, f->Read(buf, sizeof buf)), "bsp") << name;
    }
}

TEST(HostFile, SecondOpenInThisProcessFails) {
    ScratchDir dir;
    WriteFile("setup.ini", "x");
    auto first = G_OpenFile("setup.ini", kReadText);
    ASSERT_NE(first, nullptr);
    // Every spelling and every mode is refused while the first is held.
    EXPECT_EQ(G_OpenFile("setup.ini", kReadText), nullptr);
    EXPECT_EQ(G_OpenFile("./setup.ini", kReadBinary), nullptr);
    EXPECT_EQ(G_OpenFile((dir.Path() + "\\setup.ini").c_str(), kReadBinary), nullptr);
    // This mode would empty the file, so the refusal has to come before any truncation; the
    // contents are compared once the first holder has closed.
    EXPECT_EQ(G_OpenFile("setup.ini", kWriteBinary), nullptr);
    try {
        File f("setup.ini", kReadText);
        FAIL() << "second open succeeded";
    } catch (const FileException& e) {
        EXPECT_EQ(e.m_cause, FileException::sharingViolation);
    }
    first->Close();
    // The refused create did not empty the file (read once it is free: on Windows nobody else
    // may even read it while it is held).
    EXPECT_EQ(ReadFile("setup.ini"), "x");
    // The returned file is a temporary, closed again at the end of this statement.
    EXPECT_NE(G_OpenFile("setup.ini", kReadText), nullptr);
}

TEST(HostFile, ClosedOrDestroyedFileIsFreeAgain) {
    ScratchDir dir;
    WriteFile("a.txt", "x");
    { auto f = G_OpenFile("a.txt", kReadText); }
    auto g = G_OpenFile("a.txt", kReadText);
    ASSERT_NE(g, nullptr);
    // Abort gives up the hold at once, while the object itself lives on to the end of the test.
    g->Abort();
    EXPECT_NE(G_OpenFile("a.txt", kReadText), nullptr);
}

#if defined(_WIN32)
// A second process (q3_helper, beside the test program) that opens the file, tells the
// parent, and holds it until its input ends.
class HoldingChild {
  public:
    // Two pipes join parent and helper: the helper answers on its output and waits on its input.
    // The parent's own ends are made non-inheritable, since a helper holding a copy of the write
    // end of its input would never see that input end. On a failure the constructor just returns,
    // and Started() tells the test.
    HoldingChild(const std::string& path, unsigned flags) {
        const std::string program = testing_support::HelperProgram();
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE upRead, upWrite, downRead, downWrite;
        if (!::CreatePipe(&upRead, &upWrite, &inherit, 0))
            return;
        if (!::CreatePipe(&downRead, &downWrite, &inherit, 0)) {
            ::CloseHandle(upRead);
            ::CloseHandle(upWrite);
            return;
        }
        ::SetHandleInformation(upRead, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(downWrite, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = downRead;
        si.hStdOutput = upWrite;
        si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        std::string command = "\"" + program + "\" hold \"" + path + "\" " + std::to_string(flags);
        PROCESS_INFORMATION pi{};
        BOOL started = ::CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &si, &pi);
        ::CloseHandle(upWrite);
        ::CloseHandle(downRead);
        m_up = upRead;
        m_down = downWrite;
        if (!started)
            return;
        ::CloseHandle(pi.hThread);
        m_process = pi.hProcess;
        char ok = 0;
        DWORD got = 0;
        // Blocks until the helper has tried the open, so the outcome is settled when the
        // constructor returns. The parent has already closed its copy of the write end, so a
        // helper that dies without answering ends the read instead of hanging it.
        m_opened = ::ReadFile(m_up, &ok, 1, &got, nullptr) && got == 1 && ok == 'y';
    }
    // Lets the child close the file and end; returns its exit code.
    int Release() {
        // Closing this pipe is the signal to let go, so it must come before the wait, which has no
        // time limit. Each handle is set to null as it is closed, which makes a second call, such
        // as the destructor's, do nothing but return -1.
        if (m_down != nullptr)
            ::CloseHandle(std::exchange(m_down, nullptr));
        if (m_up != nullptr)
            ::CloseHandle(std::exchange(m_up, nullptr));
        if (m_process == nullptr)
            return -1;
        ::WaitForSingleObject(m_process, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(m_process, &code);
        ::CloseHandle(std::exchange(m_process, nullptr));
        return static_cast<int>(code);
    }
    ~HoldingChild() { Release(); }
    bool Opened() const { return m_opened; }
    bool Started() const { return m_process != nullptr; }

  private:
    HANDLE m_process = nullptr;
    HANDLE m_up = nullptr, m_down = nullptr;
    bool m_opened = false;
};
#else
// A child process that opens the file, tells the parent, and holds it until the parent writes
// one byte to it.
class HoldingChild {
  public:
    // The child is a fork of the test program and leaves only through _exit, so it never runs the
    // rest of the tests or the parent's cleanup. Its exit code is 0 when it opened the file, 1
    // when it was refused, and 3 or 4 when a pipe failed.
    HoldingChild(const std::string& path, unsigned flags) {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            auto f = G_OpenFile(path.c_str(), flags);
            char ok = f ? 'y' : 'n';
            if (::write(up[1], &ok, 1) != 1)
                ::_exit(3);
            char go;
            // Should the parent end without writing, this read returns 0 and the child exits,
            // because it closed its own copy of the write end above.
            if (::read(down[0], &go, 1) != 1)
                ::_exit(4);
            if (f)
                f->Close();
            ::_exit(f ? 0 : 1);
        }
        ::close(up[1]);
        ::close(down[0]);
        m_up = up[0];
        m_down = down[1];
        char ok = 0;
        // Waits for the child's answer, so the file is already held, or refused, when the
        // constructor returns.
        m_opened = ::read(m_up, &ok, 1) == 1 && ok == 'y';
    }
    // Lets the child close the file and end; returns its exit code.
    int Release() {
        char go = 'g';
        if (::write(m_down, &go, 1) != 1)
            return -1;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        ::close(m_up);
        ::close(m_down);
        // Marks the child as collected, so the destructor does not release it a second time;
        // Started() is false from here on.
        m_pid = -1;
        // A child ended by a signal has no exit code and gives -2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    // Ends the child also when a failed ASSERT leaves the test before its own Release.
    ~HoldingChild() {
        if (m_pid > 0)
            Release();
    }
    bool Opened() const { return m_opened; }
    bool Started() const { return m_pid > 0; }

  private:
    pid_t m_pid = -1;
    int m_up = -1, m_down = -1;
    bool m_opened = false;
};
#endif

TEST(HostFile, FileHeldByAnotherProcessCannotBeOpened) {
    ScratchDir dir;
    WriteFile("held.bin", "contents");
    HoldingChild child(dir / "held.bin", kReadBinary);
    // Both are asserted because the refusals below prove something only while the child really
    // holds the file.
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.Opened());
    EXPECT_EQ(G_OpenFile("held.bin", kReadBinary), nullptr);
    EXPECT_EQ(G_OpenFile("held.bin", kWriteBinary), nullptr);
#if defined(_WIN32)
    EXPECT_THROW(ReadFile("held.bin"), std::runtime_error);  // share mode 0: no reader at all
#else
    // Here the hold binds only opens made through the file layer; a plain reader still gets in and
    // shows that the refused create left the contents alone.
    EXPECT_EQ(ReadFile("held.bin"), "contents");
#endif
    EXPECT_EQ(child.Release(), 0);
    EXPECT_EQ(ReadFile("held.bin"), "contents");
    EXPECT_NE(G_OpenFile("held.bin", kReadBinary), nullptr);
}

TEST(HostFile, AnotherProcessCannotOpenAFileHeldHere) {
    ScratchDir dir;
    WriteFile("mine.bin", "contents");
    auto mine = G_OpenFile("mine.bin", kReadBinary);
    ASSERT_NE(mine, nullptr);
    {
        HoldingChild child(dir / "mine.bin", kReadText);
        ASSERT_TRUE(child.Started());
        EXPECT_FALSE(child.Opened());
        // The child was refused, so it had nothing to close and ends with 1.
        EXPECT_EQ(child.Release(), 1);
    }
    mine->Close();
    // A child tries the open just once, in its constructor, so a new one is needed after the file
    // is freed.
    HoldingChild child(dir / "mine.bin", kReadText);
    EXPECT_TRUE(child.Opened());
    EXPECT_EQ(child.Release(), 0);
}

TEST(HostFile, RenameReplacesTheTarget) {
    ScratchDir dir;
    WriteFile("maps/~x.bsp.tmp", "new");
    WriteFile("maps/x.bsp", "old");
    File::Rename("maps\\~x.bsp.tmp", "maps\\x.bsp");
    EXPECT_EQ(ReadFile("maps/x.bsp"), "new");
    EXPECT_FALSE(Exists("maps/~x.bsp.tmp"));
    // A missing source is reported by an exception, not by a return value.
    EXPECT_THROW(File::Rename("maps\\none", "maps\\other"), FileException);
}

TEST(HostPaths, CreateDirectoryAcceptsTrailingAndDoubledSeparators) {
    ScratchDir dir;
    // One level is created per call. False stands both for a folder that exists already and for a
    // missing parent, so the result alone does not tell the two apart.
    EXPECT_TRUE(plat::CreateDirectory("mods\\"));
    EXPECT_FALSE(plat::CreateDirectory("mods\\\\"));  // exists already
    EXPECT_TRUE(plat::CreateDirectory("mods\\\\maps//"));
    EXPECT_FALSE(plat::CreateDirectory("none\\maps\\"));  // parent missing
    EXPECT_TRUE(Exists("mods/maps"));
#ifdef _WIN32
    EXPECT_EQ(plat::NativePath("a\\\\b//c\\"), "a\\\\b//c\\");  // the system takes them as they are
#else
    // Backslashes become slashes and doubled separators fold into one, while the trailing
    // separator is kept.
    EXPECT_EQ(plat::NativePath("a\\\\b//c\\"), "a/b/c/");
#endif
}

}  // namespace
