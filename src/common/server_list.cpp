#include "common/server_list.h"

std::string CutField(std::string& line, const std::string& sep) {
    size_t at = line.find(sep);
    if (at == std::string::npos)
        return {};
    std::string field = line.substr(0, at);
    line.erase(0, at + sep.size());
    return field;
}

CServerList::CServerList(int capacity)
    : m_protocol(static_cast<size_t>(capacity)),
      m_address(static_cast<size_t>(capacity)),
      m_path(static_cast<size_t>(capacity)),
      m_user(static_cast<size_t>(capacity)),
      m_password(static_cast<size_t>(capacity)),
      m_maxIndex(capacity - 1),
      m_count(0) {}

bool CServerList::Add(const std::string& line) {
    return SetAt(m_count, line);
}

bool CServerList::SetAt(int index, const std::string& line) {
    if (index < 0 || index > m_maxIndex)
        return false;
    const size_t slot = static_cast<size_t>(index);
    std::string rest = line;
    const bool wasFree = m_address[slot].empty();

    const std::string scheme = CutField(rest, "//");
    m_protocol[slot] = kFtp;
    if (scheme == "http:")
        m_protocol[slot] = kHttp;
    else if (scheme != "ftp:")
        return false;

    // A rejected line must leave nothing readable behind, so the fields are stored only once
    // the address is known to be there.
    std::string user = CutField(rest, ":");
    std::string password = CutField(rest, "@");
    std::string address = CutField(rest, "/");
    if (address.empty())
        return false;

    m_user[slot] = std::move(user);
    m_password[slot] = std::move(password);
    m_address[slot] = std::move(address);
    m_path[slot] = std::move(rest);
    if (wasFree)
        ++m_count;
    return true;
}

bool CServerList::GetAt(int index, uint8_t& protocol, std::string& address, std::string& path,
                        std::string& user, std::string& password) const {
    if (index < 0 || index > m_maxIndex)
        return false;
    const size_t slot = static_cast<size_t>(index);
    if (m_address[slot].empty())
        return false;
    protocol = m_protocol[slot];
    address = m_address[slot];
    path = m_path[slot];
    user = m_user[slot];
    password = m_password[slot];
    return true;
}

bool CServerList::HasFtpServer() const {
    for (int i = 0; i < m_count; ++i)
        if (m_protocol[static_cast<size_t>(i)] == kFtp)
            return true;
    return false;
}

bool CServerList::HasHttpServer() const {
    for (int i = 0; i < m_count; ++i)
        if (m_protocol[static_cast<size_t>(i)] != kFtp)
            return true;
    return false;
}

void CServerList::Clear() {
    for (size_t i = 0; i < m_address.size(); ++i) {
        m_protocol[i] = 0;
        m_address[i].clear();
        m_path[i].clear();
        m_user[i].clear();
        m_password[i].clear();
    }
    m_count = 0;
}
