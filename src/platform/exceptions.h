// Failures of the host's file and internet calls.
//
// The error reports print the Object texts "CFileException" and "CInternetException" for these.
#pragma once

#include <cstdint>
#include <string>

class FileException {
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
        : m_cause(cause), m_message(std::move(message)), m_fileName(std::move(fileName)) {}

    // The message text; false when the exception has none.
    bool GetErrorMessage(std::string& text) const {
        if (m_message.empty()) return false;
        text = m_message;
        return true;
    }

    int m_cause;
    std::string m_message;
    std::string m_fileName;
};

class InternetException {
public:
    InternetException(uint32_t error, std::string message)
        : m_dwError(error), m_message(std::move(message)) {}

    bool GetErrorMessage(std::string& text) const {
        if (m_message.empty()) return false;
        text = m_message;
        return true;
    }

    uint32_t m_dwError;
    std::string m_message;
};
