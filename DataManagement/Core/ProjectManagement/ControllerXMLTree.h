#pragma once

#include <cstdint>
#include <string>

#include "KV_BcfVersion.h"
#include "LoadIssuesHelper.h"

namespace Korvalith_internal {

class KV_Project;

// Static operations that read and write the XML parts of an unpacked BCF
// archive. Readers never throw: they return success and append their texts
// to the report they are handed. Writers catch their own exceptions too.
// Each operation without a report publishes its texts as the topic message
// (LoadIssuesHelper::parseMsg) when it ends.
class ControllerXMLTree
{
public:
    virtual ~ControllerXMLTree() = default;

    // Optional parts of the archive format per version; only the first two
    // are asked for, the others are known by number.
    enum KV_BcfFeature : int
    {
        VersionFileFeature = 0,
        ProjectFileFeature = 1
    };

    static bool HasFeature(KV_BcfFeature feature, KV_BcfVersion version);

    // Caps on one XML part of an archive being read: its size in bytes and
    // the number of elements it may hold. A part over a cap is refused with a
    // report line. No real archive reaches the defaults; tests lower them.
    struct ReadLimits
    {
        std::uint64_t maxPartBytes = 64u * 1024u * 1024u;
        std::uint64_t maxPartElements = 2000000u;
    };
    static ReadLimits GetReadLimits();
    static void SetReadLimits(const ReadLimits& limits);

    static const std::wstring bcfVersionString_1_0;
    static const std::wstring bcfVersionString_1_1;
    static const std::wstring bcfVersionString_2_0;
    static const std::wstring bcfVersionString_2_1;

    // 1 to 4 for exactly "1.0", "1.1", "2.0", "2.1"; 0 for any other text.
    static KV_BcfVersion GetVersion(const std::wstring& text);
    // The version text for 1 to 4, an empty text otherwise.
    static std::wstring GetVersionString(KV_BcfVersion version);

    // "bcf.version" of the folder: true when its "Version" has "VersionId".
    static bool ParseXmlVersion(const std::wstring& folder, std::wstring& versionId,
                                std::wstring& detailedVersion);
    static bool ParseXmlVersion(const std::wstring& folder, std::wstring& versionId, std::wstring& detailedVersion,
                                LoadIssuesHelper::Report& report);
    static bool GenerateXmlVersion(const std::wstring& folder, KV_BcfVersion version);
    static bool GenerateXmlVersion(const std::wstring& folder, KV_BcfVersion version, LoadIssuesHelper::Report& report);

    // "project.bcfp" of the folder; a missing file reads as success.
    static bool ParseXmlProject(const std::wstring& folder, KV_Project* project);
    static bool ParseXmlProject(const std::wstring& folder, KV_Project* project, LoadIssuesHelper::Report& report);
    static bool GenerateXmlProject(const std::wstring& folder, KV_BcfVersion version,
                                   const KV_Project* project);
    static bool GenerateXmlProject(const std::wstring& folder, KV_BcfVersion version, const KV_Project* project,
                                   LoadIssuesHelper::Report& report);

    // Reads one visualization file of the issue's topic folder into a new
    // viewpoint of the issue. The GUID is the one the markup gives (empty for a
    // 1.x topic, whose picture is then "snapshot.png"). A missing file reads as
    // success and yields no viewpoint (with a report line when a GUID is
    // given); a name that is no bare file name of the topic folder is ignored
    // with a report line. The viewpoint keeps its first bitmap whose picture
    // the archive holds.
    static bool ParseXmlViewPoint(class KV_Issue* issue, const std::wstring& guid, const std::wstring& fileName,
                                  const std::wstring& snapshotName);
    static bool ParseXmlViewPoint(class KV_Issue* issue, const std::wstring& guid, const std::wstring& fileName,
                                  const std::wstring& snapshotName, LoadIssuesHelper::Report& report);
    // True when the named file exists in the folder and the viewpoint has a
    // snapshot, which then takes that file as its picture.
    static bool ParseSnapshot(class KV_ViewPoint* viewPoint, const std::wstring& folder, const std::wstring& name);
    // Writes the viewpoint as a visualization file of the folder; the result is
    // whether the file was saved.
    static bool GenerateXmlViewPoint(class KV_ViewPoint& viewPoint, const std::wstring& folder,
                                     KV_BcfVersion version, const std::wstring& fileName);
    static bool GenerateXmlViewPoint(class KV_ViewPoint& viewPoint, const std::wstring& folder,
                                     KV_BcfVersion version, const std::wstring& fileName,
                                     LoadIssuesHelper::Report& report);
    // Writes the snapshot's picture bytes; true when there is no picture.
    static bool GenerateSnapshot(class KV_SnapShot& snapShot, const std::wstring& folder, const std::wstring& name);
    // A name read from a file may only name a file directly inside its folder:
    // not empty, no slash or backslash, not "." or "..", no zero character.
    static bool IsBareFileName(const std::wstring& name);

    // Reads the topic folder of the issue (its local storage folder): the
    // markup, the viewpoint files it names and their snapshots. The topic
    // message starts with the folder path and a colon.
    static bool LoadIssueFromFile(class KV_Issue* issue);
    static bool LoadIssueFromFile(class KV_Issue* issue, LoadIssuesHelper::Report& report);
    static bool ParseXmlMarkup(class KV_Issue* issue);
    static bool ParseXmlMarkup(class KV_Issue* issue, LoadIssuesHelper::Report& report);
    // A title that is just the (shortened) last comment becomes the oldest
    // comment's text.
    static void CheckAndCorrectIssueTitleForSolibri(class KV_Issue* issue);

    // Writes the topic folder (named by the topic GUID) below the folder: the
    // viewpoint files, the snapshots and the markup.
    static bool WriteIssueToFile(class KV_Issue& issue, const std::wstring& folder, KV_BcfVersion version);
    static bool WriteIssueToFile(class KV_Issue& issue, const std::wstring& folder, KV_BcfVersion version,
                                 LoadIssuesHelper::Report& report);

    // Hooks around the reading of topics from another tool's archive. An
    // archive load runs the pre- and post-parse merge hooks around each topic
    // and the project's hook once after all topics; a single-topic import runs
    // the import hooks. They throw KV_Exception from the setters they call.
    static void ExecutePreParseMergeLogic(class KV_Issue* issue);
    // Dates clamped to now, dangling comment viewpoints dropped, the oldest
    // comment of a 1.x topic linked to the first viewpoint, an unknown status
    // replaced by the default one; the topic stays unchanged.
    static void ExecutePostParseMergeLogic(class KV_Issue* issue);
    static void ExecutePostParseCommonLogic(class KV_Issue* issue);
    static void ExecutePreParseImportLogic(class KV_Issue* issue);
    static void ExecutePostParseImportLogic(class KV_Issue* issue);
    // Drops an unused undefined area, sorts the issues by number, numbers the
    // unnumbered ones and renumbers all when a number was used twice.
    static void ExecutePostParseMergeLogic(KV_Project* project);
};

} // namespace Korvalith_internal
