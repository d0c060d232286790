/*
 * Pure string checks, with no shared state, behind the login window's navigation decisions.
 * ParseLoginAddress splits an address into scheme, host, port and path; SameHost and IsRedirect
 * compare those parts; FindQueryValue reads one decoded query item. DecideNavigation tests for the
 * redirect first, then allows only https on the sign-in or redirect origin (or about:blank), and
 * passes what it allows to WatchNavigation, which settles whether the login ends.
 */
#include "LoginNavigation.h"

#include <cctype>

namespace {

// Matched as a plain substring anywhere in the address, host and path included.
const std::string ACCESS_DENIED = "access_denied";

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "+" stays as it is: a query value reads as the URL parser gives it.
std::string PercentDecode(const std::string& text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Needs two hex digits after '%': "%41" becomes "A", while "%4" or "%zz" is copied
        // literally.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0)
        {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Skips the two digits. Decoded output is not decoded again, so "%2541" gives "%41".
            i += 2;
        }
        else
        {
            decoded += text[i];
        }
    }
    return decoded;
}

bool SameHost(const LoginAddress& a, const LoginAddress& b)
{
    return a.valid && b.valid && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

} // namespace

std::string FindQueryValue(const std::string& address, const std::string& key)
{
    const size_t query = address.find('?');
    if (query == std::string::npos)
        return std::string();
    std::string items = address.substr(query + 1);
    const size_t fragment = items.find('#');
    if (fragment != std::string::npos)
        items.erase(fragment);
    const std::string wanted = Lower(key);
    size_t start = 0;
    // The <= visits the empty item after a trailing '&'; the empty check below skips it, and start
    // = end + 1 past the end stops the loop.
    while (start <= items.size())
    {
        size_t end = items.find('&', start);
        if (end == std::string::npos)
            end = items.size();
        const std::string item = items.substr(start, end - start);
        const size_t equals = item.find('=');
        const std::string name = PercentDecode(item.substr(0, equals));
        if (!item.empty() && Lower(name) == wanted)
            return equals == std::string::npos ? std::string() : PercentDecode(item.substr(equals + 1));
        start = end + 1;
    }
    return std::string();
}

LoginAddress ParseLoginAddress(const std::string& address)
{
    LoginAddress parsed;
    const size_t separator = address.find("://");
    if (separator == std::string::npos || separator == 0)
        return parsed;
    parsed.scheme = Lower(address.substr(0, separator));
    if (parsed.scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.") != std::string::npos)
        return parsed;
    const size_t start = separator + 3;
    const size_t end = address.find_first_of("/?#", start);
    std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // User information never names the host.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    std::string portText;
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    // A colon counts as the port separator only after any ']', so "[::1]" keeps its colons and
    // "[::1]:8443" gives port 8443.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
    {
        portText = authority.substr(colon + 1);
        authority.erase(colon);
    }
    parsed.host = Lower(authority);
    if (parsed.host.empty())
        return parsed;
    if (portText.empty())
    {
        parsed.port = parsed.scheme == "https" ? 443 : (parsed.scheme == "http" ? 80 : -1);
    }
    else
    {
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return parsed;
        parsed.port = std::stoi(portText);
        if (parsed.port > 65535)
            return parsed;
    }
    if (end != std::string::npos && address[end] == '/')
        parsed.path = address.substr(end, address.find_first_of("?#", end) - end);
    if (parsed.path.empty())
        parsed.path = "/";
    parsed.valid = true;
    return parsed;
}

namespace {

// Scheme, host, port and path exactly those of the redirect address.
bool IsRedirect(const std::string& address, const std::string& redirectUrlToFind)
{
    const LoginAddress target = ParseLoginAddress(address);
    const LoginAddress redirect = ParseLoginAddress(redirectUrlToFind);
    // Query and fragment are ignored; the path comparison is exact and case-sensitive.
    return SameHost(target, redirect) && target.path == redirect.path;
}

} // namespace

LoginNavigation WatchNavigation(const std::string& address, const std::string& redirectUrlToFind,
                                const std::string& lookupKey)
{
    LoginNavigation navigation;
    if (IsRedirect(address, redirectUrlToFind))
    {
        navigation.finished = true;
        navigation.result = DialogResultOk;
    }
    if (address.find(ACCESS_DENIED) != std::string::npos)
    {
        navigation.finished = true;
        navigation.result = DialogResultCancel;
    }
    if (navigation.finished)
        navigation.value = FindQueryValue(address, lookupKey);
    return navigation;
}

LoginNavigation DecideNavigation(const std::string& address, const std::string& loginUrl,
                                 const std::string& redirectUrlToFind, const std::string& lookupKey)
{
    // The redirect returns with follow false: the login ends without the web view loading that
    // address.
    if (IsRedirect(address, redirectUrlToFind))
        return WatchNavigation(address, redirectUrlToFind, lookupKey);
    const LoginAddress target = ParseLoginAddress(address);
    const LoginAddress signIn = ParseLoginAddress(loginUrl);
    const LoginAddress redirect = ParseLoginAddress(redirectUrlToFind);
    // Only https is followed, even on an allowed host, and about:blank must match exactly.
    const bool follow =
        address == "about:blank"
        || (target.valid && target.scheme == "https" && (SameHost(target, signIn) || SameHost(target, redirect)));
    if (!follow)
        return LoginNavigation();
    // A followed address may still end the login, for example when it contains access_denied.
    LoginNavigation navigation = WatchNavigation(address, redirectUrlToFind, lookupKey);
    navigation.follow = true;
    return navigation;
}
