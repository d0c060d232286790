/*
 * Tests KV_RequestData, the record that holds one request's URL, type and header list along with
 * the response body filled in chunk by chunk. The tests cover how the body buffer grows and stays
 * NUL-terminated, the size cap and the 32-bit limit, and how WriteCallback, used in libcurl's
 * write-callback form, refuses chunks. They also cover what ClearResponse and Clear reset, and the
 * Content-Type line each request type gets.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "KV_RequestData.h"

namespace test_KV_RequestData {

using namespace Korvalith_internal;

namespace {

// Walks the record's curl_slist, which stays owned by the record, and copies each header line.
std::vector<std::string> HeaderLines(const KV_RequestData& request)
{
    std::vector<std::string> lines;
    for (const curl_slist* item = request.GetHeaderList(); item; item = item->next)
        lines.emplace_back(item->data);
    return lines;
}

// Reads the body as C text, which depends on the buffer being NUL-terminated even when empty.
std::string Body(const KV_RequestData& request)
{
    return std::string(reinterpret_cast<const char*>(request.GetBuffer()));
}

} // namespace

TEST(KV_RequestDataTest, NewRecordReadsAsEmptyText)
{
    KV_RequestData request;
    EXPECT_FALSE(request.HasData());
    // An empty record still gives a readable buffer whose first byte is 0, although its allocated
    // size reports 0.
    ASSERT_NE(nullptr, request.GetBuffer());
    EXPECT_EQ(0, request.GetBuffer()[0]);
    EXPECT_EQ(0u, request.GetContentSize());
    EXPECT_EQ(0u, request.GetAllocatedSize());
    EXPECT_EQ(0, request.GetResponseCode());
    EXPECT_EQ(REQUEST_GET, request.GetRequestType());
    EXPECT_EQ(nullptr, request.GetHeaderList());
    EXPECT_EQ(TYPE_HEADER_OTHER, request.GetContentTypeHeader());
    EXPECT_FALSE(request.IsResponseIncomplete());

    // A wide address is kept as UTF-8.
    KV_RequestData wide(std::wstring(L"https://h\u00E4st/x"), REQUEST_PUT);
    // ä is stored as the UTF-8 bytes C3 A4.
    EXPECT_EQ("https://h\xC3\xA4st/x", wide.GetUrl());
    EXPECT_EQ(REQUEST_PUT, wide.GetRequestType());
}

// Growth trace: 100 bytes allocate exactly 101 (content plus terminator). 150 bytes round up to
// 1024 and 2150 to 3072. An empty chunk changes nothing. 3071 bytes plus the terminator fill 3072
// exactly, and one more byte rounds up to 4096.
TEST(KV_RequestDataTest, ResponseGrowsInWholeKibAndStaysTerminated)
{
    const struct
    {
        unsigned chunk;
        unsigned capacity;
    } steps[] = {{100, 101}, {50, 1024}, {2000, 3072}, {0, 3072}, {921, 3072}, {1, 4096}};

    KV_RequestData request;
    std::string expected;
    char fill = 'a';
    for (const auto& step : steps) {
        SCOPED_TRACE(step.chunk);
        const std::string chunk(step.chunk, fill++);
        ASSERT_TRUE(request.Add(chunk.data(), step.chunk));
        expected += chunk;
        EXPECT_EQ(step.capacity, request.GetAllocatedSize());
        EXPECT_EQ(expected.size(), request.GetContentSize());
        // The byte after the content is always 0, so the body reads as text after every step.
        EXPECT_EQ(0, request.GetBuffer()[expected.size()]);
        EXPECT_EQ(expected, Body(request));
    }

    // The first allocation is exact: 10 bytes take 11, not a whole KiB.
    KV_RequestData small;
    ASSERT_TRUE(small.Add("0123456789", 10));
    EXPECT_EQ(11u, small.GetAllocatedSize());
    EXPECT_EQ(10u, small.GetContentSize());
    EXPECT_EQ(0, small.GetBuffer()[10]);
}

// A large streamed body grows by a share of its size, so it is copied a few
// dozen times rather than once per KiB, and never beyond its cap.
TEST(KV_RequestDataTest, LargeResponseGrowsGeometricallyWithinItsCap)
{
    // 2048 chunks of 16 KiB make 32 MiB, and the default cap must hold that since every Add is
    // asserted. 64 chunks make exactly the 1 MiB cap.
    const std::string chunk(16 * 1024, 'x');
    const struct
    {
        uint32_t cap;
        unsigned chunks;
    } cases[] = {{KV_RequestData::MAX_JSON_RESPONSE, 2048}, {1u << 20, 64}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cap);
        KV_RequestData request;
        request.SetMaxContentSize(c.cap);
        std::set<unsigned> capacities;
        for (unsigned i = 0; i < c.chunks; ++i)
        {
            ASSERT_TRUE(request.Add(chunk.data(), unsigned(chunk.size())));
            capacities.insert(request.GetAllocatedSize());
        }
        EXPECT_EQ(size_t(c.chunks) * chunk.size(), request.GetContentSize());
        // Fewer than 60 distinct capacities shows growth in proportion to size rather than in 1
        // KiB steps.
        EXPECT_LT(capacities.size(), 60u);
        // The allocation never exceeds the cap plus one byte for the terminator.
        EXPECT_LE(request.GetAllocatedSize(), c.cap + 1);
        EXPECT_EQ(0, request.GetBuffer()[request.GetContentSize()]);
    }
    // The cap still holds to the byte.
    KV_RequestData capped;
    capped.SetMaxContentSize(1u << 20);
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_TRUE(capped.Add(chunk.data(), unsigned(chunk.size())));
    // The buffer already holds exactly 1 MiB, so one more byte goes past the cap and sets the
    // too-large flag.
    EXPECT_FALSE(capped.Add("y", 1));
    EXPECT_TRUE(capped.IsResponseTooLarge());
}

TEST(KV_RequestDataTest, ClearResponseKeepsHeadersAndAllowsANewBody)
{
    KV_RequestData request("https://host/bcf", REQUEST_POST);
    request.AddHeader(KV_HttpHeader{"Authorization", "Bearer t"});
    ASSERT_TRUE(request.Add("{}", 2));
    request.SetResponseCode(404);

    // ClearResponse frees the body and its allocation but keeps the headers and the response code.
    request.ClearResponse();
    EXPECT_FALSE(request.HasData());
    EXPECT_EQ(0u, request.GetAllocatedSize());
    EXPECT_EQ("", Body(request));
    EXPECT_EQ(std::vector<std::string>{"Authorization: Bearer t"}, HeaderLines(request));
    EXPECT_EQ(404, request.GetResponseCode());

    ASSERT_TRUE(request.Add("x", 1));
    EXPECT_EQ("x", Body(request));

    // Clear drops the URL and the header list but keeps the request type.
    request.Clear();
    EXPECT_EQ("", request.GetUrl());
    EXPECT_EQ(nullptr, request.GetHeaderList());
    EXPECT_FALSE(request.HasData());
    EXPECT_EQ(REQUEST_POST, request.GetRequestType());
}

TEST(KV_RequestDataTest, WriteCallbackTakesChunksAndRefusesWhatCannotBeHeld)
{
    char data[16] = "chunk";
    // Used in overflow cases: size times count exceeds size_t.
    const size_t huge = std::numeric_limits<size_t>::max();

    // A normal chunk is taken whole.
    KV_RequestData request;
    EXPECT_EQ(5u, KV_RequestData::WriteCallback(data, 1, 5, &request));
    EXPECT_EQ("chunk", Body(request));

    // A chunk the 32-bit sizes cannot hold, or whose size overflows, ends the
    // transfer: the callback answers 0, which differs from any count libcurl
    // hands over, and the body is gone.
    const struct
    {
        size_t size;
        size_t count;
    } refused[] = {
        {1, size_t(std::numeric_limits<uint32_t>::max())},
        {1, size_t(std::numeric_limits<uint32_t>::max()) + 10},
        {2, huge / 2 + 1},
        {huge, 2},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.count);
        KV_RequestData record;
        // Each refused case starts from a record that already holds 5 bytes, to show the refusal
        // discards them.
        ASSERT_EQ(5u, KV_RequestData::WriteCallback(data, 1, 5, &record));
        EXPECT_EQ(0u, KV_RequestData::WriteCallback(data, c.size, c.count, &record));
        EXPECT_FALSE(record.HasData());
        EXPECT_TRUE(record.IsResponseIncomplete());
        EXPECT_EQ(0u, record.GetAllocatedSize());
        EXPECT_EQ("", Body(record));

        // Later chunks cannot make a cut body look whole.
        EXPECT_EQ(0u, KV_RequestData::WriteCallback(data, 1, 5, &record));
        EXPECT_FALSE(record.HasData());

        // A new attempt starts clean.
        record.ClearResponse();
        // Only ClearResponse clears the incomplete flag, after which chunks are taken again.
        EXPECT_FALSE(record.IsResponseIncomplete());
        EXPECT_EQ(5u, KV_RequestData::WriteCallback(data, 1, 5, &record));
        EXPECT_EQ("chunk", Body(record));
    }

    // Without a record the bytes are discarded.
    EXPECT_EQ(5u, KV_RequestData::WriteCallback(data, 1, 5, nullptr));
}

// A body is refused whole as soon as it would grow beyond its cap.
TEST(KV_RequestDataTest, AddRefusesABodyBeyondItsCap)
{
    KV_RequestData request;
    // A new record's cap is MAX_JSON_RESPONSE.
    EXPECT_EQ(KV_RequestData::MAX_JSON_RESPONSE, request.GetMaxContentSize());
    request.SetMaxContentSize(8);
    // 5 + 3 bytes fill the cap of 8 exactly, which is still allowed; the ninth byte is refused.
    ASSERT_TRUE(request.Add("abcde", 5));
    ASSERT_TRUE(request.Add("fgh", 3));
    EXPECT_FALSE(request.IsResponseTooLarge());
    EXPECT_FALSE(request.Add("i", 1));
    EXPECT_TRUE(request.IsResponseTooLarge());
    // Refusal marks the body too large and incomplete, and it discards the bytes already held.
    EXPECT_TRUE(request.IsResponseIncomplete());
    EXPECT_FALSE(request.HasData());

    request.ClearResponse();
    EXPECT_FALSE(request.IsResponseTooLarge());
    EXPECT_TRUE(request.Add("abcdefgh", 8));
}

TEST(KV_RequestDataTest, AddRefusesAResponseBeyondThirtyTwoBits)
{
    KV_RequestData request;
    // With the cap at the 32-bit maximum, the refusal below comes from the size arithmetic, not
    // from the cap, so the too-large flag stays off.
    request.SetMaxContentSize(std::numeric_limits<uint32_t>::max());
    ASSERT_TRUE(request.Add("abc", 3));
    // 3 + (max - 3) + 1 does not fit 32 bits.
    EXPECT_FALSE(request.Add("x", std::numeric_limits<uint32_t>::max() - 3));
    EXPECT_FALSE(request.HasData());
    EXPECT_TRUE(request.IsResponseIncomplete());
    EXPECT_FALSE(request.IsResponseTooLarge());
    EXPECT_EQ("", Body(request));
}

TEST(KV_RequestDataTest, BufferManagementForSelfFilledBuffers)
{
    KV_RequestData request;
    // Growing needs a block first.
    EXPECT_FALSE(request.ExtendBuffer(10));
    EXPECT_EQ(0u, request.GetAllocatedSize());

    ASSERT_TRUE(request.AllocateMemory(10));
    EXPECT_EQ(10u, request.GetAllocatedSize());
    // 8 bytes fit in the 10 allocated, so the size stays 10; 1500 bytes round up to 2048.
    ASSERT_TRUE(request.ExtendBuffer(8));
    EXPECT_EQ(10u, request.GetAllocatedSize());
    ASSERT_TRUE(request.ExtendBuffer(1500));
    EXPECT_EQ(2048u, request.GetAllocatedSize());

    // CreateBuffer replaces the block with exactly 7 bytes and no content.
    ASSERT_TRUE(request.CreateBuffer(7));
    EXPECT_EQ(7u, request.GetAllocatedSize());
    EXPECT_EQ(0u, request.GetContentSize());
    // After DestroyBuffer the body still reads as empty text, as in a new record.
    request.DestroyBuffer();
    EXPECT_EQ(0u, request.GetAllocatedSize());
    EXPECT_EQ("", Body(request));
}

// Every request type listed gets application/json except FORM, which gets multipart/form-data.
// DELETE and an unknown value 9 get no line at all.
TEST(KV_RequestDataTest, ContentTypeLineOfEachRequestType)
{
    const struct
    {
        KV_BcfApiRequestType type;
        const char* line; // null: no line
    } cases[] = {
        {REQUEST_GET, "Content-Type: application/json"},
        {REQUEST_POST, "Content-Type: application/json"},
        {REQUEST_FORM, "Content-Type: multipart/form-data"},
        {REQUEST_PUT, "Content-Type: application/json"},
        {REQUEST_DELETE, nullptr},
        {static_cast<KV_BcfApiRequestType>(9), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        KV_RequestData request("https://host", c.type);
        // The line is added to the record's own header list, which starts empty.
        request.SetContentTypeHeader();
        const auto lines = HeaderLines(request);
        if (c.line)
            EXPECT_EQ(std::vector<std::string>{c.line}, lines);
        else
            EXPECT_TRUE(lines.empty());
    }
}

// Only the first Content-Type line counts, and it must match whole. The name is case-sensitive,
// parameters make the type OTHER, and no lines at all give OTHER.
TEST(KV_RequestDataTest, ContentTypeLookupTakesTheFirstMatchingLineWhole)
{
    const struct
    {
        std::vector<std::string> lines;
        TypeHeader expected;
    } cases[] = {
        {{"Authorization: Bearer t", "Content-Type: image/png"}, TYPE_HEADER_PNG},
        {{"Content-Type: image/svg+xml"}, TYPE_HEADER_SVG},
        {{"Content-Type: application/json", "Content-Type: image/svg+xml"}, TYPE_HEADER_OTHER},
        {{"Content-Type: image/png; charset=x"}, TYPE_HEADER_OTHER},
        {{"content-type: image/png"}, TYPE_HEADER_OTHER},
        {{}, TYPE_HEADER_OTHER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? std::string("no lines") : c.lines.front());
        KV_RequestData request;
        for (const std::string& line : c.lines)
            request.AddHeader(line.c_str());
        EXPECT_EQ(c.expected, request.GetContentTypeHeader());
    }

    // The response's type as the request handler stores it; an empty name
    // matches the first line.
    KV_RequestData request;
    // SetContentType stores the type as a full "Content-Type: " header line.
    request.SetContentType("image/svg+xml");
    EXPECT_EQ(std::vector<std::string>{"Content-Type: image/svg+xml"}, HeaderLines(request));
    // An empty name matches the first line, here the SVG type. A name with no matching line gives
    // OTHER.
    EXPECT_EQ(TYPE_HEADER_SVG, request.GetHeader(""));
    EXPECT_EQ(TYPE_HEADER_OTHER, request.GetHeader("Accept"));
}

} // namespace test_KV_RequestData
