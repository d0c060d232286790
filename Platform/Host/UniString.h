#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace GS {

class OChannel;

// Character codes of C-string conversions; the default code is UTF-8 here.
enum CharCode
{
    CC_Default = 0,
    CC_UTF8 = 1
};

// A C string that lives as long as this holder (the result of UniString::ToCStr).
class CStr
{
public:
    explicit CStr(std::string bytes) : text(std::move(bytes)) {}
    const char* Get() const { return text.c_str(); }
    operator const char*() const { return text.c_str(); }

private:
    std::string text;
};

// The host's text type: UTF-16 code units, surrogate pairs kept as two units.
class UniString
{
public:
    static constexpr std::size_t MaxUIndex = static_cast<std::size_t>(-1);

    UniString() = default;
    // Bytes up to the first zero, read in the given code (invalid UTF-8 gives U+FFFD).
    UniString(const char* text, CharCode code = CC_Default);
    UniString(const std::string& text, CharCode code = CC_Default);
    UniString(const char16_t* text);
    UniString(std::u16string text);

    std::size_t GetLength() const { return units.size(); }
    bool IsEmpty() const { return units.empty(); }
    char16_t operator[](std::size_t index) const { return units[index]; }
    const std::u16string& ToU16() const { return units; }
    const char16_t* ToUStr() const { return units.c_str(); }
    // UTF-8 form (both codes); an unpaired surrogate becomes U+FFFD.
    CStr ToCStr(CharCode code = CC_Default) const;
    std::string ToUtf8() const;

    // Room for this many units without reallocating while appending.
    void Reserve(std::size_t count) { units.reserve(count); }
    UniString& Append(const UniString& other);
    UniString& operator+=(const UniString& other) { return Append(other); }
    UniString& operator+=(char16_t unit);
    friend UniString operator+(const UniString& a, const UniString& b);
    bool operator==(const UniString& other) const { return units == other.units; }
    bool operator!=(const UniString& other) const { return units != other.units; }
    bool operator<(const UniString& other) const { return units < other.units; }
    bool operator>(const UniString& other) const { return other < *this; }
    // Letter case ignored for ASCII and Latin-1 letters.
    bool IsEqual(const UniString& other, bool ignoreCase) const;

    bool BeginsWith(const UniString& prefix) const;
    bool EndsWith(const UniString& suffix) const;
    bool Contains(const UniString& part) const { return FindFirst(part) != MaxUIndex; }
    // Position of the first occurrence at or after from, or MaxUIndex.
    std::size_t FindFirst(const UniString& part, std::size_t from = 0) const;
    std::size_t FindFirst(char16_t unit, std::size_t from = 0) const;
    UniString GetSubstring(std::size_t from, std::size_t count) const;
    UniString GetPrefix(std::size_t count) const { return GetSubstring(0, count); }
    UniString GetSuffix(std::size_t count) const;
    void Delete(std::size_t from, std::size_t count);
    void DeleteFirst(std::size_t count) { Delete(0, count); }
    void DeleteLast(std::size_t count);
    // Replaces every occurrence; returns the number replaced.
    std::size_t ReplaceAll(const UniString& what, const UniString& with);
    // Removes blanks, tabs and line ends at both ends.
    void Trim();
    UniString Trimmed() const;
    void SetToLowerCase();
    void SetToUpperCase();
    UniString ToLowerCase() const;

    void Clear() { units.clear(); }
    // Becomes count units of source from from on, in the room it already has.
    void Assign(const UniString& source, std::size_t from, std::size_t count)
    {
        units.assign(source.units, from, count);
    }
    // Writes the number of units, then each unit, in the channel's byte order.
    int Write(OChannel& channel) const;

private:
    std::u16string units;
};

UniString operator+(const UniString& a, const UniString& b);

// UTF-8 to UTF-16 and back; valid reports whether the input was well formed.
std::u16string Utf8ToUtf16(const std::string& text, bool* valid = nullptr);
std::string Utf16ToUtf8(const std::u16string& text);

} // namespace GS
