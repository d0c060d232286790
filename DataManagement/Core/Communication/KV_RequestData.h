#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <curl/curl.h>

namespace Korvalith_internal {

// Header names and content types shared by the transport files.
inline const std::string HEADER_CONTENT_TYPE = "Content-Type";
inline const std::string HEADER_CONTENT_LENGTH = "Content-Length";
inline const std::string APPLICATION_TYPE_JSON = "application/json";
inline const std::string MULTI_PART_FORM_DATA = "multipart/form-data";
inline const std::string APPLICATION_FORM_URL_ENCODED = "application/x-www-form-urlencoded";

// Kind of a request record; chooses the content-type line of a request that
// carries a body. Stored in 16 bits by the record.
enum KV_BcfApiRequestType : int16_t
{
    REQUEST_GET = 0,
    REQUEST_POST = 1,
    REQUEST_FORM = 2,
    REQUEST_PUT = 3,
    REQUEST_DELETE = 4
};

// One header line as a name and a value; on the wire "name: value".
struct KV_HttpHeader
{
    std::string name;
    std::string value;

    std::string GetLine() const { return name + ": " + value; }
};

// Kind of a whole header line, as far as avatar images need it.
enum TypeHeader : int
{
    TYPE_HEADER_OTHER = 0,
    TYPE_HEADER_SVG = 1,
    TYPE_HEADER_PNG = 2
};

// The record of one HTTP exchange: address, request type, header lines and
// the response body, which is always readable as a NUL-terminated text.
// The transfer handle is only lent by the request handler; the record never
// frees it. Response blocks come from malloc/realloc/free.
class KV_RequestData
{
public:
    KV_RequestData();
    KV_RequestData(const std::wstring& address, KV_BcfApiRequestType type);
    KV_RequestData(const std::string& address, KV_BcfApiRequestType type);
    ~KV_RequestData();

    // Owns a raw block and a header list: neither copied nor moved.
    KV_RequestData(const KV_RequestData&) = delete;
    KV_RequestData& operator=(const KV_RequestData&) = delete;

    // Response buffer.
    bool HasData() const;
    unsigned char* GetBuffer() const;
    unsigned GetContentSize() const;
    unsigned GetAllocatedSize() const;

    // Answer caps by kind, in bytes: JSON texts and pictures. A list of
    // 100,000 topics of the extended API is about 70 MB; a 100 MB one is refused.
    static constexpr uint32_t MAX_JSON_RESPONSE = 80u << 20;
    static constexpr uint32_t MAX_PICTURE_RESPONSE = 32u << 20;

    // Appends received bytes and keeps a 0 byte behind them. Returns false,
    // and drops the whole response, when the body would grow beyond the cap,
    // no longer fit the 32-bit sizes or memory runs out; further chunks are
    // then refused until ClearResponse, so a cut body can never pass for a
    // whole one.
    bool Add(const void* data, unsigned length);

    // The longest body Add takes; MAX_JSON_RESPONSE unless set.
    void SetMaxContentSize(uint32_t bytes) { maxContentSize = bytes; }
    uint32_t GetMaxContentSize() const { return maxContentSize; }

    // True after Add refused a chunk since the last ClearResponse.
    bool IsResponseIncomplete() const;
    // True when that chunk was refused for the cap.
    bool IsResponseTooLarge() const { return responseTooLarge; }

    // Releases an owned block; the buffer reads as an empty text again.
    void ClearResponse();
    void DestroyBuffer();

    // Buffer management for callers that fill the buffer themselves.
    // Each returns false when the block could not be had.
    bool AllocateMemory(unsigned size);
    bool ExtendBuffer(unsigned size);
    bool CreateBuffer(unsigned size);
    void SetData(char* data);

    // Empties the URL, the response and the header list; type, response
    // code and transfer handle stay.
    void Clear();
    // Empties the header list only, so each attempt of a request starts anew.
    void ClearHeaderList();

    // libcurl write callback: appends size x count bytes to the record given
    // as user pointer. Returns size x count when they were taken and 0 when
    // they were not, which makes libcurl end the transfer with a write error.
    static size_t WriteCallback(char* data, size_t size, size_t count, void* record);

    // Request data.
    const std::string& GetUrl() const;
    void SetUrl(const std::string& url);
    KV_BcfApiRequestType GetRequestType() const;
    long GetResponseCode() const;
    void SetResponseCode(long code);
    void* GetCurlHandle() const;
    void SetCurlHandle(void* handle);

    // Header lines.
    void AddHeader(const KV_HttpHeader& header);
    void AddHeader(const char* line);
    void SetContentType(const char* type);
    void SetContentTypeHeader();
    curl_slist* GetHeaderList() const;
    TypeHeader GetHeader(const std::string& name) const;
    TypeHeader GetContentTypeHeader() const;
    TypeHeader GetHeaderType(const std::string& line) const;

private:
    void ReleaseBlock();
    bool OwnsBlock() const;
    // Exact: the size asked; Stepped: whole KiB; Streamed: as Stepped, then by half the capacity once it is large.
    enum class Growth
    {
        Exact,
        Stepped,
        Streamed
    };
    bool Reserve(unsigned needed, Growth growth);
    void FailResponse();

    int16_t requestType = REQUEST_GET;
    std::string url;
    unsigned char* buffer = nullptr;
    unsigned char emptyText = 0;
    curl_slist* headerList = nullptr;
    void* curlHandle = nullptr;
    uint32_t contentSize = 0;
    uint32_t capacity = 0;
    long responseCode = 0;
    uint32_t maxContentSize = MAX_JSON_RESPONSE;
    bool responseIncomplete = false;
    bool responseTooLarge = false;
};

} // namespace Korvalith_internal
