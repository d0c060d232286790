/*
 * Holds the request fields, the header lines and the response body of one HTTP exchange, with the
 * body kept in a malloc'd block that grows as libcurl hands chunks to WriteCallback, which passes
 * them to Add. While no block is owned, buffer points at the record's own emptyText byte, so
 * GetBuffer always yields a NUL-terminated text; OwnsBlock tells the two states apart and
 * ReleaseBlock returns to the empty one. Add, AllocateMemory, ExtendBuffer and CreateBuffer all
 * allocate through Reserve. A refused chunk drops the body and sets responseIncomplete, and later
 * chunks are refused until ClearResponse, Clear or the destructor resets it.
 */
#include "KV_RequestData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

constexpr uint64_t MAX_BLOCK = std::numeric_limits<uint32_t>::max();

// Growth step of a block that is already there: the size plus 1 KiB, cut
// down to whole KiB, never beyond what the 32-bit capacity can hold.
uint64_t GrownSize(uint64_t needed)
{
    // The result is always above needed: 1500 gives 2524, cut to 2048; 1024 gives 2048; 0 gives
    // 1024.
    const uint64_t grown = (needed + 1024) & ~uint64_t(1023);
    return grown > MAX_BLOCK ? MAX_BLOCK : grown;
}

// Above this a streamed body grows by half its capacity at a time: in 1 KiB
// steps a 33 MiB answer is copied thousands of times over.
constexpr uint64_t GEOMETRIC_FROM = 64 * 1024;

// Capacity for a streamed body that needs `needed` bytes, never more than the
// body's cap (and its 0 byte) allows.
uint64_t StreamedSize(uint64_t capacity, uint64_t needed, uint64_t cap)
{
    uint64_t size = GrownSize(needed);
    if (capacity >= GEOMETRIC_FROM)
    {
        // Example: capacity 65536 and needed 65600 give 66560 in steps and 98304 geometrically, so
        // the block grows to 98304.
        const uint64_t geometric = std::min(capacity + capacity / 2, std::min(cap + 1, MAX_BLOCK));
        size = std::max(size, geometric);
    }
    return size;
}

} // namespace

// Starting at emptyText lets GetBuffer return a readable empty text before any response arrives.
KV_RequestData::KV_RequestData()
    : buffer(&emptyText)
{
}

KV_RequestData::KV_RequestData(const std::wstring& address, KV_BcfApiRequestType type)
    : requestType(type), url(VARZO::StringConversions::WstringToString(address)), buffer(&emptyText)
{
}

KV_RequestData::KV_RequestData(const std::string& address, KV_BcfApiRequestType type)
    : requestType(type), url(address), buffer(&emptyText)
{
}

KV_RequestData::~KV_RequestData()
{
    url.clear();
    ClearResponse();
    curl_slist_free_all(headerList);
    headerList = nullptr;
}

bool KV_RequestData::HasData() const
{
    return buffer != nullptr && contentSize != 0;
}

unsigned char* KV_RequestData::GetBuffer() const
{
    return buffer;
}

unsigned KV_RequestData::GetContentSize() const
{
    return contentSize;
}

unsigned KV_RequestData::GetAllocatedSize() const
{
    return capacity;
}

bool KV_RequestData::OwnsBlock() const
{
    // A pointer installed by SetData while capacity is 0 does not count as owned, so ReleaseBlock
    // does not free it.
    return buffer != nullptr && buffer != &emptyText && capacity != 0;
}

void KV_RequestData::ReleaseBlock()
{
    if (OwnsBlock())
        std::free(buffer);
    buffer = &emptyText;
    contentSize = 0;
    capacity = 0;
}

void KV_RequestData::FailResponse()
{
    // Dropping the bytes received so far means a partial body can never be read as if it were
    // whole.
    ReleaseBlock();
    responseIncomplete = true;
}

bool KV_RequestData::Reserve(unsigned needed, Growth growth)
{
    // Without an owned block, any earlier contentSize is discarded and the first block is exactly
    // needed bytes, whatever growth is asked. A needed of 0 keeps emptyText.
    if (!OwnsBlock()) {
        contentSize = 0;
        if (needed == 0)
            return true;
        void* block = std::malloc(needed);
        if (!block)
            return false;
        buffer = static_cast<unsigned char*>(block);
        capacity = needed;
        return true;
    }
    if (capacity >= needed)
        return true;
    uint64_t size = needed;
    if (growth == Growth::Stepped)
        size = GrownSize(needed);
    else if (growth == Growth::Streamed)
        size = StreamedSize(capacity, needed, maxContentSize);
    // If realloc fails, the old block and its capacity stay as they were.
    void* block = std::realloc(buffer, static_cast<size_t>(size));
    if (!block)
        return false;
    buffer = static_cast<unsigned char*>(block);
    // GrownSize and StreamedSize never return more than MAX_BLOCK, so the cast keeps the value.
    capacity = static_cast<uint32_t>(size);
    return true;
}

bool KV_RequestData::Add(const void* data, unsigned length)
{
    if (responseIncomplete)
        return false;
    if (!OwnsBlock())
        contentSize = 0;

    // The sum is taken in 64 bits. Example with the picture cap of 33,554,432: 33,000,000 held
    // plus 600,000 arriving is over the cap, so the chunk is refused and responseTooLarge is set.
    if (uint64_t(contentSize) + length > maxContentSize)
    {
        FailResponse();
        responseTooLarge = true;
        return false;
    }
    // Room for the bytes and the terminating 0 must fit the 32-bit sizes.
    const uint64_t needed = uint64_t(contentSize) + length + 1;
    if (needed > MAX_BLOCK || !Reserve(static_cast<unsigned>(needed), Growth::Streamed))
    {
        FailResponse();
        return false;
    }
    if (length != 0)
        std::memcpy(buffer + contentSize, data, length);
    contentSize += length;
    // Reserve guaranteed room for needed bytes, which is contentSize plus one, so the terminator
    // always fits.
    buffer[contentSize] = 0;
    return true;
}

bool KV_RequestData::IsResponseIncomplete() const
{
    return responseIncomplete;
}

void KV_RequestData::ClearResponse()
{
    ReleaseBlock();
    responseIncomplete = false;
    responseTooLarge = false;
}

void KV_RequestData::DestroyBuffer()
{
    ClearResponse();
}

bool KV_RequestData::AllocateMemory(unsigned size) { return Reserve(size, Growth::Stepped); }

bool KV_RequestData::ExtendBuffer(unsigned size)
{
    // Only grows a block the record already owns.
    if (!OwnsBlock())
        return false;
    return Reserve(size, Growth::Stepped);
}

bool KV_RequestData::CreateBuffer(unsigned size)
{
    // The earlier contents are lost, and the new block has exactly size bytes.
    ReleaseBlock();
    return Reserve(size, Growth::Exact);
}

void KV_RequestData::SetData(char* data)
{
    if (data) {
        buffer = reinterpret_cast<unsigned char*>(data);
    } else {
        // A null pointer returns the record to the empty text; no block is freed here.
        buffer = &emptyText;
        contentSize = 0;
        capacity = 0;
    }
}

void KV_RequestData::ClearHeaderList()
{
    curl_slist_free_all(headerList);
    headerList = nullptr;
}

void KV_RequestData::Clear()
{
    url.clear();
    ClearResponse();
    curl_slist_free_all(headerList);
    headerList = nullptr;
}

size_t KV_RequestData::WriteCallback(char* data, size_t size, size_t count, void* record)
{
    auto* request = static_cast<KV_RequestData*>(record);
    // Overflow of size times count is tested before multiplying; returning 0 makes libcurl end the
    // transfer.
    if (count != 0 && size > std::numeric_limits<size_t>::max() / count) {
        if (request)
            request->FailResponse();
        return 0;
    }
    const size_t total = size * count;
    // Without a record, the bytes count as taken and are dropped.
    if (!request)
        return total;
    if (total > MAX_BLOCK) {
        request->FailResponse();
        return 0;
    }
    return request->Add(data, static_cast<unsigned>(total)) ? total : 0;
}

const std::string& KV_RequestData::GetUrl() const
{
    return url;
}

void KV_RequestData::SetUrl(const std::string& newUrl)
{
    url = newUrl;
}

KV_BcfApiRequestType KV_RequestData::GetRequestType() const
{
    return static_cast<KV_BcfApiRequestType>(requestType);
}

long KV_RequestData::GetResponseCode() const
{
    return responseCode;
}

void KV_RequestData::SetResponseCode(long code)
{
    responseCode = code;
}

void* KV_RequestData::GetCurlHandle() const
{
    return curlHandle;
}

void KV_RequestData::SetCurlHandle(void* handle)
{
    curlHandle = handle;
}

void KV_RequestData::AddHeader(const KV_HttpHeader& header)
{
    AddHeader(header.GetLine().c_str());
}

void KV_RequestData::AddHeader(const char* line)
{
    if (!line)
        return;
    // On failure libcurl returns null and leaves the list as it was.
    if (curl_slist* list = curl_slist_append(headerList, line))
        headerList = list;
}

void KV_RequestData::SetContentType(const char* type)
{
    if (!type)
        return;
    // The line is appended, so calling this twice leaves two Content-Type lines.
    AddHeader(KV_HttpHeader{HEADER_CONTENT_TYPE, type});
}

void KV_RequestData::SetContentTypeHeader()
{
    // GET also gets a JSON content type. DELETE, like any value not listed, adds no line.
    switch (requestType) {
    case REQUEST_GET:
    case REQUEST_POST:
    case REQUEST_PUT:
        AddHeader(KV_HttpHeader{HEADER_CONTENT_TYPE, APPLICATION_TYPE_JSON});
        break;
    case REQUEST_FORM:
        AddHeader(KV_HttpHeader{HEADER_CONTENT_TYPE, MULTI_PART_FORM_DATA});
        break;
    default:
        break;
    }
}

curl_slist* KV_RequestData::GetHeaderList() const
{
    return headerList;
}

TypeHeader KV_RequestData::GetHeader(const std::string& name) const
{
    // strstr matches the name anywhere in the line, case-sensitively, and the first matching line
    // decides the result, even when it is OTHER. Example: "Content-Type" found in "Content-Type:
    // image/png" gives PNG.
    for (const curl_slist* item = headerList; item; item = item->next) {
        if (item->data && std::strstr(item->data, name.c_str()))
            return GetHeaderType(item->data);
    }
    return TYPE_HEADER_OTHER;
}

TypeHeader KV_RequestData::GetContentTypeHeader() const
{
    return GetHeader(HEADER_CONTENT_TYPE);
}

TypeHeader KV_RequestData::GetHeaderType(const std::string& line) const
{
    // Whole-line, case-sensitive match: a parameter after the type, or other
    // letter case, is not an image type.
    if (line == "Content-Type: image/svg+xml")
        return TYPE_HEADER_SVG;
    if (line == "Content-Type: image/png")
        return TYPE_HEADER_PNG;
    return TYPE_HEADER_OTHER;
}

} // namespace Korvalith_internal
