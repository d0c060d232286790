#include "StringConversions.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace VARZO {

namespace {

// Strict UTF-8 <-> UTF-32 codec. Rejects stray continuation bytes, overlong
// forms, surrogates, values above U+10FFFF and cut-off sequences; keeps a
// byte-order mark as U+FEFF.
class Utf8Converter
{
public:
    bool Decode(const char* data, std::size_t size, std::wstring& out) const
    {
        out.clear();
        out.reserve(size);
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        std::size_t i = 0;
        while (i < size) {
            const unsigned char lead = bytes[i];
            if (lead < 0x80) {
                // Most texts are plain ASCII: a run is appended at once.
                std::size_t run = i + 1;
                while (run < size && bytes[run] < 0x80)
                    ++run;
                out.append(bytes + i, bytes + run);
                i = run;
                continue;
            }
            std::size_t length;
            char32_t value;
            char32_t minimum;
            if (lead >= 0xC2 && lead <= 0xDF)
            {
                length = 2;
                value = lead & 0x1F;
                minimum = 0x80;
            }
            else if (lead >= 0xE0 && lead <= 0xEF)
            {
                length = 3;
                value = lead & 0x0F;
                minimum = 0x800;
            }
            else if (lead >= 0xF0 && lead <= 0xF4)
            {
                length = 4;
                value = lead & 0x07;
                minimum = 0x10000;
            }
            else
            {
                return false;
            }
            if (size - i < length)
                return false;
            for (std::size_t k = 1; k < length; ++k)
            {
                const unsigned char next = bytes[i + k];
                if ((next & 0xC0) != 0x80)
                    return false;
                value = (value << 6) | (next & 0x3F);
            }
            if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                return false;
            out.push_back(static_cast<wchar_t>(value));
            i += length;
        }
        return true;
    }

    bool Encode(const std::wstring& text, std::string& out) const
    {
        out.clear();
        out.reserve(text.size());
        for (const wchar_t ch : text) {
            const auto value = static_cast<std::uint32_t>(ch);
            if (value < 0x80) {
                out.push_back(static_cast<char>(value));
            } else if (value < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (value >> 6)));
                out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
            } else if (value < 0x10000) {
                if (value >= 0xD800 && value <= 0xDFFF)
                    return false;
                out.push_back(static_cast<char>(0xE0 | (value >> 12)));
                out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
            } else if (value <= 0x10FFFF) {
                out.push_back(static_cast<char>(0xF0 | (value >> 18)));
                out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
            } else {
                return false;
            }
        }
        return true;
    }
};

static_assert(sizeof(wchar_t) == 4, "wide strings hold UTF-32");

const Utf8Converter& Converter()
{
    // Created on the thread's first conversion, destroyed when the thread ends.
    thread_local const Utf8Converter converter;
    return converter;
}

std::wstring Decode(const char* data, std::size_t size)
{
    std::wstring result;
    if (!Converter().Decode(data, size, result))
        return std::wstring();
    return result;
}

} // namespace

std::wstring StringConversions::StringToWstring(const std::string& text)
{
    return Decode(text.data(), text.size());
}

std::wstring StringConversions::StringToWstring(const char* const& text)
{
    if (text == nullptr)
        return std::wstring();
    return Decode(text, std::strlen(text));
}

bool StringConversions::StringToWstring(const char* data, std::size_t size, std::wstring& out)
{
    if (Converter().Decode(data, size, out))
        return true;
    out.clear();
    return false;
}

std::string StringConversions::WstringToString(const std::wstring& text)
{
    std::string result;
    if (!Converter().Encode(text, result))
        return std::string();
    return result;
}

std::string StringConversions::ToString(const std::string& text)
{
    return text;
}

std::string StringConversions::ToString(const std::wstring& text)
{
    return WstringToString(text);
}

std::string StringConversions::ToString(double value)
{
    char buffer[60];
    std::snprintf(buffer, sizeof buffer, "%.13f", value);
    return buffer;
}

std::wstring StringConversions::ToWString(double value)
{
    return StringToWstring(ToString(value));
}

} // namespace VARZO
