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
      m_port(static_cast<size_t>(capacity)),
      m_maxIndex(capacity - 1),
      m_count(0) {}

bool CServerList::Add(const std::string& line) {
    return SetAt(m_count, line);
}

namespace {

// A port as a line writes it: 1 to 5 decimal digits, 1 to 65535; 0 when text is none.
uint16_t PortNumber(const std::string& text) {
    if (text.empty() || text.size() > 5)
        return 0;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

// The line's rest after "//" when its host is an IPv6 address in brackets: "[::1]/path",
// "[::1]:2121/path", "user:password@[::1]/path" (a login only when its "@" comes before the
// first "/"). Any other rest is not of this form and returns false with found unset; found set
// with false means the form is broken (no "]", no address, a bad port, nothing but a port).
struct Bracketed {
    std::string user, password, address, path;
    uint16_t port = 0;
};
bool ParseBracketed(const std::string& rest, bool& found, Bracketed& out) {
    found = false;
    const size_t slash = rest.find('/');
    const size_t at = rest.find('@');
    size_t host = 0;
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        if (at + 1 >= rest.size() || rest[at + 1] != '[')
            return false;
        host = at + 1;
        std::string login = rest.substr(0, at);
        // As in every line: the first ":" ends the user name; without one, all is the password.
        const size_t colon = login.find(':');
        if (colon != std::string::npos) {
            out.user = login.substr(0, colon);
            out.password = login.substr(colon + 1);
        } else {
            out.password = login;
        }
    } else if (rest.empty() || rest[0] != '[') {
        return false;
    }
    found = true;
    const size_t close = rest.find(']', host);
    if (close == std::string::npos)
        return false;
    out.address = rest.substr(host + 1, close - host - 1);
    if (!G_IsIpv6Literal(out.address))
        return false;
    size_t next = close + 1;
    if (next < rest.size() && rest[next] == ':') {
        const size_t end = rest.find('/', next);
        if (end == std::string::npos)
            return false;
        out.port = PortNumber(rest.substr(next + 1, end - next - 1));
        if (out.port == 0)
            return false;
        next = end;
    }
    if (next >= rest.size() || rest[next] != '/')
        return false;
    out.path = rest.substr(next + 1);
    return true;
}

}  // namespace

bool G_IsIpv6Literal(const std::string& text) {
    // Up to eight groups of 1 to 4 hex digits split by ":", one "::" standing for one or more
    // groups of zeros, and an IPv4 address in place of the last two groups.
    if (text.empty() || text.find(':') == std::string::npos)
        return false;
    const size_t gap = text.find("::");
    if (gap != std::string::npos && text.find("::", gap + 1) != std::string::npos)
        return false;
    int groups = 0;
    size_t i = 0;
    if (gap == 0)
        i = 2;
    while (i < text.size()) {
        size_t end = text.find(':', i);
        const std::string group = text.substr(i, end == std::string::npos ? end : end - i);
        if (group.find('.') != std::string::npos) {
            if (end != std::string::npos)
                return false;  // the IPv4 part is the last
            int parts = 0;
            size_t j = 0;
            while (j <= group.size()) {
                size_t dot = group.find('.', j);
                if (dot == std::string::npos)
                    dot = group.size();
                const std::string part = group.substr(j, dot - j);
                if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
                    part.find_first_not_of("0123456789") != std::string::npos ||
                    std::stoi(part) > 255)
                    return false;
                ++parts;
                j = dot + 1;
            }
            if (parts != 4)
                return false;
            groups += 2;
            break;
        }
        if (group.empty() || group.size() > 4 ||
            group.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        ++groups;
        if (end == std::string::npos)
            break;
        if (end == gap) {
            i = end + 2;
            if (i == text.size())
                break;  // "1::"
        } else {
            i = end + 1;
            if (i == text.size())
                return false;  // a single ":" at the end
        }
    }
    return gap == std::string::npos ? groups == 8 : groups <= 7;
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
    else if (scheme == "https:")
        m_protocol[slot] = kHttps;
    else if (scheme != "ftp:")
        return false;

    // A rejected line must leave nothing readable behind, so the fields are stored only once
    // the address is known to be there.
    bool bracketed = false;
    Bracketed ipv6;
    if (ParseBracketed(rest, bracketed, ipv6)) {
        m_user[slot] = std::move(ipv6.user);
        m_password[slot] = std::move(ipv6.password);
        m_address[slot] = std::move(ipv6.address);
        m_path[slot] = std::move(ipv6.path);
        m_port[slot] = ipv6.port;
        if (wasFree)
            ++m_count;
        return true;
    }
    if (bracketed)
        return false;

    std::string user = CutField(rest, ":");
    const bool hadAt = rest.find('@') != std::string::npos;
    std::string password = CutField(rest, "@");
    std::string address = CutField(rest, "/");
    if (address.empty())
        return false;

    // A port after the address. With a login in front, the address reads "host:port". Without
    // one, the cuts above took the host for a user name and the port for the address
    // ("host:2121/" gives "host" and "2121"); a user name holding "@" was "password@host".
    uint16_t port = 0;
    if (size_t colon = address.rfind(':'); colon != std::string::npos) {
        port = PortNumber(address.substr(colon + 1));
        if (port == 0 || colon == 0)
            return false;
        address.erase(colon);
    } else if (!hadAt && !user.empty() && user.find('/') == std::string::npos &&
               address.find_first_not_of("0123456789") == std::string::npos) {
        port = PortNumber(address);
        if (port == 0)
            return false;
        address = std::move(user);
        user.clear();
        if (size_t at = address.find('@'); at != std::string::npos) {
            password = address.substr(0, at);
            address.erase(0, at + 1);
        }
        if (address.empty())
            return false;
    }

    m_user[slot] = std::move(user);
    m_password[slot] = std::move(password);
    m_address[slot] = std::move(address);
    m_path[slot] = std::move(rest);
    m_port[slot] = port;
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

uint16_t CServerList::GetPort(int index) const {
    if (index < 0 || index > m_maxIndex || m_address[static_cast<size_t>(index)].empty())
        return 0;
    const size_t slot = static_cast<size_t>(index);
    if (m_port[slot] != 0)
        return m_port[slot];
    switch (m_protocol[slot]) {
        case kFtp:
            return 21;
        case kHttps:
            return 443;
        default:
            return 80;
    }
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
        m_port[i] = 0;
    }
    m_count = 0;
}
