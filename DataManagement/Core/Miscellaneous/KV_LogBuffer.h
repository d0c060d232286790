#pragma once

#include "KV_LogLine.h"

#include <mutex>
#include <string>
#include <vector>

// The process-wide buffer the library logs through. Lines wait in memory and
// are written as one record of the log file (KV_Log::Write) once 51 lines are
// waiting or when asked to; development lines count but are never written.
class KV_LogBuffer
{
public:
    // Lines waiting at process exit are not written.
    static KV_LogBuffer* GetInstance();

    KV_LogBuffer(const KV_LogBuffer&) = delete;
    KV_LogBuffer& operator=(const KV_LogBuffer&) = delete;

    // An empty parts list appends nothing and flushes nothing.
    void AppendLineProduction(const std::vector<std::wstring>& parts);
    void AppendLineProduction(const std::vector<std::string>& parts);
    void AppendLineDevelopment(const std::vector<std::wstring>& parts);
    void AppendLineDevelopment(const std::vector<std::string>& parts);

    // Writes the waiting production lines as one record (a record is written
    // also when none is waiting) and empties the buffer.
    void Flush();
    // Flush when at least 51 lines are waiting.
    void FlushBatch();
    // Empties the buffer without writing.
    void Clear();

    std::string ToStringProduction() const;
    std::wstring ToWStringProduction() const;
    // All lines, production and development.
    std::string ToStringDevelopment() const;
    std::wstring ToWStringDevelopment() const;

    static constexpr size_t batchSize = 51;

private:
    KV_LogBuffer() = default;

    template <typename Text>
    void Append(KV_LogLineType type, const std::vector<Text>& parts);
    // Callers hold the mutex (it is not recursive).
    void FlushLocked();
    std::wstring JoinLocked(bool developmentToo) const;
    std::string JoinNarrowLocked(bool developmentToo) const;

    mutable std::mutex mutex;
    std::vector<KV_LogLine> lines;
};
