#include "LoginNavigation.h"

#include <cctype>

namespace {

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
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0)
        {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        }
        else
        {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string LookupQueryValue(const std::string& address, const std::string& key)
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

} // namespace

LoginNavigation WatchNavigation(const std::string& address, const std::string& redirectUrlToFind,
                                const std::string& lookupKey)
{
    LoginNavigation navigation;
    if (!redirectUrlToFind.empty() && address.find(redirectUrlToFind) != std::string::npos)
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
        navigation.value = LookupQueryValue(address, lookupKey);
    return navigation;
}
