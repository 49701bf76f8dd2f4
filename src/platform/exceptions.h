// Failures of the host's file and internet calls.
//
// The error reports print the Object texts "CFileException" and "CInternetException" for these.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

// What both failures carry: the message the system or the server gave (it may be empty).
class HostException {
  public:
    // The message text; false when the exception has none.
    bool GetErrorMessage(std::string& text) const {
        if (m_message.empty())
            return false;
        text = m_message;
        return true;
    }

    std::string m_message;

  protected:
    explicit HostException(std::string message) : m_message(std::move(message)) {}
};

class FileException : public HostException {
  public:
    // Cause codes, numbered as the Windows class library numbers them.
    enum Cause {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    FileException(int cause, std::string message, std::string fileName = {})
        : HostException(std::move(message)), m_cause(cause), m_fileName(std::move(fileName)) {}

    int m_cause;
    std::string m_fileName;
};

class InternetException : public HostException {
  public:
    InternetException(uint32_t error, std::string message)
        : HostException(std::move(message)), m_dwError(error) {}

    uint32_t m_dwError;
};
