/*
 * Keeps an issue's publish flag and its message list, each guarded by its own mutex. PublishAsync
 * sets the flag, the publish run clears it through SetPublishActive, and WaitForPublishToFinish
 * blocks until then. Messages are appended by AddError and never removed here. ClearErrors only
 * deactivates them, and the newest active message counts as the active error. Publish error codes
 * are turned into a message code and text before being appended.
 */
#include "KV_Issue.h"

#include <memory>

#include "Conversions.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Message.h"

namespace Korvalith_internal {

namespace {
// Returned by GetActiveErrorIndex when no message is active; HasActiveError compares against it.
const unsigned NO_MESSAGE = 4294967295u;
} // namespace

// ---------------------------------------------------------------- publish state

void KV_Issue::WaitForPublishToFinish() const
{
    std::unique_lock<std::mutex> lock(m_publishMutex);
    // The predicate absorbs spurious wakeups and returns at once when no publish is running.
    m_publishCondition.wait(lock, [this] { return !m_publishActive; });
}

bool KV_Issue::IsPublishActive() const
{
    std::lock_guard<std::mutex> lock(m_publishMutex);
    return m_publishActive;
}

void KV_Issue::SetPublishActive(bool active)
{
    // Notified under the lock: a waiter may delete the issue as soon as it wakes.
    // Every waiter: the publishing caller and the project manager may both be waiting.
    std::lock_guard<std::mutex> lock(m_publishMutex);
    m_publishActive = active;
    if (!active)
        m_publishCondition.notify_all();
}

void KV_Issue::IncludeInPublish(bool include) { m_includedInPublish = include; }

bool KV_Issue::IsIncludedInPublish() const { return m_includedInPublish; }

// ---------------------------------------------------------------- messages

void KV_Issue::AddError(KV_MessageCode code, const std::wstring& text)
{
    // The message is built before the lock is taken. The unique_ptr frees it if push_back throws,
    // and release hands ownership to m_messages only after the push succeeded.
    std::unique_ptr<KV_Message> message(new KV_Message(GetProjectManager(), code, text));
    std::lock_guard<std::mutex> lock(m_messagesMutex);
    m_messages.push_back(message.get());
    message.release();
}

void KV_Issue::AddMessage(const std::wstring& text) { AddError(MessageInfo, text); }

unsigned KV_Issue::GetNumberOfMessages() const
{
    std::lock_guard<std::mutex> lock(m_messagesMutex);
    return static_cast<unsigned>(m_messages.size());
}

KV_Message* KV_Issue::GetMessageByIndex(unsigned index) const
{
    std::lock_guard<std::mutex> lock(m_messagesMutex);
    // Any index on an empty list is out of range too, and it throws rather than returning null.
    if (index >= m_messages.size())
        throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
    return m_messages[index];
}

unsigned KV_Issue::GetActiveErrorIndex() const
{
    std::lock_guard<std::mutex> lock(m_messagesMutex);
    // Scans from the newest message back, so with messages [active, inactive, active] the result
    // is 2.
    for (std::size_t i = m_messages.size(); i > 0; --i)
        if (m_messages[i - 1]->IsActive())
            return static_cast<unsigned>(i - 1);
    return NO_MESSAGE;
}

KV_Message* KV_Issue::GetActiveError() const
{
    std::lock_guard<std::mutex> lock(m_messagesMutex);
    for (std::size_t i = m_messages.size(); i > 0; --i)
        if (m_messages[i - 1]->IsActive())
            return m_messages[i - 1];
    // Unlike GetActiveErrorIndex, an issue with no active message throws here instead of returning
    // a sentinel.
    throw KV_Exception(KV_ErrorCode::NotSet, L"No active error", 0);
}

bool KV_Issue::HasActiveError() const { return GetActiveErrorIndex() != NO_MESSAGE; }

void KV_Issue::ClearErrors() const
{
    std::lock_guard<std::mutex> lock(m_messagesMutex);
    // Messages stay in the list, so indices from GetMessageByIndex remain valid; only their active
    // state drops.
    for (KV_Message* message : m_messages)
        message->Deactivate();
}

// ---------------------------------------------------------------- outcome of a publish request

bool KV_Issue::PublishErrorCodeToIssueMessage(KV_ErrorCode errorCode, KV_MessageCode& code, std::wstring& text)
{
    // None means success: code and text are left untouched, and false tells the caller to add no
    // message.
    if (errorCode == KV_ErrorCode::None)
        return false;
    if (errorCode == KV_ErrorCode::ConnectionProblem)
        code = MessageConnectionProblem;
    else if (!PublishErrorCodeToMessageCode(errorCode, code))
        // A refusal without a message of its own still has to show as an error,
        // or the project would count the issue as published.
        code = MessageGeneralError;
    // The text comes from the error code whichever message code was chosen above.
    text = Conversions::ErrorCodeToErrorText(errorCode);
    if (text.empty())
        text = ERROR_MSG_PublishFailed;
    return true;
}

bool KV_Issue::AddPublishError(KV_ErrorCode errorCode)
{
    // MessageInfo is only a start value; on any error PublishErrorCodeToIssueMessage overwrites
    // it.
    KV_MessageCode code = MessageInfo;
    std::wstring text;
    if (!PublishErrorCodeToIssueMessage(errorCode, code, text))
        return false;
    AddError(code, text);
    return true;
}

bool KV_Issue::IsDeleted() const
{
    return m_deleted;
}

void KV_Issue::SetDeleted()
{
    m_deleted = true;
}

} // namespace Korvalith_internal
