/*
 * Turns JSON answers from the BCF data service into viewpoint state and records which parts are
 * now loaded. MergeBasicBcfData parses one whole viewpoint document and fixes up the GUID first.
 * It then runs each camera, each markup list and the components block as its own guarded step, so
 * a part that fails leaves the parts already merged in place. Every step adds its loading option
 * to m_loadedOptions, and the loading code reads that list to decide what to ask the server for
 * next. The char* overloads merge one components document on its own, with m_componentsMerging
 * held set throughout, and MergeBitmap takes the snapshot bytes apart from the JSON.
 */
#include "KV_ViewPoint.h"

#include <memory>

#include "Conversions.h"
#include "KV_Annotation.h"
#include "KV_ClippingPlane.h"
#include "KV_Dimension.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_HelperFunctions.h"
#include "KV_IBcfDataService.h"
#include "KV_Issue.h"
#include "KV_Line.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {
// Codes written into m_projectionType by the camera merges; the publishing code tests the same
// three values. The merges run orthogonal, perspective, 2D, so when several of them get past their
// camera look-up, the later one merges over the earlier code.
const unsigned PROJECTION_ORTHOGONAL = 1;
const unsigned PROJECTION_PERSPECTIVE = 2;
const unsigned PROJECTION_2D = 3;

// The component merges raise this. Inside MergeBasicBcfData it is swallowed by Guarded, but from
// the char* overloads it reaches the caller.
[[noreturn]] void ThrowParsing() { throw KV_Exception(KV_ErrorCode::JsonParse, ERROR_MSG_ParsingJson, 0); }

bool ParseWide(const char* text, WDocument& document)
{
    // A null text gives false and the caller returns with nothing changed; the text is widened
    // before it is parsed into the wide document.
    if (text == nullptr)
        return false;
    JsonHelper::Parse(document, VARZO::StringConversions::StringToWstring(text).c_str());
    return !document.HasParseError();
}

// Runs one part of a document merge; its failure ends only that part.
template <class Step>
void Guarded(Step step)
{
    // catch (...) also takes non-KV exceptions, so the caller never learns that a step failed.
    // Loaded options that the step added before the throw stay recorded.
    try
    {
        step();
    }
    catch (...)
    {
    }
}

// Sets a flag for the life of a scope, also when it is left by an exception.
class FlagScope
{
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

// Deletes the owned elements, then builds one new element per array entry, each with the viewpoint
// as owner. The unique_ptr frees an element whose Merge throws, but elements pushed before it
// stay, so a failure leaves a shorter list.
template <class Element>
void ReplaceAll(std::vector<Element*>& list, const WValue& array, KV_ViewPoint* owner, bool force)
{
    for (Element* element : list)
        delete element;
    list.clear();
    list.reserve(array.Size());
    for (const WValue& value : array.GetArray())
    {
        auto element = std::make_unique<Element>(owner);
        element->Merge(value, force);
        list.push_back(element.release());
    }
}
} // namespace

// ---------------------------------------------------------------- whole document

void KV_ViewPoint::MergeBasicBcfData(char* json, bool force)
{
    WDocument document;
    // A null text, invalid JSON or a non-object root ends the merge with nothing changed, not even
    // the loaded options.
    if (!ParseWide(json, document) || !document.IsObject())
        return;

    std::wstring text;
    if (JsonHelper::GetAsString(document, L"guid", text))
    {
        // GUIDs are compared and stored in lower case, so the same GUID in another letter case is
        // not taken as a change.
        const std::wstring lowered = ToLower(text);
        const std::wstring old = GetGuid();
        // The GUID names cache files and folders: an invalid one is refused and the old one stays.
        if (!Conversions::IsValidGuid(lowered))
        {
            if (m_issue != nullptr)
                m_issue->AddError(KV_MessageCode::MessageIssueDataError, ERROR_MSG_ProcessingIssueData);
        }
        else if (lowered != old && !m_guid.HasChanged())
        {
            // The server GUID is taken only when it differs and m_guid has no pending change. The
            // issue is then told of the old GUID, its default viewpoint GUID follows when it named
            // the old one, and the snapshot found under the new GUID renames its cached files from
            // the old name.
            m_guid.Merge(lowered, false);
            if (m_issue != nullptr)
            {
                m_issue->ViewPointGuidChanged(this, old);
                if (m_issue->GetDefaultViewPointGuid() == old)
                    m_issue->MergeDefaultViewPointGuid(GetGuid());
                unsigned index = 0;
                if (m_issue->FindSnapShotInternal(GetGuid(), index, 0))
                    m_issue->GetSnapShotByIndex(index)->ActualizeCachedFileNames(old);
            }
        }
    }

    // Each camera is its own guarded step, so a throw in one camera leaves the others merged.
    Guarded([&] { MergeOrthogonalCamera(document, force); });
    Guarded([&] { MergePerspectiveCamera(document, force); });
    Guarded([&] { Merge2DCamera(document, force); });

    long long count = 0;
    if (JsonHelper::GetAsLongLong(document, L"component_count", count))
    {
        // A negative count is stored as 0. A count of 12 stores 12 and marks the count known, and
        // FindNumberOfComponentsInSource then returns it instead of the number of components held.
        m_serverComponentCount = count > 0 ? static_cast<std::uint64_t>(count) : 0;
        AddLoadedOption(KV_ViewpointLoadingOption::ComponentCount);
        m_componentCountKnown = true;
    }

    // extended_data and the GUID are merged without force, whatever the caller passed.
    if (JsonHelper::GetAsString(document, L"extended_data", text))
        m_extendedData.Merge(text, false);
    MergeIssueLocation(document, force);

    // Lines and clipping planes are merged before the components block, and annotations and
    // dimensions after it, each as a separate step.
    Guarded([&] { MergeLines(document, force); });
    Guarded([&] { MergeClippingPlanes(document, force); });

    Guarded([&] {
        // Both component options are marked loaded after the components look-up and before the
        // three merges. A throw from MergeVisibility therefore leaves the components counted as
        // loaded and skips selection and colouring; the flag is cleared on that throw as well.
        FlagScope merging(m_componentsMerging);
        const WValue& components = JsonHelper::GetObjectMember(document, L"components");
        AddLoadedOption(KV_ViewpointLoadingOption::Components);
        AddLoadedOption(KV_ViewpointLoadingOption::AllComponents);
        MergeVisibility(components);
        MergeSelected(components);
        MergeColored(components);
    });

    Guarded([&] { MergeAnnotations(document, force); });
    Guarded([&] { MergeDimensions(document, force); });

    // Every option this request asked for is marked loaded here, also parts that the answer did
    // not carry or whose step failed, so the loading code does not ask for them again. The loop
    // runs over a copy of m_pendingOptions.
    for (KV_ViewpointLoadingOption option : std::vector<KV_ViewpointLoadingOption>(m_pendingOptions))
        AddLoadedOption(option);
}

// ---------------------------------------------------------------- cameras

void KV_ViewPoint::MergeOrthogonalCamera(const WValue& document, bool force)
{
    const WValue& camera = JsonHelper::GetObjectMember(document, L"orthogonal_camera");
    // BasicData and the projection code are set only once the camera look-up returns. The vectors
    // merge with force, and the scale merges only when GetAsDouble finds it.
    AddLoadedOption(KV_ViewpointLoadingOption::BasicData);
    m_projectionType.Merge(PROJECTION_ORTHOGONAL, false);
    m_orthogonalCameraViewPoint.Merge(JsonHelper::GetObjectMember(camera, L"camera_view_point"), force);
    m_orthogonalCameraDirection.Merge(JsonHelper::GetObjectMember(camera, L"camera_direction"), force);
    m_orthogonalCameraUpVector.Merge(JsonHelper::GetObjectMember(camera, L"camera_up_vector"), force);
    double scale = 0.0;
    if (JsonHelper::GetAsDouble(camera, L"view_to_world_scale", scale))
        m_orthogonalCameraViewToWorldScale.Merge(scale, force);
}

void KV_ViewPoint::MergePerspectiveCamera(const WValue& document, bool force)
{
    const WValue& camera = JsonHelper::GetObjectMember(document, L"perspective_camera");
    AddLoadedOption(KV_ViewpointLoadingOption::BasicData);
    m_projectionType.Merge(PROJECTION_PERSPECTIVE, false);
    m_perspectiveCameraViewPoint.Merge(JsonHelper::GetObjectMember(camera, L"camera_view_point"), force);
    m_perspectiveCameraDirection.Merge(JsonHelper::GetObjectMember(camera, L"camera_direction"), force);
    m_perspectiveCameraUpVector.Merge(JsonHelper::GetObjectMember(camera, L"camera_up_vector"), force);
    double fieldOfView = 0.0;
    if (JsonHelper::GetAsDouble(camera, L"field_of_view", fieldOfView))
        m_perspectiveCameraFieldOfView.Merge(fieldOfView, force);
}

void KV_ViewPoint::Merge2DCamera(const WValue& document, bool force)
{
    const WValue& camera = JsonHelper::GetObjectMember(document, L"2d_camera");
    AddLoadedOption(KV_ViewpointLoadingOption::BasicData);
    m_projectionType.Merge(PROJECTION_2D, false);
    std::wstring text;
    if (JsonHelper::GetAsString(camera, L"viewport_client", text))
        m_drawingViewportClient.Merge(text, force);
    if (JsonHelper::GetAsString(camera, L"viewport_view_name", text))
        m_drawingViewportViewName.Merge(text, force);
    long long number = 0;
    // The 64-bit values are narrowed by static_cast without a range check; the story is signed,
    // and the type and both IDs are unsigned.
    if (JsonHelper::GetAsLongLong(camera, L"viewport_view_type", number))
        m_drawingViewportViewType.Merge(static_cast<unsigned>(number), force);
    if (JsonHelper::GetAsLongLong(camera, L"viewport_view_story", number))
        m_drawingViewportViewStory.Merge(static_cast<int>(number), force);
    if (JsonHelper::GetAsLongLong(camera, L"viewport_view_id1", number))
        m_drawingViewportViewID1.Merge(static_cast<unsigned>(number), force);
    if (JsonHelper::GetAsLongLong(camera, L"viewport_view_id2", number))
        m_drawingViewportViewID2.Merge(static_cast<unsigned>(number), force);
    m_drawingViewportLeftTop.Merge(JsonHelper::GetObjectMember(camera, L"viewport_view_left_top"), force);
    m_drawingViewportRightBottom.Merge(JsonHelper::GetObjectMember(camera, L"viewport_view_right_bottom"), force);
}

void KV_ViewPoint::MergeIssueLocation(const WValue& document, bool force)
{
    // Without the key, both the location and m_hasIssueLocation keep their values.
    // m_hasIssueLocation is set only when the merge returns, and a KV_Exception from a malformed
    // location is dropped.
    if (!JsonHelper::HasMember(document, L"issue_location"))
        return;
    try
    {
        m_issueLocation.Merge(JsonHelper::GetObjectMember(document, L"issue_location"), force);
        m_hasIssueLocation = true;
    }
    catch (const KV_Exception&)
    {
    }
}

// ---------------------------------------------------------------- markup geometry

void KV_ViewPoint::MergeLines(const WValue& document, bool force)
{
    const WValue& lines = JsonHelper::GetArrayMember(document, L"lines");
    // Same rebuild as ReplaceAll, followed by ConvertLines, which runs only once every entry has
    // merged; a throw from any entry skips it.
    AddLoadedOption(KV_ViewpointLoadingOption::Lines);
    for (KV_Line* line : m_lines)
        delete line;
    m_lines.clear();
    m_lines.reserve(lines.Size());
    for (const WValue& value : lines.GetArray())
    {
        auto line = std::make_unique<KV_Line>(this);
        line->Merge(value, force);
        m_lines.push_back(line.release());
    }
    ConvertLines();
}

void KV_ViewPoint::MergeClippingPlanes(const WValue& document, bool force)
{
    const WValue& planes = JsonHelper::GetArrayMember(document, L"clipping_planes");
    AddLoadedOption(KV_ViewpointLoadingOption::ClippingPlanes);
    ReplaceAll(m_clippingPlanes, planes, this, force);
}

void KV_ViewPoint::MergeAnnotations(const WValue& document, bool force)
{
    const WValue& annotations = JsonHelper::GetArrayMember(document, L"annotations");
    AddLoadedOption(KV_ViewpointLoadingOption::Annotations);
    ReplaceAll(m_annotations, annotations, this, force);
}

void KV_ViewPoint::MergeDimensions(const WValue& document, bool force)
{
    const WValue& dimensions = JsonHelper::GetArrayMember(document, L"dimensions");
    AddLoadedOption(KV_ViewpointLoadingOption::Dimensions);
    ReplaceAll(m_dimensions, dimensions, this, force);
}

void KV_ViewPoint::TryMergeOrthogonalCamera(const WValue& document, bool force)
{
    // Single-part entry points for callers outside MergeBasicBcfData; each swallows every failure
    // of its part.
    Guarded([&] { MergeOrthogonalCamera(document, force); });
}

void KV_ViewPoint::TryMergePerspectiveCamera(const WValue& document, bool force)
{
    Guarded([&] { MergePerspectiveCamera(document, force); });
}

void KV_ViewPoint::TryMerge2DCamera(const WValue& document, bool force)
{
    Guarded([&] { Merge2DCamera(document, force); });
}

void KV_ViewPoint::TryMergeLines(const WValue& document, bool force)
{
    Guarded([&] { MergeLines(document, force); });
}

void KV_ViewPoint::TryMergeClippingPlanes(const WValue& document, bool force)
{
    Guarded([&] { MergeClippingPlanes(document, force); });
}

void KV_ViewPoint::TryMergeAnnotations(const WValue& document, bool force)
{
    Guarded([&] { MergeAnnotations(document, force); });
}

void KV_ViewPoint::TryMergeDimensions(const WValue& document, bool force)
{
    Guarded([&] { MergeDimensions(document, force); });
}

// ---------------------------------------------------------------- components

void KV_ViewPoint::MergeVisibility(const WValue& components)
{
    if (!components.IsObject())
        ThrowParsing();
    const WValue& visibility = JsonHelper::GetObjectMember(components, L"visibility");
    // A standard server follows the BCF API, where a missing default is false;
    // the extended server has always meant true.
    const KV_ProjectManager* manager = GetProjectManager();
    const KV_IBcfDataService* service = manager != nullptr ? manager->GetService() : nullptr;
    // Without a service the default is true, as for the extended server, and an explicit
    // default_visibility always wins. For example, a standard server sending an empty visibility
    // object gives default false, no exceptions and no hints.
    bool defaultVisibility = service == nullptr || service->HasKorvalithExtensions();
    const bool extended = service != nullptr && service->HasKorvalithExtensions();
    bool given = false;
    if (JsonHelper::GetAsBool(visibility, L"default_visibility", given))
        defaultVisibility = given;
    // The BCF API makes the exceptions and the hints optional; the extended
    // server always sends both.
    static const WValue noExceptions(rapidjson::kArrayType);
    // Only a standard server whose answer lacks the key gets the empty static array; for the
    // extended server the look-up runs even when the key is missing.
    const WValue& exceptions = extended || JsonHelper::HasMember(visibility, L"exceptions")
                                   ? JsonHelper::GetArrayMember(visibility, L"exceptions")
                                   : noExceptions;
    SetUnlistedVisibility(defaultVisibility);

    bool malformed = false;
    // Each exception is created with the opposite of the default visibility; with default false, a
    // listed GUID becomes a visible component. Non-object entries are flagged, and the error is
    // raised only after the hints are merged, so the rest still lands. Entries without an ifc_guid
    // are skipped quietly.
    for (const WValue& element : exceptions.GetArray())
    {
        if (!element.IsObject())
        {
            malformed = true;
            continue;
        }
        std::wstring ifcGuid;
        if (JsonHelper::GetAsString(element, L"ifc_guid", ifcGuid))
            CreateComponentInternal(ifcGuid.c_str(), L"", false, !defaultVisibility);
    }

    for (KV_Value<bool>* hint : {&m_hintSpacesVisible, &m_hintSpaceBoundariesVisible, &m_hintOpeningsVisible})
        hint->Merge(false, false);
    if (!extended && !JsonHelper::HasMember(visibility, L"view_setup_hints"))
    {
        // A standard server without hints returns here, but still reports malformed exceptions.
        if (malformed)
            ThrowParsing();
        return;
    }
    const WValue& hints = JsonHelper::GetObjectMember(visibility, L"view_setup_hints");
    bool value = false;
    if (JsonHelper::GetAsBool(hints, L"spaces_visible", value))
        m_hintSpacesVisible.Merge(value, false);
    if (JsonHelper::GetAsBool(hints, L"space_boundaries_visible", value))
        m_hintSpaceBoundariesVisible.Merge(value, false);
    if (JsonHelper::GetAsBool(hints, L"openings_visible", value))
        m_hintOpeningsVisible.Merge(value, false);
    if (malformed)
        ThrowParsing();
}

void KV_ViewPoint::MergeSelected(const WValue& components)
{
    // Unlike the visibility and colour merges, a non-object components value returns quietly here,
    // while a missing or non-array selection throws.
    if (!components.IsObject())
        return;
    WValue::ConstMemberIterator selection;
    if (!JsonHelper::GetArrayMember(components, L"selection", selection))
        ThrowParsing();
    for (const WValue& element : selection->value.GetArray())
    {
        std::wstring ifcGuid;
        if (!element.IsObject() || !JsonHelper::GetAsString(element, L"ifc_guid", ifcGuid))
            continue;
        // When CreateComponentInternal returns false, SetDuplicateComponentSelected takes the
        // selection. In MergeBasicBcfData visibility runs first, so its components already exist
        // when the selection reaches them.
        if (!CreateComponentInternal(ifcGuid.c_str(), L"", true, false))
            SetDuplicateComponentSelected();
    }
}

void KV_ViewPoint::MergeColored(const WValue& components)
{
    if (!components.IsObject())
        ThrowParsing();
    const WValue& coloring = JsonHelper::GetArrayMember(components, L"coloring");
    for (const WValue& group : coloring.GetArray())
    {
        // Non-object groups are skipped. A group without a colour string throws, which drops that
        // group and all later ones, while earlier groups stay merged.
        if (!group.IsObject())
            continue;
        std::wstring colour;
        if (!JsonHelper::GetAsString(group, L"color", colour))
            ThrowParsing();
        const WValue& members = JsonHelper::GetArrayMember(group, L"components");
        for (const WValue& element : members.GetArray())
        {
            std::wstring ifcGuid;
            if (!element.IsObject() || !JsonHelper::GetAsString(element, L"ifc_guid", ifcGuid))
                continue;
            if (!CreateComponentInternal(ifcGuid.c_str(), colour.c_str(), false, false))
                SetDuplicateComponentColor(colour);
        }
    }
}

void KV_ViewPoint::MergeVisibility(char* json, bool)
{
    WDocument document;
    // The bool argument is not used. A parse failure returns quietly, but errors from the
    // component merge reach the caller, and the flag is cleared either way.
    if (!ParseWide(json, document))
        return;
    FlagScope merging(m_componentsMerging);
    MergeVisibility(document);
}

void KV_ViewPoint::MergeSelected(char* json, bool)
{
    WDocument document;
    if (!ParseWide(json, document))
        return;
    FlagScope merging(m_componentsMerging);
    MergeSelected(document);
}

void KV_ViewPoint::MergeColored(char* json, bool)
{
    WDocument document;
    if (!ParseWide(json, document))
        return;
    FlagScope merging(m_componentsMerging);
    MergeColored(document);
}

void KV_ViewPoint::MergeBitmap(unsigned char* bytes, unsigned size)
{
    // While m_bitmapChanged is set, server bytes are ignored. A null pointer counts as an empty
    // image, and equal bytes change nothing, so m_bitmapUpdated is raised only by a real change:
    // 1000 new bytes replace the bitmap and merge 1000 into m_bitmapSize.
    if (m_bitmapChanged)
        return;
    const std::vector<unsigned char> incoming(bytes, bytes + (bytes != nullptr ? size : 0));
    if (incoming == m_bitmap)
        return;
    m_bitmap = incoming;
    m_bitmapSize.Merge(static_cast<unsigned>(m_bitmap.size()), false);
    m_bitmapUpdated = true;
}

} // namespace Korvalith_internal
