// The servers that may supply missing required files, parsed from the script's
// files_inetpaths lines: "ftp://user:password@address/path", "http://address/path" or
// "https://address/path", each with an optional ":port" after the address (21, 80 and 443 without
// one). An IPv6 address stands in brackets ("http://[::1]:8080/path"); the list keeps it bare
// ("::1"), and each host writes it as its library wants it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CServerList {
  public:
    explicit CServerList(int capacity);

    // Parses one script line into the next free slot; true when it was accepted.
    bool Add(const std::string& line);
    bool SetAt(int index, const std::string& line);
    // Copies a stored entry; false (outputs untouched) for an index outside the list or a free
    // slot.
    bool GetAt(int index, uint8_t& protocol, std::string& address, std::string& path,
               std::string& user, std::string& password) const;
    // The port of a stored entry: the line's own, else the protocol's (21, 80, 443); 0 for an
    // index outside the list or a free slot.
    uint16_t GetPort(int index) const;
    int GetCount() const { return m_count; }
    bool HasFtpServer() const;
    bool HasHttpServer() const;
    // Empties every slot (the program fills its list once; tests load many scripts).
    void Clear();

    // The protocol of an entry.
    static constexpr uint8_t kFtp = 0;
    static constexpr uint8_t kHttp = 1;
    static constexpr uint8_t kHttps = 2;  // counts as HTTP for the check box and the mask
    // The bits of a protocol mask: which kinds of server a download may use.
    static constexpr int kFtpBit = 1;
    static constexpr int kHttpBit = 2;
    static constexpr int MaskBit(uint8_t protocol) { return protocol == kFtp ? kFtpBit : kHttpBit; }

  private:
    std::vector<uint8_t> m_protocol;
    std::vector<std::string> m_address;
    std::vector<std::string> m_path;
    std::vector<std::string> m_user;
    std::vector<std::string> m_password;
    std::vector<uint16_t> m_port;  // 0: the protocol's own
    int m_maxIndex;
    int m_count;
};

// An IPv6 address as written between the brackets of a URL ("::1", "2001:db8::7",
// "::ffff:127.0.0.1"); no zone, no brackets.
bool G_IsIpv6Literal(const std::string& text);

// Cuts line at the first sep: returns the text before it and removes it and sep from the front
// of line. Without sep: returns "" and leaves line alone.
std::string CutField(std::string& line, const std::string& sep);
