/*
 * Collects log lines in one process-wide buffer under a mutex and writes the production lines to
 * the log as one record through KV_Log::Write. Appends flush on their own once batchSize lines
 * wait. The public methods take the lock, and the *Locked helpers expect it to be held already,
 * because the mutex is not recursive.
 */
#include "KV_LogBuffer.h"

#include "KV_Log.h"

KV_LogBuffer* KV_LogBuffer::GetInstance()
{
    // Never destroyed: code running during process exit may still log.
    static KV_LogBuffer* instance = new KV_LogBuffer();
    return instance;
}

template <typename Text>
void KV_LogBuffer::Append(KV_LogLineType type, const std::vector<Text>& parts)
{
    std::lock_guard<std::mutex> lock(mutex);
    // An empty parts list returns before anything is stored, so it neither adds a line nor
    // triggers a flush.
    if (parts.empty())
        return;
    lines.emplace_back(type, parts);
    // Development lines count toward the batch too: with 50 development lines waiting, the 51st
    // line of any kind flushes, and the record holds only the production lines among them.
    if (lines.size() >= batchSize)
        FlushLocked();
}

void KV_LogBuffer::AppendLineProduction(const std::vector<std::wstring>& parts)
{
    Append(KV_LogLineType::Production, parts);
}

void KV_LogBuffer::AppendLineProduction(const std::vector<std::string>& parts)
{
    Append(KV_LogLineType::Production, parts);
}

void KV_LogBuffer::AppendLineDevelopment(const std::vector<std::wstring>& parts)
{
    Append(KV_LogLineType::Development, parts);
}

void KV_LogBuffer::AppendLineDevelopment(const std::vector<std::string>& parts)
{
    Append(KV_LogLineType::Development, parts);
}

void KV_LogBuffer::FlushLocked()
{
    // Joined line by line in UTF-8, so a line that cannot be converted costs
    // only itself and not the whole record.
    KV_Log::Write(JoinNarrowLocked(false));
    // Swapping with an empty vector frees the capacity as well as the elements, so the memory from
    // a burst of lines is not kept.
    std::vector<KV_LogLine>().swap(lines);
}

void KV_LogBuffer::Flush()
{
    std::lock_guard<std::mutex> lock(mutex);
    FlushLocked();
}

void KV_LogBuffer::FlushBatch()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (lines.size() >= batchSize)
        FlushLocked();
}

void KV_LogBuffer::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<KV_LogLine>().swap(lines);
}

std::wstring KV_LogBuffer::JoinLocked(bool developmentToo) const
{
    std::wstring joined;
    // Lines are joined in append order; with developmentToo false the development lines are left
    // out.
    for (const KV_LogLine& line : lines)
        if (developmentToo || line.GetType() == KV_LogLineType::Production)
            joined += line.ToWString();
    return joined;
}

std::string KV_LogBuffer::JoinNarrowLocked(bool developmentToo) const
{
    std::string joined;
    for (const KV_LogLine& line : lines)
        if (developmentToo || line.GetType() == KV_LogLineType::Production)
            joined += line.ToString();
    return joined;
}

std::string KV_LogBuffer::ToStringProduction() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return JoinNarrowLocked(false);
}

std::wstring KV_LogBuffer::ToWStringProduction() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return JoinLocked(false);
}

std::string KV_LogBuffer::ToStringDevelopment() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return JoinNarrowLocked(true);
}

std::wstring KV_LogBuffer::ToWStringDevelopment() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return JoinLocked(true);
}
