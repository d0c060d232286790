/*
 * Collects stateless helpers: raw byte buffers allocated with malloc, text normalisation, guid
 * preparation, random alphanumeric strings from the kernel's getrandom, and server URL and client
 * id formatting. The buffer helpers take the address of a caller-held pointer, free any previous
 * buffer and leave the caller owning the new one, which is released with free.
 */
#include "KV_Helper.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <new>
#include <stdexcept>

#include <sys/random.h>

#include "Conversions.h"

namespace Korvalith_internal {

namespace {

const std::wstring protocolSeparatorW = L"://";
const std::wstring wwwPrefixW = L"www.";

// An ASCII letter, then ASCII letters, digits, "+", "-" or ".".
bool IsScheme(const std::wstring& text)
{
    const auto letter = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); };
    if (text.empty() || !letter(text.front()))
        return false;
    for (const wchar_t c : text)
        if (!letter(c) && !(c >= L'0' && c <= L'9') && c != L'+' && c != L'-' && c != L'.')
            return false;
    return true;
}

const char randomAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr unsigned randomAlphabetSize = 62;

bool IsCSpace(wchar_t c)
{
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

} // namespace

void KV_Helper::AllocateBinaryData(unsigned char** target, unsigned int size)
{
    // A zero size may give a null buffer without an exception, so a caller cannot assume a
    // non-null result.
    if (*target != nullptr) {
        std::free(*target);
        *target = nullptr;
    }
    *target = static_cast<unsigned char*>(std::malloc(size));
    if (*target == nullptr && size != 0)
        throw std::bad_alloc();
}

void KV_Helper::CopyBinaryData(unsigned char** target, const unsigned char* source, unsigned int size)
{
    AllocateBinaryData(target, size);
    if (source != nullptr && size != 0)
        std::memcpy(*target, source, size);
}

bool KV_Helper::IsDataDifferent(const unsigned char* first, unsigned int firstSize,
                                const unsigned char* second, unsigned int secondSize)
{
    // Any null pointer counts as different, even two null pointers with size 0; two non-null
    // buffers of size 0 count as equal.
    if (first == nullptr || second == nullptr || firstSize != secondSize)
        return true;
    return firstSize != 0 && std::memcmp(first, second, firstSize) != 0;
}

std::wstring KV_Helper::RemoveExcessWhiteSpace(const std::wstring& text)
{
    std::wstring result;
    result.reserve(text.size());
    // Starting as though a space came before drops leading whitespace; runs collapse to one ' '
    // and a trailing one is removed, so '  a \t b  ' becomes 'a b'.
    bool previousWasSpace = true;
    for (const wchar_t c : text) {
        const bool isSpace = IsCSpace(c);
        if (!isSpace)
            result.push_back(c);
        else if (!previousWasSpace)
            result.push_back(L' ');
        previousWasSpace = isSpace;
    }
    if (!result.empty() && result.back() == L' ')
        result.pop_back();
    return result;
}

bool KV_Helper::PrepareGuid(std::wstring& guid)
{
    // The 34-character minimum is checked before trimming, so surrounding whitespace counts toward
    // it.
    if (guid.size() < 34)
        return false;
    std::size_t begin = 0;
    while (begin < guid.size() && IsCSpace(guid[begin]))
        ++begin;
    // An all-whitespace guid is cleared as well as rejected.
    if (begin == guid.size()) {
        guid.clear();
        return false;
    }
    std::size_t end = guid.size();
    while (end > begin && IsCSpace(guid[end - 1]))
        --end;
    guid = guid.substr(begin, end - begin);
    ToLowerInPlace(guid);
    return Conversions::IsValidGuid(guid);
}

std::string KV_Helper::GenerateRandomAlphanumeric(int length)
{
    std::string result;
    if (length <= 0)
        return result;
    result.reserve(static_cast<std::size_t>(length));
    // Bytes at or above the largest multiple of 62 are dropped so that every
    // character is equally likely; the text feeds OAuth2 secrets.
    constexpr unsigned limit = 256 / randomAlphabetSize * randomAlphabetSize;
    // The kernel's CSPRNG: the layers below the server layer link no libcrypto.
    unsigned char buffer[256];
    while (result.size() < static_cast<std::size_t>(length)) {
        // getrandom may return fewer bytes than asked for, and is retried when a signal interrupts
        // it.
        const ssize_t got = getrandom(buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            explicit_bzero(buffer, sizeof buffer);
            throw std::runtime_error("The system's random source gave no random bytes");
        }
        for (ssize_t at = 0; at < got; ++at)
        {
            const unsigned char byte = buffer[at];
            // With 62 characters the limit is 248: bytes 248 to 255 are skipped and each character
            // comes from exactly four byte values, e.g. 0, 62, 124 and 186 all give '0'.
            if (byte >= limit)
                continue;
            result.push_back(randomAlphabet[byte % randomAlphabetSize]);
            if (result.size() == static_cast<std::size_t>(length))
                break;
        }
    }
    explicit_bzero(buffer, sizeof buffer);
    return result;
}

std::wstring KV_Helper::FormatServerUrl(const std::wstring& server)
{
    std::wstring result = ToLower(Trim(server));
    if (result.empty())
        return result;
    // Only a scheme and a "www." at the very start go: the same texts further
    // on (in a path or query) would otherwise choose another host.
    const std::size_t position = result.find(protocolSeparatorW);
    if (position != std::wstring::npos && IsScheme(result.substr(0, position)))
        result.erase(0, position + protocolSeparatorW.size());
    if (result.compare(0, wwwPrefixW.size(), wwwPrefixW) == 0)
        result.erase(0, wwwPrefixW.size());
    // One '/' and then one '\' are removed, in that order, so 'host\/' becomes 'host' but 'host/\'
    // becomes 'host/'.
    if (!result.empty() && result.back() == L'/')
        result.pop_back();
    if (!result.empty() && result.back() == L'\\')
        result.pop_back();
    return result;
}

std::wstring KV_Helper::FormatClientId(const std::wstring& server, const std::wstring& client)
{
    return L"varzo_client:" + client + L":" + FormatServerUrl(server);
}

} // namespace Korvalith_internal
