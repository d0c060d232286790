#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "KV_HelperFunctions.h"
#include "KV_Stopwatch.h"

#include "KV_Operation.h"

namespace Korvalith_internal {

// Static helpers shared by the whole library.
class KV_Helper
{
public:
    KV_Helper() = delete;

    // --- generic helpers

    // Frees *target (C heap) when set, then gives it a fresh copy of size bytes.
    static void CopyBinaryData(unsigned char** target, const unsigned char* source, unsigned int size);
    // The same, filled from a snapshot's image (image true) or thumbnail;
    // the snapshot's exception (no such content) passes on, and the new
    // buffer then stays with the caller.
    template <class SnapShot>
    static void CopyBinaryData(unsigned char** target, SnapShot& snapshot, unsigned int size, bool image)
    {
        AllocateBinaryData(target, size);
        if (image)
            snapshot.GetImage(reinterpret_cast<char*>(*target), size);
        else
            snapshot.GetThumbnail(reinterpret_cast<char*>(*target), size);
    }
    // False only when both buffers are set and hold the same bytes.
    static bool IsDataDifferent(const unsigned char* first, unsigned int firstSize,
                                const unsigned char* second, unsigned int secondSize);

    // Drops white space at both ends and turns every inner run into one blank.
    static std::wstring RemoveExcessWhiteSpace(const std::wstring& text);
    // Trims and lower-cases a GUID text in place (texts under 34 characters
    // stay as they are); true when the result is a valid GUID.
    static bool PrepareGuid(std::wstring& guid);
    // Random characters of 0-9, A-Z, a-z from the system's CSPRNG; empty for
    // length <= 0. Throws std::runtime_error when no random bytes can be had.
    static std::string GenerateRandomAlphanumeric(int length);
    // Trimmed, lower-cased, without a leading scheme, a leading "www." and one
    // trailing "/" or backslash.
    static std::wstring FormatServerUrl(const std::wstring& server);
    // "varzo_client:" + client + ":" + FormatServerUrl(server).
    static std::wstring FormatClientId(const std::wstring& server, const std::wstring& client);

private:
    static void AllocateBinaryData(unsigned char** target, unsigned int size);

public:
    // --- operation rights
    // False for an empty set, otherwise set membership.
    static bool HasOperationRight(const std::set<KV_Operation>& operations, KV_Operation operation);
    static bool HasOperationRight(const KV_OperationSet& operations, KV_Operation operation);
    // Adds what one "topic_actions" entry grants a user of the given role.
    static void AddBcfApiIssueAuthorizations(std::set<KV_Operation>& operations, const std::wstring& action,
                                             KV_TeamMemberRole role);
    static void AddBcfApiIssueAuthorizations(KV_OperationSet& operations, const std::wstring& action,
                                             KV_TeamMemberRole role);
    // Adds what one "comment_actions" entry grants.
    static void AddBcfApiCommentAuthorizations(std::set<KV_Operation>& operations, const std::wstring& action);
    static void AddBcfApiCommentAuthorizations(KV_OperationSet& operations, const std::wstring& action);

    // --- value-list helpers
    // Copies label, active and default flag of entry into the first element of
    // entries whose string value equals entry's exactly; false (nothing
    // changed) when there is none. entry is neither stored nor freed.
    // Provided for std::vector<KV_Enumeration*>.
    template <class EntryList>
    static bool ReplaceEnumOnStringValue(EntryList& entries, class KV_Enumeration* entry);
};

} // namespace Korvalith_internal
