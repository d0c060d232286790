#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "KV_TimeStamp.h"
#include "KV_Value.h"

// Members of a token answer: the OAuth2 endpoint's names first, then the
// session service's token object.
inline const std::string N_OAUTH_ACCESSTOKENDATA_ACCESSTOKEN = "access_token";
inline const std::string N_OAUTH_ACCESSTOKENDATA_REFRESHTOKEN = "refresh_token";
inline const std::string N_OAUTH_ACCESSTOKENDATA_TOKENTYPE = "token_type";
inline const std::string N_OAUTH_ACCESSTOKENDATA_EXPIRESIN = "expires_in";
inline const std::string N_BCFAPI_SESSION_MANAGER_ACCESSTOKENDATA_ACCESSTOKEN = "AccessToken";
inline const std::string N_BCFAPI_SESSION_MANAGER_ACCESSTOKENDATA_TOKENTYPE = "TokenType";
inline const std::string N_BCFAPI_SESSION_MANAGER_ACCESSTOKENDATA_EXPIRESAT = "ExpiresAt";

namespace Korvalith_internal {

class KV_RequestData;
class KV_TokenData;

// The two JSON flavours. UTF-8 documents carry server, project, user and
// session data; wide documents (UTF-32 on wchar_t, so no character is ever
// split in two) carry topic, comment and viewpoint content.
using JsonAllocator = rapidjson::Document::AllocatorType;
using WEncoding = rapidjson::UTF32<wchar_t>;
using WDocument = rapidjson::GenericDocument<WEncoding>;
using WValue = rapidjson::GenericValue<WEncoding>;

// Typed access to members of JSON objects, merges into attribute cells and
// builders of request-body values.
//
// Getters return true and write their output only when the value is an
// object holding the member with the accepted type; otherwise they return
// false and leave the output alone. Lookup is exact and case-sensitive; of
// two members with one name the first counts. Integer getters accept only
// JSON integers within the signed 64-bit range (never 5.0, never "5"); the
// double getter takes any number; booleans only true and false. Texts are
// taken up to their first NUL character.
class JsonHelper
{
public:
    JsonHelper() = delete;

    // The deepest nesting of arrays and objects a parsed text may have.
    static constexpr unsigned MAX_NESTING = 256;

    // Parse a NUL-terminated text without recursion, so no answer can exhaust
    // the stack. A text nested deeper than MAX_NESTING fails with a parse
    // error, as a malformed one does. True when the text parsed.
    static bool Parse(rapidjson::Document& document, const char* text);
    static bool Parse(WDocument& document, const wchar_t* text);
    // UTF-8 text into a wide document, transcoded while parsed; invalid
    // UTF-8 is a parse error.
    static bool Parse(WDocument& document, const char* text);
    // A UTF-8 text that is one JSON array, checked whole as Parse checks it
    // (encoding, nesting), and where each element starts: its offset for an
    // object, NOT_AN_OBJECT for any other value. False, with no offsets, for
    // any other text. Lets a long list be read one element at a time.
    static constexpr size_t NOT_AN_OBJECT = static_cast<size_t>(-1);
    static bool SplitArray(const char* text, std::vector<size_t>& elements);
    // The JSON value at the start of a UTF-8 text into a wide document,
    // transcoded while parsed; what follows the value is not read. For the
    // elements SplitArray found: their nesting is not checked again.
    static bool ParseFirstValue(WDocument& document, const char* text);
    // Whether the first length bytes of text (up to a NUL) nest arrays and
    // objects no deeper than MAX_NESTING; texts in strings do not count.
    static bool IsNestingWithinLimit(const char* text, size_t length);

    // Parses the record's response when it holds one; true when the document
    // is then an object. Malformed JSON gives false, never an exception.
    // (Defined with the server records.)
    static bool InitJsonDoc(rapidjson::Document& document, const KV_RequestData& request);

    static bool HasMember(const rapidjson::Value& value, const std::string& name);
    static bool HasMember(const WValue& value, std::wstring_view name);

    // Throw KV_Exception 72 "Invalid type" when the value or the member has
    // the wrong type, 7 "Member not found" when the member is missing.
    static const rapidjson::Value& GetObjectMember(const rapidjson::Value& value, const std::string& name);
    static const WValue& GetObjectMember(const WValue& value, std::wstring_view name);
    static const rapidjson::Value& GetArrayMember(const rapidjson::Value& value, const std::string& name);
    static const WValue& GetArrayMember(const WValue& value, std::wstring_view name);

    // Non-throwing forms: false when the value is not an object; otherwise
    // the iterator points at the member (or the end) and the result says
    // whether the member has the wanted type.
    static bool GetObjectMember(const rapidjson::Value& value, const std::string& name,
                                rapidjson::Value::ConstMemberIterator& member);
    static bool GetObjectMember(const WValue& value, std::wstring_view name, WValue::ConstMemberIterator& member);
    static bool GetArrayMember(const rapidjson::Value& value, const std::string& name,
                               rapidjson::Value::ConstMemberIterator& member);
    static bool GetArrayMember(const WValue& value, std::wstring_view name, WValue::ConstMemberIterator& member);

    // Texts.
    static bool GetAsString(const rapidjson::Value& value, const std::string& name, std::string& out);
    static bool GetAsString(const rapidjson::Value& value, const std::string& name, std::wstring& out);
    static bool GetAsString(const WValue& value, std::wstring_view name, std::wstring& out);
    static bool GetAsString(const rapidjson::Value& value, std::wstring& out);
    static bool GetAsString(const WValue& value, std::wstring& out);

    // Numbers and booleans. The 32-bit forms keep the low 32 bits; the
    // unsigned forms take the value's bits as unsigned.
    static bool GetAsInteger(const rapidjson::Value& value, const std::string& name, int& out);
    static bool GetAsInteger(const WValue& value, std::wstring_view name, int& out);
    static bool GetAsUnsignedInteger(const rapidjson::Value& value, const std::string& name, unsigned& out);
    static bool GetAsUnsignedInteger(const WValue& value, std::wstring_view name, unsigned& out);
    static bool GetAsLong(const rapidjson::Value& value, const std::string& name, long& out);
    static bool GetAsLong(const WValue& value, std::wstring_view name, long& out);
    static bool GetAsUnsignedLong(const rapidjson::Value& value, const std::string& name, unsigned long& out);
    static bool GetAsUnsignedLong(const WValue& value, std::wstring_view name, unsigned long& out);
    static bool GetAsLongLong(const rapidjson::Value& value, const std::string& name, long long& out);
    static bool GetAsLongLong(const WValue& value, std::wstring_view name, long long& out);
    static bool GetAsBool(const rapidjson::Value& value, const std::string& name, bool& out);
    static bool GetAsBool(const WValue& value, std::wstring_view name, bool& out);
    static bool GetAsDouble(const rapidjson::Value& value, const std::string& name, double& out);
    static bool GetAsDouble(const WValue& value, std::wstring_view name, double& out);

    // A string member set into the stamp as a local change; any exception
    // of the stamp (parse error, refused right) gives false.
    static bool GetAsTimeStamp(const rapidjson::Value& value, const std::string& name, KV_TimeStamp& out);
    static bool GetAsTimeStamp(const WValue& value, std::wstring_view name, KV_TimeStamp& out);

    // An integer member is taken as microseconds since 1970-01-01 UTC; a
    // string member is parsed as a date-time (an empty one gives the current
    // time). A text the parser refuses throws its KV_Exception.
    static bool GetAsEpochMicroSec(const rapidjson::Value& value, const std::string& name, unsigned long long& out);
    static bool GetAsEpochMicroSec(const WValue& value, std::wstring_view name, unsigned long long& out);
    // The text form of those: an empty text is the current time; a text the
    // parser refuses throws its KV_Exception.
    static unsigned long long EpochMicroSecOfText(const std::wstring& text);

    // Fills a token record from an OAuth2 token answer or a session
    // service's token object; absent members keep the record's content.
    // (Defined with the server records.)
    static bool GetAsToken(const rapidjson::Value& value, KV_TokenData& token);

    // Unforced merges into cells: a locally changed cell keeps its value.
    // True when the member has the accepted type, whether or not the cell
    // changed.
    static bool MergeAsString(const rapidjson::Value& value, const std::string& name, KV_Value<std::wstring>& cell);
    static bool MergeAsString(const WValue& value, std::wstring_view name, KV_Value<std::wstring>& cell);
    static bool MergeAsLong(const rapidjson::Value& value, const std::string& name, KV_Value<long>& cell);
    static bool MergeAsLong(const WValue& value, std::wstring_view name, KV_Value<long>& cell);
    static bool MergeAsUnsignedLong(const rapidjson::Value& value, const std::string& name,
                                    KV_Value<unsigned long>& cell);
    static bool MergeAsUnsignedLong(const WValue& value, std::wstring_view name, KV_Value<unsigned long>& cell);
    static bool MergeAsBool(const rapidjson::Value& value, const std::string& name, KV_Value<bool>& cell);
    static bool MergeAsBool(const WValue& value, std::wstring_view name, KV_Value<bool>& cell);
    // Any exception of the stamp's merge gives false.
    static bool MergeAsTimeStamp(const rapidjson::Value& value, const std::string& name, KV_TimeStamp& cell);
    static bool MergeAsTimeStamp(const WValue& value, std::wstring_view name, KV_TimeStamp& cell);

    // Values for UTF-8 request bodies; strings are copied into the allocator.
    // A text that cannot be converted is written as an empty string.
    static rapidjson::Value GetAsJsonString(const std::wstring& text, JsonAllocator& allocator);
    static rapidjson::Value GetAsJsonString(const std::string& text, JsonAllocator& allocator);
    // Null for an empty text.
    static rapidjson::Value GetAsJsonNullableString(const std::wstring& text, JsonAllocator& allocator);
    static rapidjson::Value GetAsJsonNullableString(const std::string& text, JsonAllocator& allocator);
    static rapidjson::Value GetAsJsonStringArray(const std::vector<std::wstring>& texts, JsonAllocator& allocator);
    static rapidjson::Value GetAsJsonInteger(int number);
    static rapidjson::Value GetAsJsonUnsignedInteger(unsigned number);
    static rapidjson::Value GetAsJsonLong(long number);
    static rapidjson::Value GetAsJsonDouble(double number);
    static rapidjson::Value GetAsJsonBoolean(bool flag);

    // Values for wide documents.
    static WValue GetStringAsWValue(const std::wstring& text, JsonAllocator& allocator);
    static WValue GetBooleanAsWValue(bool flag);

    // Compact JSON text of a wide value. Empty when the value cannot be
    // written as JSON (a NaN or infinite number).
    static std::wstring Serialize(const WValue& value);
};

} // namespace Korvalith_internal
