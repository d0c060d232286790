/*
 * Reads values out of rapidjson trees in two flavours, narrow UTF-8 and wide, builds rapidjson
 * values from program data, and parses text under a nesting limit. Each Parse first scans the text
 * with TooDeepAt. A text within the limit is parsed up to its NUL through NulBoundStream; a deeper
 * text is parsed only up to the offending bracket through PrefixStream, so the parser fails there.
 * SplitArray checks the encoding, then runs a reader that builds nothing, whose ArraySplitter
 * handler records where each top-level array element starts. The typed getters share
 * FindMemberValue and turn a missing or mistyped member into false, while the GetObjectMember and
 * GetArrayMember overloads that return references throw KV_Exception instead.
 */
#include "JsonHelper.h"

#include <cstdint>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "KV_Exception.h"
#include "StringConversions.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

namespace {

// A returned offset is always below length, and length is at most this value, so the marker never
// equals a real offset.
constexpr size_t NOT_TOO_DEEP = static_cast<size_t>(-1);

// The offset of the bracket that opens level MAX_NESTING + 1, or NOT_TOO_DEEP.
// Counts brackets outside strings up to length characters or a NUL; for
// every text the parser accepts that is its nesting depth.
template <typename Ch>
size_t TooDeepAt(const Ch* text, size_t length)
{
    unsigned depth = 0;
    bool inString = false;
    bool escaped = false;
    // Called with size_t(-1) as length, the NUL is the only end of the scan.
    for (size_t i = 0; i < length && text[i] != Ch(0); ++i)
    {
        const Ch c = text[i];
        if (inString)
        {
            // After a backslash the next character is skipped, so an escaped quote does not end
            // the string.
            if (escaped)
                escaped = false;
            else if (c == Ch('\\'))
                escaped = true;
            else if (c == Ch('"'))
                inString = false;
        }
        else if (c == Ch('"'))
        {
            inString = true;
        }
        else if (c == Ch('[') || c == Ch('{'))
        {
            // Example, were MAX_NESTING 1: in [[1]] the second bracket, at offset 1, raises depth
            // to 2, and offset 1 is returned.
            if (++depth > JsonHelper::MAX_NESTING)
                return i;
        }
        else if ((c == Ch(']') || c == Ch('}')) && depth > 0)
        {
            // Extra closing brackets leave depth at zero instead of wrapping; the parser rejects
            // such texts anyway.
            --depth;
        }
    }
    return NOT_TOO_DEEP;
}

// A read-only stream that ends after a given number of characters, so a text
// too deep is parsed only up to where it gets too deep, and fails there.
template <typename Character>
class PrefixStream
{
public:
    using Ch = Character;
    // Past end, both Peek and Take give NUL, which the parser reads as the end of input and so
    // reports an error at the cut.
    PrefixStream(const Ch* text, size_t length) : begin(text), current(text), end(text + length) {}
    Ch Peek() const { return current < end ? *current : Ch(0); }
    Ch Take() { return current < end ? *current++ : Ch(0); }
    size_t Tell() const { return static_cast<size_t>(current - begin); }
    // The writing side is left empty, because a parse that is not in place does not write into its
    // source.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    const Ch* begin;
    const Ch* current;
    const Ch* end;
};

// The UTF-8 check and decoder take every byte a lead byte promises: at the
// text's end they are given the NUL again, never what lies past it (a NUL
// ends no character, so the cut-off character is refused all the same).
template <typename Encoding>
class NulBoundStream : public rapidjson::GenericStringStream<Encoding>
{
public:
    using Ch = typename Encoding::Ch;
    using rapidjson::GenericStringStream<Encoding>::GenericStringStream;
    // At the NUL the position stays where it is, so a lead byte that promises more bytes keeps
    // receiving NUL, and its check fails there.
    Ch Take() { return *this->src_ == Ch(0) ? Ch(0) : *this->src_++; }
};

} // namespace
} // namespace Korvalith_internal

namespace rapidjson {
// Parsed through a local copy, as rapidjson's own string streams are.
template <typename Encoding>
struct StreamTraits<Korvalith_internal::NulBoundStream<Encoding>>
{
    enum
    {
        // The local copy is made of NulBoundStream itself, so the NUL-bounded Take still applies
        // during the parse.
        copyOptimization = 1
    };
};
} // namespace rapidjson

namespace Korvalith_internal {
namespace {

template <unsigned extraFlags, typename SourceEncoding, typename Document>
bool ParseLimited(Document& document, const typename SourceEncoding::Ch* text)
{
    using Ch = typename SourceEncoding::Ch;
    // Iterative parsing keeps nesting off the call stack.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | extraFlags;
    // No text parses as an empty one: a parse error.
    static const Ch empty[1] = {Ch(0)};
    if (text == nullptr)
        text = empty;
    // Only the NUL bounds this scan.
    const size_t tooDeep = TooDeepAt(text, static_cast<size_t>(-1));
    // A text within the limit is parsed whole. Otherwise only the prefix before the offending
    // bracket is parsed, so the parser stops without descending past the limit.
    if (tooDeep == NOT_TOO_DEEP)
    {
        NulBoundStream<SourceEncoding> stream(text);
        document.template ParseStream<flags, SourceEncoding>(stream);
    }
    else
    {
        PrefixStream<Ch> stream(text, tooDeep);
        document.template ParseStream<flags, SourceEncoding>(stream);
    }
    return !document.HasParseError();
}

// Whether the text up to its NUL is UTF-8 as the parser's encoding check
// takes it: the same check, with plain ASCII passed over fast.
bool IsValidUtf8(const char* text)
{
    struct Discard
    {
        void Put(char) {}
    } discard;
    const char* next = text;
    for (;;)
    {
        // Example: 'A' (0x41) gives 0x40, below 0x7F, and is skipped. NUL wraps to the largest
        // unsigned value, and any byte from 0x80 gives at least 0x7F, so both stop this inner
        // loop.
        while (static_cast<unsigned char>(*next) - 1u < 0x7fu)
            ++next;
        if (*next == '\0')
            return true;
        // Validate consumes one whole character starting at the non-ASCII byte, and src_ then
        // points past it, where the ASCII scan resumes.
        NulBoundStream<rapidjson::UTF8<>> stream(next);
        if (!rapidjson::UTF8<>::Validate(stream, discard))
            return false;
        next = stream.src_;
    }
}

// A text parsed as in place, with nothing written back: strings are checked,
// never copied.
class CheckOnlyStream : public rapidjson::StringStream
{
public:
    using rapidjson::StringStream::StringStream;
    // Strings are parsed in place through this stream. rapidjson takes PutEnd's result minus one
    // as a string's length, so returning 1 hands the handler empty strings and leaves the text
    // unmodified.
    char* PutBegin() { return nullptr; }
    void Put(char) {}
    size_t PutEnd(char*) { return 1; }
};

// Reads a text without building anything: refuses nesting deeper than
// MAX_NESTING and notes where each element of the top-level array starts.
class ArraySplitter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ArraySplitter>
{
public:
    ArraySplitter(const CheckOnlyStream& stream, std::vector<size_t>& elements) : m_stream(stream), m_elements(elements)
    {
    }

    // Called for every scalar, object keys included. A scalar at depth 0 would be a whole text
    // that is not an array, so it is refused.
    bool Default()
    {
        if (m_depth == 0)
            return false;
        if (m_depth == 1)
            m_elements.push_back(JsonHelper::NOT_AN_OBJECT);
        return true;
    }
    // An array at depth 0 is the top-level array itself and records nothing; a nested array at
    // depth 1 is an element.
    bool StartArray()
    {
        if (m_depth == 1)
            m_elements.push_back(JsonHelper::NOT_AN_OBJECT);
        return Enter();
    }
    bool StartObject()
    {
        // A whole text that is an object is refused, like a scalar.
        if (m_depth == 0)
            return false;
        // BracketAt corrects for the reader's position. Example: for "[{", Tell may be 1 or 2. At
        // 1 the byte is '{' and 1 is kept; at 2 the byte is not '{', and 1 is returned.
        if (m_depth == 1)
            m_elements.push_back(BracketAt(m_stream.Tell()));
        return Enter();
    }
    bool EndObject(rapidjson::SizeType)
    {
        // The reader pairs each end with its start, so depth does not drop below the level it had
        // when the container opened.
        --m_depth;
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        --m_depth;
        return true;
    }

private:
    // Depth beyond MAX_NESTING makes the handler return false, which stops the reader with an
    // error.
    bool Enter() { return ++m_depth <= JsonHelper::MAX_NESTING; }
    // The handler is told of a bracket as it is read or just after.
    size_t BracketAt(size_t offset) const { return m_stream.head_[offset] == '{' || offset == 0 ? offset : offset - 1; }

    const CheckOnlyStream& m_stream;
    std::vector<size_t>& m_elements;
    unsigned m_depth = 0;
};

// The member's value, or null when the value is no object or has no such
// member. FindMember scans in order, so the first of two equal names wins.
template <typename Value, typename Name>
const Value* FindMemberValue(const Value& value, const Name& name)
{
    if (!value.IsObject())
        return nullptr;
    // StringRef does not copy the name; the key lives only for this lookup.
    const Value key(rapidjson::StringRef(name.data(), name.size()));
    const auto member = value.FindMember(key);
    return member == value.MemberEnd() ? nullptr : &member->value;
}

// Integers as the parser classifies them: written without fraction or
// exponent and within the signed 64-bit range.
template <typename Value>
bool IsAcceptedInteger(const Value& value)
{
    // A number written as 5.0 or 1e3 is a double to the parser and fails here, and so does any
    // integer above the signed 64-bit maximum.
    return value.IsInt64();
}

template <typename Value, typename Name>
bool GetInt64Member(const Value& value, const Name& name, int64_t& out)
{
    const Value* member = FindMemberValue(value, name);
    if (!member || !IsAcceptedInteger(*member))
        return false;
    out = member->GetInt64();
    return true;
}

template <typename Value, typename Name>
bool GetBoolMember(const Value& value, const Name& name, bool& out)
{
    const Value* member = FindMemberValue(value, name);
    if (!member || !member->IsBool())
        return false;
    out = member->GetBool();
    return true;
}

template <typename Value, typename Name>
bool GetDoubleMember(const Value& value, const Name& name, double& out)
{
    const Value* member = FindMemberValue(value, name);
    // Any number passes, integer or not; GetDouble converts integers to double.
    if (!member || !member->IsNumber())
        return false;
    out = member->GetDouble();
    return true;
}

// Texts of either flavour as wide text, up to the first NUL.
std::wstring ToWide(const rapidjson::Value& text)
{
    // The std::string is built from the C string, so the text ends at its first NUL even when the
    // value holds more.
    return VARZO::StringConversions::StringToWstring(std::string(text.GetString()));
}

std::wstring ToWide(const WValue& text)
{
    // Like the narrow flavour, the copy ends at the first NUL.
    return std::wstring(text.GetString());
}

void AssignWide(const rapidjson::Value& text, std::wstring& out)
{
    out = ToWide(text);
}

// Into the caller's text: a merge reuses one buffer for every member.
void AssignWide(const WValue& text, std::wstring& out)
{
    out.assign(text.GetString());
}

template <typename Value, typename Name>
bool GetWideMember(const Value& value, const Name& name, std::wstring& out)
{
    const Value* member = FindMemberValue(value, name);
    if (!member || !member->IsString())
        return false;
    AssignWide(*member, out);
    return true;
}

template <typename Value, typename Name>
const Value& GetTypedMember(const Value& value, const Name& name, bool wantObject)
{
    // A value that is not an object is a type error before any lookup. A missing member is
    // NotFound, and a member of the other kind is a type error again.
    if (!value.IsObject())
        throw KV_Exception(KV_ErrorCode::InvalidJsonType, L"Invalid type", 0);
    const Value* member = FindMemberValue(value, name);
    if (!member)
        throw KV_Exception(KV_ErrorCode::NotFound, L"Member not found", 0);
    if (wantObject ? !member->IsObject() : !member->IsArray())
        throw KV_Exception(KV_ErrorCode::InvalidJsonType, L"Invalid type", 0);
    return *member;
}

template <typename Value, typename Name, typename Iterator>
bool FindTypedMember(const Value& value, const Name& name, Iterator& member, bool wantObject)
{
    if (!value.IsObject())
        return false;
    const Value key(rapidjson::StringRef(name.data(), name.size()));
    // The iterator is written as soon as value is an object, so on a type mismatch it still points
    // at the member found; when value is not an object, the iterator is left untouched.
    member = value.FindMember(key);
    if (member == value.MemberEnd())
        return false;
    return wantObject ? member->value.IsObject() : member->value.IsArray();
}

template <typename Value, typename Name>
bool GetTimeStampMember(const Value& value, const Name& name, KV_TimeStamp& out)
{
    std::wstring text;
    if (!GetWideMember(value, name, text))
        return false;
    try {
        // Set may throw on text it cannot take; any exception becomes false.
        out.Set(text);
    } catch (...) {
        return false;
    }
    return true;
}

template <typename Value, typename Name>
bool MergeTimeStampMember(const Value& value, const Name& name, KV_TimeStamp& cell)
{
    std::wstring text;
    if (!GetWideMember(value, name, text))
        return false;
    try {
        cell.Merge(text, false);
    } catch (...) {
        return false;
    }
    return true;
}

template <typename Value, typename Name>
bool GetEpochMicroSecMember(const Value& value, const Name& name, unsigned long long& out)
{
    const Value* member = FindMemberValue(value, name);
    if (!member)
        return false;
    if (IsAcceptedInteger(*member)) {
        // A negative integer converts modulo 2^64, so -1 gives 18446744073709551615.
        out = static_cast<unsigned long long>(member->GetInt64());
        return true;
    }
    if (!member->IsString())
        return false;
    // A string goes through EpochMicroSecOfText, so an empty string gives the current time.
    out = JsonHelper::EpochMicroSecOfText(ToWide(*member));
    return true;
}

rapidjson::Value MakeUtf8String(const std::string& text, JsonAllocator& allocator)
{
    rapidjson::Value result;
    // SetString with an allocator copies the text up to its first NUL into allocator memory, so
    // the result does not depend on text staying alive.
    result.SetString(text.c_str(), allocator);
    return result;
}

} // namespace

bool JsonHelper::HasMember(const rapidjson::Value& value, const std::string& name)
{
    return FindMemberValue(value, name) != nullptr;
}

bool JsonHelper::HasMember(const WValue& value, std::wstring_view name)
{
    return FindMemberValue(value, name) != nullptr;
}

const rapidjson::Value& JsonHelper::GetObjectMember(const rapidjson::Value& value, const std::string& name)
{
    return GetTypedMember(value, name, true);
}

const WValue& JsonHelper::GetObjectMember(const WValue& value, std::wstring_view name)
{
    return GetTypedMember(value, name, true);
}

const rapidjson::Value& JsonHelper::GetArrayMember(const rapidjson::Value& value, const std::string& name)
{
    return GetTypedMember(value, name, false);
}

const WValue& JsonHelper::GetArrayMember(const WValue& value, std::wstring_view name)
{
    return GetTypedMember(value, name, false);
}

bool JsonHelper::GetObjectMember(const rapidjson::Value& value, const std::string& name,
                                 rapidjson::Value::ConstMemberIterator& member)
{
    return FindTypedMember(value, name, member, true);
}

bool JsonHelper::GetObjectMember(const WValue& value, std::wstring_view name, WValue::ConstMemberIterator& member)
{
    return FindTypedMember(value, name, member, true);
}

bool JsonHelper::GetArrayMember(const rapidjson::Value& value, const std::string& name,
                                rapidjson::Value::ConstMemberIterator& member)
{
    return FindTypedMember(value, name, member, false);
}

bool JsonHelper::GetArrayMember(const WValue& value, std::wstring_view name, WValue::ConstMemberIterator& member)
{
    return FindTypedMember(value, name, member, false);
}

bool JsonHelper::GetAsString(const rapidjson::Value& value, const std::string& name, std::string& out)
{
    const rapidjson::Value* member = FindMemberValue(value, name);
    if (!member || !member->IsString())
        return false;
    // The copy ends at the first NUL.
    out = std::string(member->GetString());
    return true;
}

bool JsonHelper::GetAsString(const rapidjson::Value& value, const std::string& name, std::wstring& out)
{
    return GetWideMember(value, name, out);
}

bool JsonHelper::GetAsString(const WValue& value, std::wstring_view name, std::wstring& out)
{
    return GetWideMember(value, name, out);
}

bool JsonHelper::GetAsString(const rapidjson::Value& value, std::wstring& out)
{
    if (!value.IsString())
        return false;
    out = ToWide(value);
    return true;
}

bool JsonHelper::GetAsString(const WValue& value, std::wstring& out)
{
    if (!value.IsString())
        return false;
    AssignWide(value, out);
    return true;
}

bool JsonHelper::GetAsInteger(const rapidjson::Value& value, const std::string& name, int& out)
{
    int64_t number = 0;
    if (!GetInt64Member(value, name, number))
        return false;
    // Only the low 32 bits are kept: 4294967297 (2^32 + 1) gives 1, and 2147483648 gives
    // -2147483648.
    out = static_cast<int>(static_cast<uint32_t>(number));
    return true;
}

bool JsonHelper::GetAsInteger(const WValue& value, std::wstring_view name, int& out)
{
    int64_t number = 0;
    if (!GetInt64Member(value, name, number))
        return false;
    out = static_cast<int>(static_cast<uint32_t>(number));
    return true;
}

bool JsonHelper::GetAsUnsignedInteger(const rapidjson::Value& value, const std::string& name, unsigned& out)
{
    int64_t number = 0;
    if (!GetInt64Member(value, name, number))
        return false;
    // Only the low 32 bits are kept, so -1 gives 4294967295.
    out = static_cast<uint32_t>(number);
    return true;
}

bool JsonHelper::GetAsUnsignedInteger(const WValue& value, std::wstring_view name, unsigned& out)
{
    int64_t number = 0;
    if (!GetInt64Member(value, name, number))
        return false;
    out = static_cast<uint32_t>(number);
    return true;
}

bool JsonHelper::GetAsLong(const rapidjson::Value& value, const std::string& name, long& out)
{
    int64_t number = 0;
    if (!GetInt64Member(value, name, number))
        return false;
    out = static_cast<long>(number);
    return true;
}

bool JsonHelper::GetAsLong(const WValue& value, std::wstring_view name, long& out)
{
    int64_t number = 0;
    if (!GetInt64Member(value, name, number))
        return false;
    out = static_cast<long>(number);
    return true;
}

bool JsonHelper::GetAsUnsignedLong(const rapidjson::Value& value, const std::string& name, unsigned long& out)
{
    int64_t number = 0;
    if (!GetInt64Member(value, name, number))
        return false;
    // A negative value wraps, so -1 gives the largest unsigned long.
    out = static_cast<unsigned long>(static_cast<uint64_t>(number));
    return true;
}

bool JsonHelper::GetAsUnsignedLong(const WValue& value, std::wstring_view name, unsigned long& out)
{
    int64_t number = 0;
    if (!GetInt64Member(value, name, number))
        return false;
    out = static_cast<unsigned long>(static_cast<uint64_t>(number));
    return true;
}

bool JsonHelper::GetAsLongLong(const rapidjson::Value& value, const std::string& name, long long& out)
{
    int64_t number = 0;
    if (!GetInt64Member(value, name, number))
        return false;
    out = number;
    return true;
}

bool JsonHelper::GetAsLongLong(const WValue& value, std::wstring_view name, long long& out)
{
    int64_t number = 0;
    if (!GetInt64Member(value, name, number))
        return false;
    out = number;
    return true;
}

bool JsonHelper::GetAsBool(const rapidjson::Value& value, const std::string& name, bool& out)
{
    return GetBoolMember(value, name, out);
}

bool JsonHelper::GetAsBool(const WValue& value, std::wstring_view name, bool& out)
{
    return GetBoolMember(value, name, out);
}

bool JsonHelper::GetAsDouble(const rapidjson::Value& value, const std::string& name, double& out)
{
    return GetDoubleMember(value, name, out);
}

bool JsonHelper::GetAsDouble(const WValue& value, std::wstring_view name, double& out)
{
    return GetDoubleMember(value, name, out);
}

bool JsonHelper::GetAsTimeStamp(const rapidjson::Value& value, const std::string& name, KV_TimeStamp& out)
{
    return GetTimeStampMember(value, name, out);
}

bool JsonHelper::GetAsTimeStamp(const WValue& value, std::wstring_view name, KV_TimeStamp& out)
{
    return GetTimeStampMember(value, name, out);
}

bool JsonHelper::GetAsEpochMicroSec(const rapidjson::Value& value, const std::string& name, unsigned long long& out)
{
    return GetEpochMicroSecMember(value, name, out);
}

bool JsonHelper::GetAsEpochMicroSec(const WValue& value, std::wstring_view name, unsigned long long& out)
{
    return GetEpochMicroSecMember(value, name, out);
}

unsigned long long JsonHelper::EpochMicroSecOfText(const std::wstring& text)
{
    // The clock is read only when it is needed: a fresh creation time may
    // wait for the next microsecond.
    return text.empty() ? KV_TimeStamp().GetEpochMicroSec() : KV_TimeStamp::Parse(text);
}

bool JsonHelper::MergeAsString(const rapidjson::Value& value, const std::string& name, KV_Value<std::wstring>& cell)
{
    // The cell is merged only when the member is a string; a missing or mistyped member leaves the
    // cell as it was.
    std::wstring text;
    if (!GetWideMember(value, name, text))
        return false;
    cell.Merge(text, false);
    return true;
}

bool JsonHelper::MergeAsString(const WValue& value, std::wstring_view name, KV_Value<std::wstring>& cell)
{
    std::wstring text;
    if (!GetWideMember(value, name, text))
        return false;
    cell.Merge(text, false);
    return true;
}

bool JsonHelper::MergeAsLong(const rapidjson::Value& value, const std::string& name, KV_Value<long>& cell)
{
    long number = 0;
    // The value goes through GetAsLong, so the same integer rule applies: 3.0 is not merged.
    if (!GetAsLong(value, name, number))
        return false;
    cell.Merge(number, false);
    return true;
}

bool JsonHelper::MergeAsLong(const WValue& value, std::wstring_view name, KV_Value<long>& cell)
{
    long number = 0;
    if (!GetAsLong(value, name, number))
        return false;
    cell.Merge(number, false);
    return true;
}

bool JsonHelper::MergeAsUnsignedLong(const rapidjson::Value& value, const std::string& name,
                                     KV_Value<unsigned long>& cell)
{
    unsigned long number = 0;
    if (!GetAsUnsignedLong(value, name, number))
        return false;
    cell.Merge(number, false);
    return true;
}

bool JsonHelper::MergeAsUnsignedLong(const WValue& value, std::wstring_view name, KV_Value<unsigned long>& cell)
{
    unsigned long number = 0;
    if (!GetAsUnsignedLong(value, name, number))
        return false;
    cell.Merge(number, false);
    return true;
}

bool JsonHelper::MergeAsBool(const rapidjson::Value& value, const std::string& name, KV_Value<bool>& cell)
{
    bool flag = false;
    if (!GetBoolMember(value, name, flag))
        return false;
    cell.Merge(flag, false);
    return true;
}

bool JsonHelper::MergeAsBool(const WValue& value, std::wstring_view name, KV_Value<bool>& cell)
{
    bool flag = false;
    if (!GetBoolMember(value, name, flag))
        return false;
    cell.Merge(flag, false);
    return true;
}

bool JsonHelper::MergeAsTimeStamp(const rapidjson::Value& value, const std::string& name, KV_TimeStamp& cell)
{
    return MergeTimeStampMember(value, name, cell);
}

bool JsonHelper::MergeAsTimeStamp(const WValue& value, std::wstring_view name, KV_TimeStamp& cell)
{
    return MergeTimeStampMember(value, name, cell);
}

rapidjson::Value JsonHelper::GetAsJsonString(const std::wstring& text, JsonAllocator& allocator)
{
    // Rebuilding from c_str cuts the text at its first NUL before conversion.
    return MakeUtf8String(VARZO::StringConversions::WstringToString(std::wstring(text.c_str())), allocator);
}

rapidjson::Value JsonHelper::GetAsJsonString(const std::string& text, JsonAllocator& allocator)
{
    return MakeUtf8String(text, allocator);
}

rapidjson::Value JsonHelper::GetAsJsonNullableString(const std::wstring& text, JsonAllocator& allocator)
{
    const std::string utf8 = VARZO::StringConversions::WstringToString(std::wstring(text.c_str()));
    // An empty conversion result, including one from a text that begins with NUL, becomes JSON
    // null.
    if (utf8.empty())
        return rapidjson::Value();
    return MakeUtf8String(utf8, allocator);
}

rapidjson::Value JsonHelper::GetAsJsonNullableString(const std::string& text, JsonAllocator& allocator)
{
    // Only the first byte is checked, so a text that starts with NUL is written as null as well.
    if (text.c_str()[0] == '\0')
        return rapidjson::Value();
    return MakeUtf8String(text, allocator);
}

rapidjson::Value JsonHelper::GetAsJsonStringArray(const std::vector<std::wstring>& texts, JsonAllocator& allocator)
{
    rapidjson::Value array(rapidjson::kArrayType);
    // Reserving first gives one allocation for all element slots.
    array.Reserve(static_cast<rapidjson::SizeType>(texts.size()), allocator);
    for (const std::wstring& text : texts)
        array.PushBack(GetAsJsonString(text, allocator), allocator);
    return array;
}

rapidjson::Value JsonHelper::GetAsJsonInteger(int number)
{
    return rapidjson::Value(number);
}

rapidjson::Value JsonHelper::GetAsJsonUnsignedInteger(unsigned number)
{
    return rapidjson::Value(number);
}

rapidjson::Value JsonHelper::GetAsJsonLong(long number)
{
    return rapidjson::Value(static_cast<int64_t>(number));
}

rapidjson::Value JsonHelper::GetAsJsonDouble(double number)
{
    return rapidjson::Value(number);
}

rapidjson::Value JsonHelper::GetAsJsonBoolean(bool flag)
{
    return rapidjson::Value(flag);
}

WValue JsonHelper::GetStringAsWValue(const std::wstring& text, JsonAllocator& allocator)
{
    WValue result;
    // The wide text is copied into allocator memory up to its first NUL.
    result.SetString(text.c_str(), allocator);
    return result;
}

WValue JsonHelper::GetBooleanAsWValue(bool flag)
{
    return WValue(flag);
}

std::wstring JsonHelper::Serialize(const WValue& value)
{
    rapidjson::GenericStringBuffer<WEncoding> buffer;
    rapidjson::Writer<rapidjson::GenericStringBuffer<WEncoding>, WEncoding, WEncoding> writer(buffer);
    // A writer failure, such as on a NaN or infinite double, gives an empty text.
    if (!value.Accept(writer))
        return std::wstring();
    const wchar_t* text = buffer.GetString();
    // GetSize counts bytes, hence the division into characters.
    return std::wstring(text, buffer.GetSize() / sizeof(wchar_t));
}

bool JsonHelper::Parse(rapidjson::Document& document, const char* text)
{
    // Narrow text parsed into a narrow document is not checked for valid UTF-8.
    return ParseLimited<0, rapidjson::UTF8<>>(document, text);
}

bool JsonHelper::Parse(WDocument& document, const wchar_t* text) { return ParseLimited<0, WEncoding>(document, text); }

bool JsonHelper::Parse(WDocument& document, const char* text)
{
    // Transcoding into wide text needs well-formed UTF-8, so the encoding is validated on this
    // path.
    return ParseLimited<rapidjson::kParseValidateEncodingFlag, rapidjson::UTF8<>>(document, text);
}

bool JsonHelper::SplitArray(const char* text, std::vector<size_t>& elements)
{
    // Cleared up front, so a false result leaves no offsets behind.
    elements.clear();
    if (text == nullptr)
        return false;
    // Outside strings only ASCII parses: checking the whole text's encoding
    // first is the parser's check, at a fraction of its cost.
    if (!IsValidUtf8(text))
        return false;
    CheckOnlyStream stream(text);
    ArraySplitter splitter(stream, elements);
    rapidjson::Reader reader;
    // On an error, elements may already hold offsets of the elements read so far, hence the clear
    // below.
    if (reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag>(stream, splitter).IsError())
    {
        elements.clear();
        return false;
    }
    return true;
}

bool JsonHelper::ParseFirstValue(WDocument& document, const char* text)
{
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag;
    // The parse stops after the first complete value and ignores whatever follows it. A null text
    // is parsed as empty and fails.
    NulBoundStream<rapidjson::UTF8<>> stream(text != nullptr ? text : "");
    document.ParseStream<flags, rapidjson::UTF8<>>(stream);
    return !document.HasParseError();
}

bool JsonHelper::IsNestingWithinLimit(const char* text, size_t length)
{
    // A null text counts as within the limit. Otherwise the scan covers the first length
    // characters or stops at a NUL.
    return text == nullptr || TooDeepAt(text, length) == NOT_TOO_DEEP;
}

} // namespace Korvalith_internal
