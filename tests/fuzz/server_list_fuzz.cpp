// Feeds arbitrary lines to CServerList::Add and compares every outcome with a plain reading of
// the line syntax: scheme "ftp:", "http:" or "https:", "//", an optional user and ":", an
// optional password and "@", a non-empty address with an optional ":port", "/", the path; or an
// IPv6 address in brackets (checked with the C library's inet_pton) where the host begins.
#include <arpa/inet.h>

#include <cstdint>
#include <string>

#include "common/server_list.h"

namespace {

// A failed condition traps at once, so the fuzzer reports a crash and keeps the input that caused
// it.
void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// One line taken apart; the fuzz target fills one from Parse and one from the list, then compares
// them field by field.
struct Entry {
    uint8_t protocol = 0;
    std::string address, path, user, password;
    uint16_t port = 0;
};

// 1 to 5 digits, 1 to 65535; 0 otherwise.
uint16_t Port(const std::string& text) {
    // The length and digit tests come before std::stoul, which would throw on empty or non-numeric
    // text and on huge numbers. Leading zeros pass: "00080" gives 80, while "65536" gives 0.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const unsigned long value = std::stoul(text);
    return value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

// Splits at the first sep and drops it. Without a sep the field is emptied but rest stays whole,
// so the next cut starts from the same text.
bool Cut(std::string& rest, char sep, std::string& field) {
    size_t at = rest.find(sep);
    if (at == std::string::npos) {
        field.clear();
        return false;
    }
    field = rest.substr(0, at);
    rest.erase(0, at + 1);
    return true;
}

// Expects a fresh Entry. On false it may already have filled some fields, so they count only after
// true.
bool Parse(const std::string& line, Entry& e) {
    size_t slashes = line.find("//");
    if (slashes == std::string::npos)
        return false;
    const std::string scheme = line.substr(0, slashes);
    if (scheme == "ftp:")
        e.protocol = 0;
    else if (scheme == "http:")
        e.protocol = 1;
    else if (scheme == "https:")
        e.protocol = 2;
    else
        return false;
    std::string rest = line.substr(slashes + 2);
    e.port = e.protocol == 0 ? 21 : e.protocol == 1 ? 80 : 443;
    // "[v6]..." or "login@[v6]..." with the "@" before the first "/".
    const size_t slash = rest.find('/');
    const size_t at = rest.find('@');
    // An "@" behind the first "/" belongs to the path: in "[::1]/a@b" there is no login and the
    // bracket is sought at the start.
    const bool login = at != std::string::npos && (slash == std::string::npos || at < slash);
    if (login ? rest.compare(at + 1, 1, "[") == 0 : rest.compare(0, 1, "[") == 0) {
        std::string host = rest;
        if (login) {
            std::string who = rest.substr(0, at);
            host = rest.substr(at + 1);
            // A login without ":" is all password: "bob@[::1]/" gives no user and the password
            // "bob", just as "bob@host/" does below.
            if (!Cut(who, ':', e.user))
                e.user.clear();
            e.password = who;
        }
        const size_t close = host.find(']');
        if (close == std::string::npos)
            return false;
        e.address = host.substr(1, close - 1);
        in6_addr bytes;
        // (inet_pton reads up to a NUL byte, which no address holds.)
        if (e.address.find_first_of(std::string("%\0", 2)) != std::string::npos ||
            inet_pton(AF_INET6, e.address.c_str(), &bytes) != 1)
            return false;
        std::string after = host.substr(close + 1);
        // For "[::1]:8080/maps" this cuts the digits "8080" and leaves "maps" as the path. A port
        // with no "/" after it is refused.
        if (after.compare(0, 1, ":") == 0) {
            std::string digits;
            after.erase(0, 1);
            if (!Cut(after, '/', digits))
                return false;
            e.port = Port(digits);
            if (e.port == 0)
                return false;
            e.path = after;
            return true;
        }
        if (after.compare(0, 1, "/") != 0)
            return false;
        e.path = after.substr(1);
        return true;
    }
    // The order of the cuts decides the result: "bob:pw@host:8080/q3" gives "bob", "pw",
    // "host:8080" and the path "q3".
    Cut(rest, ':', e.user);
    const bool hadAt = Cut(rest, '@', e.password);
    if (!Cut(rest, '/', e.address) || e.address.empty())
        return false;
    e.path = rest;
    e.port = e.protocol == 0 ? 21 : e.protocol == 1 ? 80 : 443;
    // "user:password@host:port/": the address holds the port. "host:port/" without a login: the
    // host was cut as the user and the port as the address ("bob@host:port/": "bob@host").
    const size_t colon = e.address.rfind(':');
    if (colon != std::string::npos) {
        e.port = Port(e.address.substr(colon + 1));
        e.address.erase(colon);
        return e.port != 0 && !e.address.empty();
    }
    // "host:8080/q3" arrives here with user "host" and address "8080", and leaves with address
    // "host", port 8080 and no user. A "/" in the user means the ":" came from beyond the first
    // "/", so nothing is moved.
    if (!hadAt && !e.user.empty() && e.user.find('/') == std::string::npos &&
        e.address.find_first_not_of("0123456789") == std::string::npos) {
        e.port = Port(e.address);
        e.address = e.user;
        e.user.clear();
        const size_t at = e.address.find('@');
        if (at != std::string::npos) {
            e.password = e.address.substr(0, at);
            e.address.erase(0, at + 1);
        }
        return e.port != 0 && !e.address.empty();
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CServerList list(10);
    bool anyFtp = false, anyHttp = false;
    size_t start = 0;
    // With "<=", empty input still tests one empty line, and so does a final newline.
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;

        // The count is also the index a newly added entry must get, so reading there must fail if
        // the line was refused.
        const int before = list.GetCount();
        Entry expected;
        const bool valid = Parse(line, expected);
        const bool added = list.Add(line);
        // The list was made for 10 entries, so a valid line beyond that must be refused too.
        Check(added == (valid && before < 10));
        Check(list.GetCount() == before + (added ? 1 : 0));

        Entry got;
        // No scheme has the number 77, so a failed GetAt that writes the protocol shows up below.
        got.protocol = 77;
        const bool read =
            list.GetAt(before, got.protocol, got.address, got.path, got.user, got.password);
        Check(read == added);
        if (added) {
            Check(got.protocol == expected.protocol && got.address == expected.address &&
                  got.path == expected.path && got.user == expected.user &&
                  got.password == expected.password);
            Check(list.GetPort(before) == expected.port);
            anyFtp |= expected.protocol == 0;
            anyHttp |= expected.protocol != 0;
        } else {
            Check(got.protocol == 77);
        }
        // Checked after refused lines as well, which must leave both answers unchanged; https
        // counts as HTTP.
        Check(list.HasFtpServer() == anyFtp && list.HasHttpServer() == anyHttp);
    }
    return 0;
}
