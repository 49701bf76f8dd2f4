// Shared test helpers: a scratch folder that is also the current directory, file helpers and a
// capture of the diagnostic output.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder below the system's temporary folder, made the current directory for the
// test's lifetime; removed with everything in it afterwards.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return m_path; }
    // Path() + "/" + relative
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

  private:
    std::string m_path;
    std::string m_previous;
};

// A new empty folder below the system's temporary folder, named stem-XXXXXXXX.
std::string MakeTempDir(const std::string& stem);

void WriteFile(const std::string& path, const std::string& bytes);  // creates parent folders
std::string ReadFile(const std::string& path);                      // throws when missing
bool Exists(const std::string& path);
std::string Bytes(size_t count, unsigned seed = 1);  // a deterministic pattern
// The SHA-256 of bytes in lower-case hexadecimal, as a script pins a file.
std::string Sha256Hex(const std::string& bytes);
// A file of size bytes that takes no room on the disk (a sparse file: it reads as zeros); creates
// parent folders. For the sizes past 2 and 4 GiB.
void WriteSparseFile(const std::string& path, uint64_t size);
uint64_t FileSize(const std::string& path);  // throws when missing

// q3_helper(.exe), the helper program beside the test program (tests/support/helper.cpp).
std::string HelperProgram();
// Runs the helper with these arguments, waits for it to end, puts what it wrote into output and
// returns its exit code.
int RunHelper(const std::vector<std::string>& arguments, std::string& output);
#if defined(_WIN32)
// Starts program with exactly this command line, waits for it to end and returns its output.
std::string RunForOutput(const std::string& program, const std::string& commandLine);
#endif

// Collects every diagnostic line while alive; silences the output again afterwards.
class DebugCapture {
  public:
    DebugCapture();
    ~DebugCapture();
    std::vector<std::string> Lines();
    std::string All();

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Sets the pacing to 0 for a test and back to what it was afterwards.
class NoPauses {
  public:
    NoPauses();
    ~NoPauses();

  private:
    double m_previous;
};

}  // namespace testing_support
