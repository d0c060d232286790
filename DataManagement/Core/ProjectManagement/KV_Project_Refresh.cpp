#include "JsonHelper.h"
#include "KV_Project.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include "KV_ActiveUserInfo.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_HelperFunctions.h"
#include "KV_IBcfDataService.h"
#include "KV_Issue.h"
#include "KV_ProjectManager.h"
#include "KV_TaskManager.h"
#include "KV_TopicRecord.h"
#include "KV_WorkPool.h"
#include "KV_TaskRefreshProject.h"

namespace Korvalith_internal {

namespace {
const unsigned PHASE_REFRESHING = 3;
const unsigned PHASE_REFRESHED = 4;

// Which categories a filter holds, as the or of two filters or the difference.
AddOnIssueSelectionFilter Without(const AddOnIssueSelectionFilter& wanted, const AddOnIssueSelectionFilter& known)
{
    AddOnIssueSelectionFilter result;
    result.activeAssigned = wanted.activeAssigned && !known.activeAssigned;
    result.activeNotAssigned = wanted.activeNotAssigned && !known.activeNotAssigned;
    result.closedAssigned = wanted.closedAssigned && !known.closedAssigned;
    result.closedNotAssigned = wanted.closedNotAssigned && !known.closedNotAssigned;
    result.resolvedAssigned = wanted.resolvedAssigned && !known.resolvedAssigned;
    result.resolvedNotAssigned = wanted.resolvedNotAssigned && !known.resolvedNotAssigned;
    return result;
}

void Record(AddOnIssueSelectionFilter& known, const AddOnIssueSelectionFilter& retrieved)
{
    known.activeAssigned = known.activeAssigned || retrieved.activeAssigned;
    known.activeNotAssigned = known.activeNotAssigned || retrieved.activeNotAssigned;
    known.closedAssigned = known.closedAssigned || retrieved.closedAssigned;
    known.closedNotAssigned = known.closedNotAssigned || retrieved.closedNotAssigned;
    known.resolvedAssigned = known.resolvedAssigned || retrieved.resolvedAssigned;
    known.resolvedNotAssigned = known.resolvedNotAssigned || retrieved.resolvedNotAssigned;
}

bool Any(const AddOnIssueSelectionFilter& filter)
{
    return filter.activeAssigned || filter.activeNotAssigned || filter.closedAssigned || filter.closedNotAssigned ||
           filter.resolvedAssigned || filter.resolvedNotAssigned;
}

// The categories the manager's selection asks for: only assigned, active, resolved, closed.
AddOnIssueSelectionFilter WantedCategories(const bool* flags)
{
    AddOnIssueSelectionFilter wanted;
    if (flags == nullptr)
        return wanted;
    const bool others = !flags[0];
    wanted.activeAssigned = flags[1];
    wanted.activeNotAssigned = flags[1] && others;
    wanted.resolvedAssigned = flags[2];
    wanted.resolvedNotAssigned = flags[2] && others;
    wanted.closedAssigned = flags[3];
    wanted.closedNotAssigned = flags[3] && others;
    return wanted;
}

// Topic i of a list that JsonHelper::SplitArray accepted; read up to where
// the next topic starts (or the text ends, at textLength).
const KV_TopicRecord& ReadTopic(KV_TopicRecord& record, const char* text, const std::vector<size_t>& topics, size_t i,
                                size_t textLength)
{
    size_t end = textLength;
    for (size_t next = i + 1; next < topics.size(); ++next)
    {
        if (topics[next] != JsonHelper::NOT_AN_OBJECT)
        {
            end = topics[next];
            break;
        }
    }
    if (!record.Read(text + topics[i], end - topics[i]))
        throw KV_Exception(KV_ErrorCode::InvalidJsonType, L"Invalid type", 0);
    return record;
}

KV_IBcfDataService* ServiceOrThrow(const KV_ProjectManager* manager)
{
    KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
    if (service == nullptr)
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
    return service;
}

// The topic's GUID as the project's issues are looked up by: lower-cased,
// except in an empty project (a new issue lower-cases its GUID itself).
void ReadTopicGuid(const KV_TopicRecord& topic, bool projectEmpty, std::wstring& guid)
{
    const std::wstring* given = topic.Text(KV_TopicRecord::Guid);
    if (given != nullptr)
        guid = *given;
    else
        guid.clear();
    if (!projectEmpty)
        ToLowerInPlace(guid);
}
} // namespace

// ---------------------------------------------------------------- entry points

void KV_Project::Refresh() { RefreshInternal(false); }
void KV_Project::RefreshAsync() { RefreshInternal(true); }
void KV_Project::Reload() { ReloadInternal(false); }
void KV_Project::ReloadAsync() { ReloadInternal(true); }

void KV_Project::RefreshInternal(bool asynchronous)
{
    if (!m_active)
        throw KV_Exception(KV_ErrorCode::NotActiveProject, L"This operation can only be performed on the active project",
                           0);
    const KV_ProjectManager* manager = GetProjectManager();
    if (manager == nullptr || !manager->IsOnlineMode())
        throw KV_Exception(KV_ErrorCode::OperationDenied, L"This operation is only allowed in online mode", 0);
    if (m_taskManager == nullptr || !m_reloadRefreshMutex)
        throw KV_Exception(KV_ErrorCode::NotSet, L"Project not initialized", 0);
    m_taskManager->Start();

    if (!asynchronous)
    {
        // A refresh of its own must not change the project under a pending one.
        WaitForRefreshToFinish();
        ExecuteRefresh();
        return;
    }

    SetProgress(PHASE_REFRESHING, 0, 0, 0);
    {
        std::lock_guard<std::mutex> lock(*m_reloadRefreshMutex);
        if (m_reloadRefreshBusy)
            return;
        m_reloadRefreshBusy = true;
    }
    // Queued outside the flag's lock: the task manager's lock is taken first
    // when a cleared queue deletes the task, which then clears the flag.
    try
    {
        m_taskManager->AddTask(new KV_TaskRefreshProject(this), false);
    }
    catch (...)
    {
        FinishAsyncRefresh();
        throw;
    }
}

void KV_Project::ReloadInternal(bool asynchronous)
{
    if (!m_active)
        throw KV_Exception(KV_ErrorCode::NotActiveProject, L"This operation can only be performed on the active project",
                           0);
    // Emptying the project under a pending refresh would pull it from under the task.
    WaitForRefreshToFinish();
    ClearData();
    const KV_ProjectManager* manager = GetProjectManager();
    const KV_ActiveUserInfo* user = manager != nullptr ? manager->GetActiveUserInfo() : nullptr;
    if (user != nullptr && user->set)
        SetActiveUser(user->identifier);
    RefreshInternal(asynchronous);
}

bool KV_Project::IsRefreshActive() const
{
    std::lock_guard<std::mutex> lock(*m_reloadRefreshMutex);
    return m_reloadRefreshBusy;
}

bool KV_Project::IsReloadActive() const { return IsRefreshActive(); }

void KV_Project::WaitForRefreshToFinish() const
{
    std::unique_lock<std::mutex> lock(*m_reloadRefreshMutex);
    m_reloadRefreshCondition->wait(lock, [this] { return !m_reloadRefreshBusy; });
}

void KV_Project::WaitForReloadToFinish() const { WaitForRefreshToFinish(); }

void KV_Project::FinishAsyncRefresh()
{
    if (!m_reloadRefreshMutex || !m_reloadRefreshCondition)
        return;
    {
        std::lock_guard<std::mutex> lock(*m_reloadRefreshMutex);
        m_reloadRefreshBusy = false;
    }
    m_reloadRefreshCondition->notify_all();
}

// ---------------------------------------------------------------- one refresh

void KV_Project::ExecuteRefresh()
{
    const std::uint64_t since = m_lastSyncTime.GetEpochMicroSec();
    m_refreshSteps = since != 0 ? 3 : 2;
    m_refreshStep = 1;
    SetProgress(PHASE_REFRESHING, m_refreshStep, m_refreshSteps, 0);

    KV_ProjectManager* manager = GetProjectManager();
    KV_IBcfDataService* service = ServiceOrThrow(manager);
    AddOnIssueSelectionFilter wanted = WantedCategories(manager->GetIssueSelectionFilter());
    AddOnIssueSelectionFilter firstTime = Without(wanted, m_issueSelectionFilter);
    // Without a synchronisation time (a server that sends no "retrieved_on")
    // there is no "modified since" to ask for: the wanted topics come in full,
    // or a refresh would never see a change.
    if (since == 0 && !Any(firstTime))
        firstTime = wanted;

    if (Any(firstTime))
        service->GetProjectEnumerationsAndIssues(firstTime, this);
    ++m_refreshStep;
    SetProgress(PHASE_REFRESHING, m_refreshStep, m_refreshSteps, 0);

    if (since != 0)
    {
        wanted.modifiedSince = static_cast<int64_t>(since);
        service->GetProjectEnumerationsAndIssues(wanted, this);
        ++m_refreshStep;
        SetProgress(PHASE_REFRESHING, m_refreshStep, m_refreshSteps, 0);
    }

    SetProgress(PHASE_REFRESHED, m_refreshStep, m_refreshSteps, 0);
    Record(m_issueSelectionFilter, wanted);
}

// ---------------------------------------------------------------- topic merge

void KV_Project::SetMergeWorkerCount(unsigned count) { m_mergeWorkerCount = count; }
unsigned KV_Project::GetMergeWorkerCount() const { return m_mergeWorkerCount; }

void KV_Project::MergeIssues(char* text, bool)
{
    if (text == nullptr)
        return;
    // Checked whole first, then read one topic at a time: a malformed list
    // changes nothing, and the list never exists whole as a document.
    std::vector<size_t> topics;
    if (!JsonHelper::SplitArray(text, topics))
        return;

    const uint32_t count = static_cast<uint32_t>(topics.size());
    const bool projectEmpty = m_issues.empty();
    if (count != 0 && topics[0] != JsonHelper::NOT_AN_OBJECT)
    {
        KV_TopicRecord first;
        unsigned long long retrieved = 0;
        try
        {
            if (ReadTopic(first, text, topics, 0, std::char_traits<char>::length(text))
                    .EpochMicroSec(KV_TopicRecord::RetrievedOn, retrieved))
                m_lastSyncTime.MergeEpochMicroSec(retrieved, false);
        }
        catch (const KV_Exception&)
        {
            // A time the parser refuses leaves the synchronisation time as it was.
        }
    }

    unsigned workers = 1;
    const KV_ProjectManager* manager = GetProjectManager();
    if (manager != nullptr && manager->GetConnectedMode() == KV_ConnectMode::Extended)
    {
        workers = m_mergeWorkerCount != 0 ? m_mergeWorkerCount : KV_WorkPool::Shared().Size();
        if (workers == 0)
            workers = 1;
    }
    if (workers > count && count > 0)
        workers = count;

    // Each worker takes a run of the list, so that joining their new issues
    // keeps the list's order: of two topics with one GUID the first stays, as
    // in a merge on one thread.
    std::vector<MergeShare> shares(workers);
    // How many topics of the list name each held issue; only needed where
    // several workers could reach one issue.
    std::unique_ptr<std::atomic<uint32_t>[]> namings;
    const size_t held = m_issues.size();
    const auto discardResults = [&shares] {
        for (MergeShare& share : shares)
        {
            for (KV_Issue* issue : share.added)
                delete issue;
            share.added.clear();
        }
    };
    const auto begin = [&](unsigned slice) { return static_cast<uint32_t>(uint64_t(count) * slice / workers); };
    // Runs work(slice) for every slice; slices no pool thread takes run here.
    const auto runSlices = [workers](const std::function<void(unsigned)>& work) {
        KV_WorkPool::Group group;
        for (unsigned slice = 1; slice < workers; ++slice)
            group.Run([&work, slice] { work(slice); });
        work(0);
        group.Wait();
    };
    try
    {
        // Workers entering new value texts as they meet them would order the
        // project's lists, and so every index, by which worker came first.
        if (workers > 1)
            EnterTopicValues(text, topics, projectEmpty);
        if (workers > 1 && !projectEmpty)
        {
            namings.reset(new std::atomic<uint32_t>[held]);
            for (size_t i = 0; i < held; ++i)
                namings[i].store(0, std::memory_order_relaxed);
        }
        runSlices([&](unsigned slice) {
            IssueWorker(begin(slice), begin(slice + 1), text, topics, shares[slice], projectEmpty, namings.get());
        });
        // A held issue that one topic names is merged by the worker of that
        // topic; the others wait for the pass below.
        if (namings)
            runSlices([&](unsigned slice) { MergeHeld(text, topics, shares[slice], namings.get(), false); });
    }
    catch (...)
    {
        // The workers catch per topic; what still leaves them (out of memory
        // between topics) drops the whole merge rather than half of it.
        discardResults();
        AddError(KV_MessageCode::MessageIssueDataError, ERROR_MSG_ProcessingIssueData);
        return;
    }

    // A held issue that several topics name gets them in list order, each
    // once, as on one thread: the last one's data stands. The shares hold
    // their topics in list order, and the shares follow the list.
    unsigned failed = 0;
    for (MergeShare& share : shares)
    {
        if (namings)
            MergeHeld(text, topics, share, namings.get(), true);
        failed += share.failures;
    }

    // Reported here, once the workers are done: reporting allocates too.
    for (unsigned i = 0; i < failed; ++i)
        AddError(KV_MessageCode::MessageIssueDataError, ERROR_MSG_ProcessingIssueData);

    // Entered worker by worker, the indices merged once: inserting each new
    // issue into the sorted indices would cost a shift of the index per topic.
    std::vector<KV_Issue*>& added = shares[0].added;
    for (size_t slice = 1; slice < shares.size(); ++slice)
    {
        try
        {
            added.insert(added.end(), shares[slice].added.begin(), shares[slice].added.end());
        }
        catch (...)
        {
            discardResults();
            AddError(KV_MessageCode::MessageIssueDataError, ERROR_MSG_ProcessingIssueData);
            return;
        }
        shares[slice].added.clear();
    }
    try
    {
        AddIssues(added);
    }
    catch (...)
    {
        AddError(KV_MessageCode::MessageIssueDataError, ERROR_MSG_ProcessingIssueData);
    }
}

void KV_Project::EnterTopicValues(const char* text, const std::vector<size_t>& topics, bool projectEmpty)
{
    KV_TopicRecord record;
    const size_t textLength = std::char_traits<char>::length(text);
    std::wstring guid;
    for (size_t i = 0; i < topics.size(); ++i)
    {
        if (topics[i] == JsonHelper::NOT_AN_OBJECT)
            continue;
        const KV_TopicRecord* topic = nullptr;
        try
        {
            topic = &ReadTopic(record, text, topics, i, textLength);
        }
        catch (const KV_Exception&)
        {
            continue; // the worker of this topic reports it
        }
        ReadTopicGuid(*topic, projectEmpty, guid);
        // As IssueWorker: a held issue with local changes takes no merge.
        unsigned position = 0;
        if (!projectEmpty && FindIssueIndex(guid.c_str(), position))
        {
            if (!m_issues[position]->HasChanges())
                KV_Issue::EnterTopicValues(*this, *topic, guid);
            continue;
        }
        // A new issue refuses a GUID it cannot prepare before merging anything.
        if (KV_Helper::PrepareGuid(guid))
            KV_Issue::EnterTopicValues(*this, *topic, guid);
    }
}

void KV_Project::IssueWorker(uint32_t begin, uint32_t end, const char* text, const std::vector<size_t>& topics,
                             MergeShare& share, bool projectEmpty, std::atomic<uint32_t>* namings)
{
    // A topic that cannot be merged is skipped and counted; the caller reports
    // it once every worker is done.
    // One record, reused from topic to topic: no document, no allocation per topic.
    KV_TopicRecord record;
    const size_t textLength = std::char_traits<char>::length(text);
    std::wstring guid;
    for (uint32_t i = begin; i < end; ++i)
    {
        try
        {
            // Anything but an object has no GUID: it cannot become an issue.
            if (topics[i] == JsonHelper::NOT_AN_OBJECT)
                throw KV_Exception(KV_ErrorCode::InvalidGuid, ERROR_MSG_InvalidIssueGuid, 0);
            const KV_TopicRecord& topic = ReadTopic(record, text, topics, i, textLength);
            ReadTopicGuid(topic, projectEmpty, guid);
            unsigned position = 0;
            if (!projectEmpty && FindIssueIndex(guid.c_str(), position))
            {
                if (namings != nullptr)
                {
                    // Merged once every worker has counted its topics: until
                    // then no worker knows whether another topic names it too.
                    share.held.emplace_back(position, i);
                    namings[position].fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                KV_Issue* issue = m_issues[position];
                if (!issue->HasChanges())
                    issue->MergeIssueBasicData(topic, false);
                continue;
            }
            auto issue = std::make_unique<KV_Issue>(this, guid, topic);
            share.added.push_back(issue.get());
            issue.release();
        }
        catch (...)
        {
            ++share.failures;
        }
    }
}

void KV_Project::MergeHeld(const char* text, const std::vector<size_t>& topics, MergeShare& share,
                           const std::atomic<uint32_t>* namings, bool named)
{
    KV_TopicRecord record;
    const size_t textLength = std::char_traits<char>::length(text);
    for (const std::pair<unsigned, uint32_t>& topic : share.held)
    {
        if ((namings[topic.first].load(std::memory_order_relaxed) > 1) != named)
            continue;
        try
        {
            KV_Issue* issue = m_issues[topic.first];
            if (!issue->HasChanges())
                issue->MergeIssueBasicData(ReadTopic(record, text, topics, topic.second, textLength), false);
        }
        catch (...)
        {
            ++share.failures;
        }
    }
}

void KV_Project::SetSyncTimestamp(int64_t microseconds)
{
    if (m_lastSyncTime.GetEpochMicroSec() != 0)
        return;
    m_lastSyncTime.MergeEpochMicroSec(static_cast<std::uint64_t>(microseconds), false);
}

uint64_t KV_Project::GetSyncTimestamp() const { return m_lastSyncTime.GetEpochMicroSec(); }

const AddOnIssueSelectionFilter& KV_Project::GetRetrievedCategories() const { return m_issueSelectionFilter; }

} // namespace Korvalith_internal
