// Visualization files (".bcfv") and snapshot pictures of a topic folder.
#include "ControllerXMLTree.h"
#include "ControllerXMLTreeHelpers.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <pugixml.hpp>

#include "ControllerXMLTreeDiskSink.h"
#include "KV_ArchiveFiles.h"
#include "ControllerXMLTreeFolderParts.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "KV_ClippingPlane.h"
#include "KV_Component.h"
#include "KV_ComponentStore.h"
#include "KV_Exception.h"
#include "KV_Helper.h"
#include "KV_Issue.h"
#include "KV_Line.h"
#include "KV_Project.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "LoadIssuesHelper.h"
#include "StringConversions.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

using namespace bcf_xml;

namespace {

// Readers accept at most this many components from the selected and coloured
// lists of a 2.1 file, or in all from an older one.
constexpr unsigned long MAX_READ_COMPONENTS = 25000;
// ... and at most this many selected or coloured ones from an older file.
constexpr unsigned long MAX_READ_SPECIAL_COMPONENTS = 10000;

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    return name.empty() ? folder : folder + L"/" + name;
}

// Components are read as UTF-8, straight from the document.
const char* IfcGuidOf(const pugi::xml_node& component)
{
    return component.attribute("IfcGuid").value();
}

// The store keeps at most 22 characters of a GlobalId; lists read from a file
// are matched the same way. (An id with a byte outside ASCII among them is
// never stored, so where such an id is cut does not matter.)
std::string_view StoredGlobalId(const char* ifcGuid)
{
    return std::string_view(ifcGuid, strnlen(ifcGuid, KV_ComponentRecord::GLOBAL_ID_LENGTH));
}

// One listed component into the store; false when it was not added. A
// GlobalId the store cannot hold is counted: the reader reports them.
bool AddListed(KV_ViewPoint* viewPoint, const char* ifcGuid, const char* colour, bool selected, bool visible,
               unsigned long& refused)
{
    if (!KV_ComponentStore::IsStorableGlobalId(ifcGuid))
        ++refused;
    return viewPoint->CreateComponentInternal(ifcGuid, colour, selected, visible);
}

unsigned long CountChildren(const pugi::xml_node& node, const char* name)
{
    const auto children = node.children(name);
    return static_cast<unsigned long>(std::distance(children.begin(), children.end()));
}

// Numbers of one file that are no finite number (inf, nan, out of range):
// they are not taken, since they could not be written back.
struct NumberReader
{
    unsigned ignored = 0;

    bool Finite(double value)
    {
        if (IsFiniteNumber(value))
            return true;
        ++ignored;
        return false;
    }
    // False, and the value untouched, when a number is not finite.
    bool Read(const pugi::xml_node& node, double& value)
    {
        const double read = node.text().as_double();
        if (!Finite(read))
            return false;
        value = read;
        return true;
    }
    bool Read(const pugi::xml_node& node, KV_3DPoint& point)
    {
        const double x = node.child("X").text().as_double();
        const double y = node.child("Y").text().as_double();
        const double z = node.child("Z").text().as_double();
        if (!Finite(x) || !Finite(y) || !Finite(z))
            return false;
        point = KV_3DPoint(x, y, z);
        return true;
    }
    bool Read(const pugi::xml_node& node, KV_2DPoint& point)
    {
        const double x = node.child("X").text().as_double();
        const double y = node.child("Y").text().as_double();
        if (!Finite(x) || !Finite(y))
            return false;
        point = KV_2DPoint(x, y);
        return true;
    }
    bool Read(const pugi::xml_node& xNode, const pugi::xml_node& yNode, KV_2DPoint& point)
    {
        const double x = xNode.text().as_double();
        const double y = yNode.text().as_double();
        if (!Finite(x) || !Finite(y))
            return false;
        point = KV_2DPoint(x, y);
        return true;
    }
};

void Write3DPoint(pugi::xml_node parent, const char* name, const KV_3DPoint& point)
{
    pugi::xml_node node = parent.append_child(name);
    node.append_child("X").text().set(point.GetX());
    node.append_child("Y").text().set(point.GetY());
    node.append_child("Z").text().set(point.GetZ());
}

void Write2DPoint(pugi::xml_node parent, const char* name, const KV_2DPoint& point)
{
    pugi::xml_node node = parent.append_child(name);
    node.append_child("X").text().set(point.GetX());
    node.append_child("Y").text().set(point.GetY());
}

unsigned ProjectionTypeIndex(KV_ViewPoint* viewPoint, const wchar_t* label)
{
    KV_Project* project = viewPoint->GetProject();
    if (project == nullptr)
        throw KV_Exception(KV_ErrorCode::NotFound, L"Label not found", 0);
    return project->GetProjectionTypeIndex(label);
}

// A new viewpoint for a file entry: under the entry's GUID when the issue
// holds none of that GUID yet (no GUID is drawn to be replaced at once),
// else under a new one.
KV_ViewPoint* AddViewPointFor(KV_Issue* issue, const std::wstring& guid)
{
    std::wstring prepared = guid;
    unsigned index = 0;
    if (!guid.empty() && KV_Helper::PrepareGuid(prepared) && !issue->FindViewPointInternal(prepared, index))
        return issue->AddSortedViewpoint(prepared);
    return issue->AddSortedViewpoint();
}

// ------------------------------------------------------------------ components, 2.1 form

// The viewpoint's side of a 2.1 components list: the viewpoint, its hints and
// the visibility of unlisted components; the store comes read ahead when the
// document was parsed on a worker, else it is filled here the same way.
KV_ViewPoint* ReadComponentsSince2_1(const pugi::xml_node& components, KV_Issue* issue, const std::wstring& guid,
                                     unsigned long& refused, PreparedComponents& prepared)
{
    KV_ViewPoint* viewPoint = AddViewPointFor(issue, guid);

    if (pugi::xml_node hints = components.child("ViewSetupHints"))
    {
        viewPoint->SetViewSetupHint(KV_ViewSetupHint::SpacesVisible, hints.attribute("SpacesVisible").as_bool(false));
        viewPoint->SetViewSetupHint(KV_ViewSetupHint::SpaceBoundariesVisible,
                                    hints.attribute("SpaceBoundariesVisible").as_bool(false));
        viewPoint->SetViewSetupHint(KV_ViewSetupHint::OpeningsVisible,
                                    hints.attribute("OpeningsVisible").as_bool(false));
    }
    // Without the attribute the default is false.
    if (const pugi::xml_node visibility = components.child("Visibility"))
        viewPoint->SetUnlistedVisibility(visibility.attribute("DefaultVisibility").as_bool(false));

    std::unique_ptr<KV_ComponentStore> store;
    if (!prepared.packed.empty())
    {
        // Packed on the worker, kept as a copy made here: the worker's blocks
        // would stay between the parsed documents it frees and pin its heap
        // (at 8000 topics a fifth of the memory after the load), while this
        // thread's copy reuses what the topics read before freed.
        refused += prepared.refusedIds;
        viewPoint->AdoptPackedComponents(std::vector<std::uint8_t>(prepared.packed.begin(), prepared.packed.end()));
        std::vector<std::uint8_t>().swap(prepared.packed);
        return viewPoint;
    }
    if (prepared.store != nullptr)
    {
        // The viewpoint keeps a packed copy made on this thread (see
        // AdoptComponentStore): kept in the worker's heap, the records would
        // pin its pages between the parsed documents it frees.
        store = std::move(prepared.store);
        refused += prepared.refusedIds;
    }
    else
    {
        store.reset(new KV_ComponentStore(nullptr));
        FillComponentsSince2_1(components, *store, refused);
    }
    viewPoint->AdoptComponentStore(std::move(store));
    return viewPoint;
}

// ------------------------------------------------------------------ components, older form

// Selected or coloured components go to one viewpoint, visibility-only ones
// to another; the smaller list is merged into the larger and its viewpoint
// removed. The visibility list holds hidden components only until the first
// visible one of them turns up, then visible ones only: from there on every
// component not listed counts as hidden. A visible selected or coloured
// component says nothing about the others and leaves the hidden ones listed.
KV_ViewPoint* ReadComponentsBefore2_1(const pugi::xml_node& components, KV_Issue* issue, unsigned long& refused)
{
    KV_ViewPoint* special = issue->AddSortedViewpoint();
    KV_ViewPoint* plain = issue->AddSortedViewpoint();
    // Neither list can hold more than the file lists.
    const unsigned long listed = CountChildren(components, "Component");
    special->StartComponentAddition(std::min(listed, MAX_READ_SPECIAL_COMPONENTS));
    plain->StartComponentAddition(std::min(listed, MAX_READ_COMPONENTS));

    unsigned long total = 0;
    bool collectVisible = false;
    bool tooMany = false;
    bool stopped = false;
    for (const pugi::xml_node& component : components.children("Component"))
    {
        const char* ifcGuid = IfcGuidOf(component);
        const char* colour = component.attribute("Color").value();
        const bool selected = component.attribute("Selected").as_bool(false);
        const bool visible = component.attribute("Visible").as_bool(true);
        const bool isSpecial = selected || colour[0] != '\0';

        if (isSpecial)
        {
            if (special->GetNumberOfComponents() >= MAX_READ_SPECIAL_COMPONENTS)
            {
                stopped = true;
                break;
            }
            if (AddListed(special, ifcGuid, colour, selected, visible, refused))
                ++total;
        }
        if (isSpecial)
            continue;
        if (visible)
        {
            if (!collectVisible)
            {
                collectVisible = true;
                total -= plain->GetNumberOfComponents();
                plain->DeleteComponents();
                plain->StartComponentAddition(std::min(listed, MAX_READ_COMPONENTS));
            }
            if (total >= MAX_READ_COMPONENTS)
                tooMany = true;
            else if (AddListed(plain, ifcGuid, "", false, true, refused))
                ++total;
        }
        else if (!collectVisible)
        {
            if (total >= MAX_READ_COMPONENTS)
                tooMany = true;
            else if (AddListed(plain, ifcGuid, "", false, false, refused))
                ++total;
        }
    }

    KV_ViewPoint* result = nullptr;
    KV_ViewPoint* removed = nullptr;
    if (stopped)
    {
        special->DeleteComponents();
        result = special;
        removed = plain;
    }
    else if (tooMany)
    {
        const unsigned long count = special->GetNumberOfComponents();
        for (unsigned long position = 0; position < count; ++position)
            special->GetInternalComponent(position)->visible = false;
        result = special;
        removed = plain;
    }
    else if (special->GetNumberOfComponents() > plain->GetNumberOfComponents())
    {
        special->MergeComponents(plain);
        result = special;
        removed = plain;
    }
    else
    {
        plain->MergeComponents(special);
        result = plain;
        removed = special;
    }
    issue->RemoveViewPoint(removed->GetGuid());
    result->FinalizeComponentAddition();
    return result;
}

KV_ViewPoint* ReadComponents(const pugi::xml_node& visualizationInfo, KV_Issue* issue, const std::wstring& guid,
                             unsigned long& refused, PreparedComponents& prepared)
{
    if (const pugi::xml_node components = ComponentsSince2_1(visualizationInfo))
        return ReadComponentsSince2_1(components, issue, guid, refused, prepared);
    const pugi::xml_node components = visualizationInfo.child("Components");
    if (!components)
        return nullptr;
    return ReadComponentsBefore2_1(components, issue, refused);
}

// ------------------------------------------------------------------ cameras and geometry

void ReadOrthogonalCamera(const pugi::xml_node& visualizationInfo, KV_ViewPoint* viewPoint, NumberReader& numbers)
{
    const pugi::xml_node camera = visualizationInfo.child("OrthogonalCamera");
    if (!camera)
        return;
    viewPoint->SetProjectionType(ProjectionTypeIndex(viewPoint, L"Orthogonal"));
    KV_3DPoint point;
    if (numbers.Read(camera.child("CameraViewPoint"), point))
        viewPoint->SetOrthogonalCameraViewPoint(point);
    if (numbers.Read(camera.child("CameraDirection"), point))
        viewPoint->SetOrthogonalCameraDirection(point);
    if (numbers.Read(camera.child("CameraUpVector"), point))
        viewPoint->SetOrthogonalCameraUpVector(point);
    double scale = 0;
    if (numbers.Read(camera.child("ViewToWorldScale"), scale))
        viewPoint->SetOrthogonalCameraViewToWorldScale(scale);
}

void ReadPerspectiveCamera(const pugi::xml_node& visualizationInfo, KV_ViewPoint* viewPoint, NumberReader& numbers)
{
    const pugi::xml_node camera = visualizationInfo.child("PerspectiveCamera");
    if (!camera)
        return;
    viewPoint->SetProjectionType(ProjectionTypeIndex(viewPoint, L"Perspective"));
    KV_3DPoint point;
    if (numbers.Read(camera.child("CameraViewPoint"), point))
        viewPoint->SetPerspectiveCameraViewPoint(point);
    if (numbers.Read(camera.child("CameraDirection"), point))
        viewPoint->SetPerspectiveCameraDirection(point);
    if (numbers.Read(camera.child("CameraUpVector"), point))
        viewPoint->SetPerspectiveCameraUpVector(point);
    double fieldOfView = 0;
    if (numbers.Read(camera.child("FieldOfView"), fieldOfView))
        viewPoint->SetPerspectiveCameraFieldOfView(fieldOfView);
}

// The fields "DrawingViewport" and "2dViewpoint" share; they differ in how
// the corner points are written.
void ReadDrawingFields(const pugi::xml_node& drawing, KV_ViewPoint* viewPoint, const TopicTexts& texts)
{
    viewPoint->SetProjectionType(ProjectionTypeIndex(viewPoint, L"Drawing"));
    viewPoint->SetDrawingViewportClient(ChildText(drawing, "Client", texts));
    viewPoint->SetDrawingViewportViewName(ChildText(drawing, "ViewName", texts));
    viewPoint->SetDrawingViewportViewType(drawing.child("ViewType").text().as_uint());
    viewPoint->SetDrawingViewportViewStory(drawing.child("ViewStory").text().as_int());
    viewPoint->SetDrawingViewportViewID1(drawing.child("ViewID1").text().as_uint());
    viewPoint->SetDrawingViewportViewID2(drawing.child("ViewID2").text().as_uint());
}

void ReadDrawingViewport(const pugi::xml_node& visualizationInfo, KV_ViewPoint* viewPoint, NumberReader& numbers,
                         const TopicTexts& texts)
{
    const pugi::xml_node drawing = visualizationInfo.child("DrawingViewport");
    if (!drawing)
        return;
    ReadDrawingFields(drawing, viewPoint, texts);
    KV_2DPoint point;
    if (numbers.Read(drawing.child("ViewLeftTop"), point))
        viewPoint->SetDrawingViewportViewLeftTop(point);
    if (numbers.Read(drawing.child("ViewRightBottom"), point))
        viewPoint->SetDrawingViewportViewRightBottom(point);
}

void Read2DViewPoint(const pugi::xml_node& visualizationInfo, KV_ViewPoint* viewPoint, NumberReader& numbers,
                     const TopicTexts& texts)
{
    const pugi::xml_node drawing = visualizationInfo.child("2dViewpoint");
    if (!drawing)
        return;
    ReadDrawingFields(drawing, viewPoint, texts);
    KV_2DPoint point;
    if (numbers.Read(drawing.child("ViewLeftTop_X"), drawing.child("ViewLeftTop_Y"), point))
        viewPoint->SetDrawingViewportViewLeftTop(point);
    if (numbers.Read(drawing.child("ViewRightBottom_X"), drawing.child("ViewRightBottom_Y"), point))
        viewPoint->SetDrawingViewportViewRightBottom(point);
}

void ReadSheetCamera(const pugi::xml_node& visualizationInfo, KV_ViewPoint* viewPoint, NumberReader& numbers)
{
    const pugi::xml_node sheet = visualizationInfo.child("SheetCamera");
    if (!sheet)
        return;
    viewPoint->SetProjectionType(ProjectionTypeIndex(viewPoint, L"Drawing"));
    viewPoint->SetDrawingViewportClient(L"Revit");
    viewPoint->SetDrawingViewportViewID1(sheet.child("SheetID").text().as_uint());
    KV_2DPoint point;
    if (numbers.Read(sheet.child("TopLeft"), point))
        viewPoint->SetDrawingViewportViewLeftTop(point);
    if (numbers.Read(sheet.child("BottomRight"), point))
        viewPoint->SetDrawingViewportViewRightBottom(point);
}

void ReadLines(const pugi::xml_node& visualizationInfo, KV_ViewPoint* viewPoint, NumberReader& numbers)
{
    const pugi::xml_node lines = visualizationInfo.child("Lines");
    std::vector<pugi::xml_node> list;
    for (const pugi::xml_node& line : lines.children("Line"))
    {
        // More lines than a viewpoint may hold: none is taken.
        if (list.size() == KV_ViewPoint::MaxNumberOfLines)
            return;
        list.push_back(line);
    }
    KV_3DPoint start;
    KV_3DPoint end;
    for (const pugi::xml_node& line : list)
        if (numbers.Read(line.child("StartPoint"), start) && numbers.Read(line.child("EndPoint"), end))
            viewPoint->CreateLine(start, end);
}

void ReadClippingPlanes(const pugi::xml_node& visualizationInfo, KV_ViewPoint* viewPoint, NumberReader& numbers)
{
    unsigned taken = 0;
    KV_3DPoint direction;
    KV_3DPoint location;
    for (const pugi::xml_node& plane : visualizationInfo.child("ClippingPlanes").children("ClippingPlane"))
    {
        if (taken++ == KV_ViewPoint::MaxNumberOfClippingPlanes)
            return;
        if (numbers.Read(plane.child("Direction"), direction) && numbers.Read(plane.child("Location"), location))
            viewPoint->CreateClippingPlane(direction, location);
    }
}

// "PNG" or "JPG" for a bitmap format text, else for the picture file's
// extension; empty when neither tells.
std::wstring BitmapFormat(const std::wstring& text, const std::wstring& file)
{
    const std::wstring::size_type dot = file.rfind(L'.');
    for (const std::wstring& name : {text, dot == std::wstring::npos ? std::wstring() : file.substr(dot + 1)})
    {
        const std::wstring upper = ToUpper(name);
        if (upper == L"PNG" || upper == L"JPG")
            return upper;
        if (upper == L"JPEG")
            return L"JPG";
    }
    return std::wstring();
}

// The picture file of a bitmap reference: the reference is taken in the topic
// folder, else from the archive's top, as some tools write it.
std::wstring BitmapFile(const std::wstring& reference, const std::wstring& topicFolder)
{
    const std::wstring inTopic = ArchiveFile(reference, topicFolder);
    return inTopic.empty() ? ArchiveFile(reference, topicFolder, true) : inTopic;
}

// The first bitmap ("Bitmaps" in 2.0, "Bitmap" in 2.1) whose picture the
// archive holds; the others are left out with a report line.
void ReadBitmaps(const pugi::xml_node& visualizationInfo, KV_ViewPoint* viewPoint, NumberReader& numbers,
                 const std::wstring& label, LoadIssuesHelper::Report& report)
{
    const std::wstring topicFolder = viewPoint->GetIssue()->GetLocalStoragePath();
    unsigned leftOut = 0;
    for (const pugi::xml_node& bitmap : visualizationInfo.children())
    {
        if (std::strcmp(bitmap.name(), "Bitmaps") != 0 && std::strcmp(bitmap.name(), "Bitmap") != 0)
            continue;
        if (viewPoint->HasBitmap())
        {
            ++leftOut;
            continue;
        }
        const std::wstring reference = ChildText(bitmap, "Reference");
        const std::wstring file = BitmapFile(reference, topicFolder);
        const std::wstring format = BitmapFormat(ChildText(bitmap, "Bitmap"), file);
        KV_3DPoint location;
        KV_3DPoint normal;
        KV_3DPoint up;
        double height = 0;
        if (file.empty() || format.empty())
        {
            report.Append(L" Viewpoint '" + label + L"': bitmap '" + reference + L"' dropped, "
                          + (file.empty() ? L"no such file in the archive." : L"no PNG or JPG picture."));
            continue;
        }
        if (!numbers.Read(bitmap.child("Location"), location) || !numbers.Read(bitmap.child("Normal"), normal)
            || !numbers.Read(bitmap.child("Up"), up) || !numbers.Read(bitmap.child("Height"), height))
            continue; // counted with the numbers that are not finite
        viewPoint->SetBitmapFormat(format);
        viewPoint->SetBitmapReference(reference);
        viewPoint->SetBitmapCenterLocation(location);
        viewPoint->SetBitmapNormalLocation(normal);
        viewPoint->SetBitmapUpVectorLocation(up);
        viewPoint->SetBitmapHeight(height);
    }
    if (leftOut != 0)
        report.Append(L" Viewpoint '" + label + L"': " + std::to_wstring(leftOut)
                      + L" more bitmaps left out, one is kept.");
}

void ReadViewPoint(const pugi::xml_document& document, KV_Issue* issue, const std::wstring& markupGuid,
                   const std::wstring& fileName, const std::wstring& snapshotName, LoadIssuesHelper::Report& report,
                   PreparedComponents& prepared)
{
    const std::wstring guid = ToLower(markupGuid);
    const pugi::xml_node visualizationInfo = document.child("VisualizationInfo");
    if (!visualizationInfo)
        return;

    unsigned long refusedIds = 0;
    KV_ViewPoint* viewPoint = ReadComponents(visualizationInfo, issue, guid, refusedIds, prepared);
    if (refusedIds != 0)
        report.Append(L" Viewpoint '" + (guid.empty() ? fileName : guid) + L"': " + std::to_wstring(refusedIds) +
                      L" component entries whose IFC GlobalId holds characters outside ASCII left out.");
    if (viewPoint == nullptr)
        viewPoint = AddViewPointFor(issue, guid);
    if (viewPoint == nullptr)
        return;

    NumberReader numbers;
    ReadOrthogonalCamera(visualizationInfo, viewPoint, numbers);
    ReadPerspectiveCamera(visualizationInfo, viewPoint, numbers);
    const TopicTexts texts{issue->GetGuid(), fileName, report};
    ReadDrawingViewport(visualizationInfo, viewPoint, numbers, texts);
    Read2DViewPoint(visualizationInfo, viewPoint, numbers, texts);
    ReadSheetCamera(visualizationInfo, viewPoint, numbers);
    ReadLines(visualizationInfo, viewPoint, numbers);
    ReadClippingPlanes(visualizationInfo, viewPoint, numbers);
    ReadBitmaps(visualizationInfo, viewPoint, numbers, guid.empty() ? fileName : guid, report);
    viewPoint->ConvertLines();
    if (numbers.ignored != 0)
        report.Append(L" Viewpoint '" + (guid.empty() ? fileName : guid) + L"': " +
                      std::to_wstring(numbers.ignored) + L" numbers that are not finite ignored.");

    const std::wstring folder = issue->GetLocalStoragePath();
    if (!guid.empty())
    {
        viewPoint->SetGuid(guid);
        viewPoint->SetBcfFileName(fileName);
        if (!snapshotName.empty())
        {
            if (!ControllerXMLTree::IsBareFileName(snapshotName))
                report.Append(L" Snapshot name '" + snapshotName + L"' ignored: not a file of the topic folder.");
            else if (!ControllerXMLTree::ParseSnapshot(viewPoint, folder, snapshotName))
                report.Append(L" Snapshot (" + guid + L") parsing failed.");
        }
    }
    else if (!ControllerXMLTree::ParseSnapshot(viewPoint, folder, L"snapshot.png"))
    {
        report.Append(L" Snapshot parsing failed.");
    }
    viewPoint->SetInstantiationType(KV_InstantiationType::BcfFile);
}

// ------------------------------------------------------------------ writing

// The visibility of every component not listed in "Exceptions". Plain
// components tell it: visible plain ones mean that the rest is hidden. Else
// any hidden component, selected or coloured ones included, means that the
// rest is visible. When every component is visible and selected or coloured,
// only the file the viewpoint was read from can tell (a selection alone
// leaves the rest visible).
bool ChooseDefaultVisibility(const KV_ViewPoint& viewPoint)
{
    bool visiblePlain = false;
    bool hidden = false;
    const unsigned long count = viewPoint.GetNumberOfComponents();
    for (unsigned long position = 0; position < count && !visiblePlain; ++position)
    {
        const KV_ComponentRecord* record = viewPoint.GetInternalComponent(position);
        const bool special = record->selected || record->color[0] != '\0';
        if (!record->visible)
            hidden = true;
        else if (!special)
            visiblePlain = true;
    }
    if (visiblePlain)
        return false;
    if (hidden || count == 0)
        return true;
    return viewPoint.GetUnlistedVisibility() != 0;
}

// "FF00FF" or "FF00FF99" in upper case, as a 2.1 colour must be; empty when
// the text cannot be written as such.
std::string ValidColour(const char* colour)
{
    std::string upper(colour);
    if (upper.size() != 6 && upper.size() != 8)
        return std::string();
    for (char& c : upper)
    {
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return std::string();
    }
    return upper;
}

void WriteComponentsSince2_1(pugi::xml_node components, KV_ViewPoint& viewPoint, LoadIssuesHelper::Report& report)
{
    pugi::xml_node hints = components.append_child("ViewSetupHints");
    hints.append_attribute("SpacesVisible").set_value(viewPoint.GetViewSetupHint(KV_ViewSetupHint::SpacesVisible));
    hints.append_attribute("SpaceBoundariesVisible")
        .set_value(viewPoint.GetViewSetupHint(KV_ViewSetupHint::SpaceBoundariesVisible));
    hints.append_attribute("OpeningsVisible").set_value(viewPoint.GetViewSetupHint(KV_ViewSetupHint::OpeningsVisible));

    const bool defaultVisible = ChooseDefaultVisibility(viewPoint);
    // The ids are the records' own texts (ASCII, so UTF-8 as they stand); the
    // records stay in place while the document is built.
    std::vector<const char*> selected;
    std::vector<const char*> exceptions;
    std::map<std::string, std::vector<const char*>> colourGroups;
    unsigned long skippedIds = 0;
    unsigned long skippedColours = 0;
    const unsigned long count = viewPoint.GetNumberOfComponents();
    for (unsigned long position = 0; position < count; ++position)
    {
        const KV_ComponentRecord* record = viewPoint.GetInternalComponent(position);
        const char* ifcGuid = record->ifcGuid;
        if (!Conversions::IsValidIfcGuid(ifcGuid))
        {
            ++skippedIds;
            continue;
        }
        if (record->selected)
            selected.push_back(ifcGuid);
        if (record->visible != defaultVisible)
            exceptions.push_back(ifcGuid);
        if (record->color[0] == '\0')
            continue;
        std::string written = ValidColour(record->color);
        if (written.empty())
            ++skippedColours;
        else
            colourGroups[std::move(written)].push_back(ifcGuid);
    }

    if (!selected.empty())
    {
        pugi::xml_node selection = components.append_child("Selection");
        for (const char* ifcGuid : selected)
            selection.append_child("Component").append_attribute("IfcGuid").set_value(ifcGuid);
    }
    pugi::xml_node visibility = components.append_child("Visibility");
    visibility.append_attribute("DefaultVisibility").set_value(defaultVisible);
    if (!exceptions.empty())
    {
        pugi::xml_node list = visibility.append_child("Exceptions");
        for (const char* ifcGuid : exceptions)
            list.append_child("Component").append_attribute("IfcGuid").set_value(ifcGuid);
    }
    if (!colourGroups.empty())
    {
        pugi::xml_node coloring = components.append_child("Coloring");
        for (const auto& group : colourGroups)
        {
            pugi::xml_node colour = coloring.append_child("Color");
            colour.append_attribute("Color").set_value(group.first.c_str());
            for (const char* ifcGuid : group.second)
                colour.append_child("Component").append_attribute("IfcGuid").set_value(ifcGuid);
        }
    }

    if (skippedIds != 0)
        report.Append(L" Writing Viewpoint components: " + std::to_wstring(skippedIds) +
                      L" without a valid IFC GlobalId left out.");
    if (skippedColours != 0)
        report.Append(L" Writing Viewpoint components: " + std::to_wstring(skippedColours) +
                      L" colours that are no RGB or ARGB hexadecimal text left out.");
}

void WriteComponentsBefore2_1(pugi::xml_node components, KV_ViewPoint& viewPoint, KV_BcfVersion version)
{
    const unsigned long count = viewPoint.GetNumberOfComponents();
    for (unsigned long position = 0; position < count; ++position)
    {
        const KV_ComponentRecord* record = viewPoint.GetInternalComponent(position);
        const bool coloured = record->color[0] != '\0';
        if (version == KV_BcfVersion_2_0)
        {
            pugi::xml_node component = components.append_child("Component");
            component.append_attribute("IfcGuid").set_value(record->ifcGuid);
            if (record->selected)
                component.append_attribute("Selected").set_value(true);
            if (!record->visible)
                component.append_attribute("Visible").set_value(false);
            if (coloured)
                component.append_attribute("Color").set_value(record->color);
            component.text().set("\n\t\t");
        }
        else if (record->visible || record->selected || coloured)
        {
            pugi::xml_node component = components.append_child("Component");
            component.append_attribute("IfcGuid").set_value(record->ifcGuid);
            component.text().set("\n\t\t");
        }
    }
}

bool WriteComponents(pugi::xml_node root, KV_ViewPoint& viewPoint, KV_BcfVersion version,
                     LoadIssuesHelper::Report& report)
{
    return LoadIssuesHelper::GuardedWrite(report, L"Viewpoint components", [&]() -> bool {
        // A server viewpoint fetches its components first; others hold them.
        viewPoint.InstantiateComponents();
        pugi::xml_node components = root.append_child("Components");
        if (version >= KV_BcfVersion_2_1)
            WriteComponentsSince2_1(components, viewPoint, report);
        else
            WriteComponentsBefore2_1(components, viewPoint, version);
        // The older schemas refuse a "Components" without a "Component".
        if (version < KV_BcfVersion_2_1 && !components.first_child())
            root.remove_child(components);
        return true;
    });
}

// The 2.1 schema allows a field of view from 45 to 60 degrees only, the 2.0
// schemas as other tools check them up to 90.
double FieldOfViewFor(KV_BcfVersion version, double fieldOfView)
{
    if (version < KV_BcfVersion_2_0)
        return fieldOfView;
    return std::min(version == KV_BcfVersion_2_0 ? 90.0 : 60.0, std::max(45.0, fieldOfView));
}

bool WriteCamera(pugi::xml_node root, KV_ViewPoint& viewPoint, KV_BcfVersion version, LoadIssuesHelper::Report& report)
{
    return LoadIssuesHelper::GuardedWrite(report, L"Viewpoint camera", [&]() -> bool {
        KV_Project* project = viewPoint.GetProject();
        if (project == nullptr)
            throw KV_Exception(KV_ErrorCode::OutOfRange, L"Index out of range", 0);
        const std::wstring label = ToUpper(project->GetProjectionTypeLabelByIndex(viewPoint.GetProjectionType()));
        if (label == L"ORTHOGONAL")
        {
            pugi::xml_node camera = root.append_child("OrthogonalCamera");
            Write3DPoint(camera, "CameraViewPoint", viewPoint.GetOrthogonalCameraViewPoint());
            Write3DPoint(camera, "CameraDirection", viewPoint.GetOrthogonalCameraDirection());
            Write3DPoint(camera, "CameraUpVector", viewPoint.GetOrthogonalCameraUpVector());
            camera.append_child("ViewToWorldScale").text().set(viewPoint.GetOrthogonalCameraViewToWorldScale());
        }
        else if (label == L"PERSPECTIVE")
        {
            pugi::xml_node camera = root.append_child("PerspectiveCamera");
            Write3DPoint(camera, "CameraViewPoint", viewPoint.GetPerspectiveCameraViewPoint());
            Write3DPoint(camera, "CameraDirection", viewPoint.GetPerspectiveCameraDirection());
            Write3DPoint(camera, "CameraUpVector", viewPoint.GetPerspectiveCameraUpVector());
            camera.append_child("FieldOfView")
                .text()
                .set(FieldOfViewFor(version, viewPoint.GetPerspectiveCameraFieldOfView()));
        }
        else if (label == L"DRAWING" && version < KV_BcfVersion_2_0)
        {
            // The 2.0 and 2.1 schemas have no element for a drawing viewport.
            pugi::xml_node drawing = root.append_child("DrawingViewport");
            drawing.append_child("Client").text().set(ToUtf8(viewPoint.GetDrawingViewportClient()).c_str());
            drawing.append_child("ViewName").text().set(ToUtf8(viewPoint.GetDrawingViewportViewName()).c_str());
            drawing.append_child("ViewType").text().set(viewPoint.GetDrawingViewportViewType());
            drawing.append_child("ViewStory").text().set(viewPoint.GetDrawingViewportViewStory());
            drawing.append_child("ViewID1").text().set(viewPoint.GetDrawingViewportViewID1());
            drawing.append_child("ViewID2").text().set(viewPoint.GetDrawingViewportViewID2());
            Write2DPoint(drawing, "ViewLeftTop", viewPoint.GetDrawingViewportViewLeftTop());
            Write2DPoint(drawing, "ViewRightBottom", viewPoint.GetDrawingViewportViewRightBottom());
        }
        return true;
    });
}

bool WriteLines(pugi::xml_node root, KV_ViewPoint& viewPoint, LoadIssuesHelper::Report& report)
{
    return LoadIssuesHelper::GuardedWrite(report, L"Viewpoint lines", [&]() -> bool {
        const unsigned count = viewPoint.GetNumberOfLines();
        if (count == 0)
            return true;
        pugi::xml_node lines = root.append_child("Lines");
        for (unsigned index = 0; index < count; ++index)
        {
            const KV_Line line = viewPoint.GetLineByIndex(index);
            pugi::xml_node node = lines.append_child("Line");
            Write3DPoint(node, "StartPoint", line.GetStartPoint());
            Write3DPoint(node, "EndPoint", line.GetEndPoint());
        }
        return true;
    });
}

bool WriteClippingPlanes(pugi::xml_node root, KV_ViewPoint& viewPoint, LoadIssuesHelper::Report& report)
{
    return LoadIssuesHelper::GuardedWrite(report, L"Viewpoint clipping planes", [&]() -> bool {
        const unsigned count = viewPoint.GetNumberOfClippingPlanes();
        if (count == 0)
            return true;
        pugi::xml_node planes = root.append_child("ClippingPlanes");
        for (unsigned index = 0; index < count; ++index)
        {
            const KV_ClippingPlane* plane = viewPoint.GetClippingPlaneByIndex(index);
            pugi::xml_node node = planes.append_child("ClippingPlane");
            Write3DPoint(node, "Location", plane->GetLocation());
            Write3DPoint(node, "Direction", plane->GetDirection());
        }
        return true;
    });
}

// The bitmap's picture is copied beside the visualization file and named
// after it; without its picture the bitmap is left out.
bool WriteBitmap(ControllerXMLTreeSink& sink, pugi::xml_node root, KV_ViewPoint& viewPoint, KV_BcfVersion version,
                 const std::wstring& folder, const std::wstring& fileName, LoadIssuesHelper::Report& report)
{
    if (version < KV_BcfVersion_2_0 || !viewPoint.HasBitmap())
        return true;
    return LoadIssuesHelper::GuardedWrite(report, L"Viewpoint bitmap", [&]() -> bool {
        const std::wstring& reference = viewPoint.GetBitmapReference();
        const std::wstring source =
            viewPoint.GetIssue() != nullptr ? BitmapFile(reference, viewPoint.GetIssue()->GetLocalStoragePath()) : L"";
        const std::wstring::size_type dot = fileName.rfind(L'.');
        const std::wstring name =
            fileName.substr(0, dot) + L"_bitmap." + (viewPoint.GetBitmapFormat() == L"JPG" ? L"jpg" : L"png");
        if (source.empty() || !sink.CopyFile(source, JoinPath(folder, name)))
        {
            report.Append(L" Writing Viewpoint: the bitmap of '" + viewPoint.GetGuid() + L"' left out, its picture '"
                          + reference + L"' is missing.");
            return true;
        }
        pugi::xml_node bitmap = root.append_child(version >= KV_BcfVersion_2_1 ? "Bitmap" : "Bitmaps");
        bitmap.append_child("Bitmap").text().set(viewPoint.GetBitmapFormat() == L"JPG" ? "JPG" : "PNG");
        bitmap.append_child("Reference").text().set(ToUtf8(name).c_str());
        Write3DPoint(bitmap, "Location", viewPoint.GetBitmapCenterLocation());
        Write3DPoint(bitmap, "Normal", viewPoint.GetBitmapNormalLocation());
        Write3DPoint(bitmap, "Up", viewPoint.GetBitmapUpVectorLocation());
        bitmap.append_child("Height").text().set(viewPoint.GetBitmapHeight());
        return true;
    });
}

} // namespace

// ------------------------------------------------------------------ components read ahead

namespace bcf_xml {

pugi::xml_node ComponentsSince2_1(const pugi::xml_node& visualizationInfo)
{
    const pugi::xml_node components = visualizationInfo.child("Components");
    if (components.child("Visibility") || components.child("Selection") || components.child("Coloring"))
        return components;
    return pugi::xml_node();
}

void FillComponentsSince2_1(const pugi::xml_node& components, KV_ComponentStore& store, unsigned long& refused)
{
    // Every component has the default visibility unless it is one of the
    // exceptions; selection and colouring leave it alone. Without a
    // "Visibility" element nothing is hidden; without the attribute the
    // default is false.
    const pugi::xml_node visibility = components.child("Visibility");
    const bool defaultVisible = visibility ? visibility.attribute("DefaultVisibility").as_bool(false) : true;
    const pugi::xml_node exceptionList = visibility.child("Exceptions");
    const unsigned long exceptionCount = CountChildren(exceptionList, "Component");
    auto add = [&](const char* ifcGuid, const char* colour, bool selected, bool visible) {
        if (store.Add(ifcGuid, colour, selected, visible))
            return true;
        if (!KV_ComponentStore::IsStorableGlobalId(ifcGuid))
            ++refused;
        return false;
    };

    // A colour named twice keeps the components of its last group. UTF-8
    // texts order as their characters do.
    const pugi::xml_node selection = components.child("Selection");
    unsigned long count = CountChildren(selection, "Component");
    std::map<std::string, pugi::xml_node> colourGroups;
    for (const pugi::xml_node& colour : components.child("Coloring").children("Color"))
    {
        count += CountChildren(colour, "Component");
        colourGroups[colour.attribute("Color").value()] = colour;
    }
    if (count > MAX_READ_COMPONENTS)
        return;

    // Only the selected and coloured components ask whether they are
    // exceptions: the exceptions, usually many more, are looked up among
    // them rather than sorted. The views name attribute texts of the
    // document, which outlives them.
    std::vector<std::string_view> special;
    special.reserve(count);
    for (const pugi::xml_node& component : selection.children("Component"))
        special.push_back(StoredGlobalId(IfcGuidOf(component)));
    for (const auto& group : colourGroups)
        for (const pugi::xml_node& component : group.second.children("Component"))
            special.push_back(StoredGlobalId(IfcGuidOf(component)));
    std::sort(special.begin(), special.end());
    special.erase(std::unique(special.begin(), special.end()), special.end());
    std::vector<char> listed(special.size(), 0);
    for (const pugi::xml_node& component : exceptionList.children("Component"))
    {
        const std::string_view id = StoredGlobalId(IfcGuidOf(component));
        const auto found = std::lower_bound(special.begin(), special.end(), id);
        if (found != special.end() && *found == id)
            listed[static_cast<std::size_t>(found - special.begin())] = 1;
    }
    auto visibleFlag = [&](const char* ifcGuid) {
        const auto found = std::lower_bound(special.begin(), special.end(), StoredGlobalId(ifcGuid));
        return listed[static_cast<std::size_t>(found - special.begin())] != 0 ? !defaultVisible : defaultVisible;
    };

    // Room for every component the file lists, no more.
    const bool readExceptions = count < MAX_READ_COMPONENTS && visibility;
    store.Reserve(count + (readExceptions ? exceptionCount : 0));
    for (const pugi::xml_node& component : selection.children("Component"))
    {
        const char* ifcGuid = IfcGuidOf(component);
        add(ifcGuid, "", true, visibleFlag(ifcGuid));
    }
    for (const auto& group : colourGroups)
    {
        for (const pugi::xml_node& component : group.second.children("Component"))
        {
            const char* ifcGuid = IfcGuidOf(component);
            // A refused GlobalId leaves no duplicate behind to colour.
            if (!add(ifcGuid, group.first.c_str(), false, visibleFlag(ifcGuid)))
                store.SetDuplicateColor(group.first.c_str());
        }
    }
    if (readExceptions)
    {
        // A component listed before keeps what it has.
        for (const pugi::xml_node& component : exceptionList.children("Component"))
            add(IfcGuidOf(component), "", false, !defaultVisible);
    }
    store.Allocate(store.GetCount());
}

} // namespace bcf_xml

// ------------------------------------------------------------------ public operations

bool ControllerXMLTree::IsBareFileName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    return name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos;
}

bool ControllerXMLTree::ParseXmlViewPoint(KV_Issue* issue, const std::wstring& guid, const std::wstring& fileName,
                                          const std::wstring& snapshotName)
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    LoadIssuesHelper::Report report(LoadIssuesHelper::parseMsg);
    const bool result = ParseXmlViewPoint(issue, guid, fileName, snapshotName, report);
    report.PublishMessage();
    return result;
}

bool ControllerXMLTree::ParseXmlViewPoint(KV_Issue* issue, const std::wstring& guid, const std::wstring& fileName,
                                          const std::wstring& snapshotName, LoadIssuesHelper::Report& report)
{
    if (issue == nullptr)
        return false;
    ControllerXMLTreeFolderParts parts(issue->GetLocalStoragePath());
    return bcf_xml::ReadViewPointPart(issue, guid, fileName, snapshotName, parts, report);
}

bool bcf_xml::ReadViewPointPart(KV_Issue* issue, const std::wstring& guid, const std::wstring& fileName,
                                const std::wstring& snapshotName, ControllerXMLTreePartSource& parts,
                                LoadIssuesHelper::Report& report)
{
    LoadIssuesHelper::CLocaleScope locale;
    if (issue == nullptr)
        return false;
    try
    {
        if (!ControllerXMLTree::IsBareFileName(fileName))
        {
            report.Append(L" Viewpoint file name '" + fileName + L"' ignored: not a file of the topic folder.");
            return true;
        }
        pugi::xml_document document;
        pugi::xml_parse_result result;
        PreparedComponents prepared;
        if (parts.Load(fileName, document, result, report, &prepared) == PartLoad::Refused)
            return false;
        switch (result.status)
        {
        case pugi::status_ok:
            ReadViewPoint(document, issue, guid, fileName, snapshotName, report, prepared);
            return true;
        case pugi::status_file_not_found:
            // A 1.x topic need not have a viewpoint; a listed one must have its file.
            if (!guid.empty())
                report.Append(L" Viewpoint '" + guid + L"' dropped, no file '" + fileName + L"' in the archive.");
            return true;
        case pugi::status_end_element_mismatch:
            report.Append(L" End tag mismatch, some data may be missing.");
            ReadViewPoint(document, issue, guid, fileName, snapshotName, report, prepared);
            return true;
        default:
            report.Append(L" XML parsed with errors: " + ToWide(result.description()) +
                          L". Error offset: " + std::to_wstring(result.offset) + L".");
            return false;
        }
    }
    catch (const std::exception& e)
    {
        report.Append(ToWide(e.what()));
    }
    return false;
}

bool ControllerXMLTree::ParseSnapshot(KV_ViewPoint* viewPoint, const std::wstring& folder, const std::wstring& name)
{
    if (viewPoint == nullptr || !IsBareFileName(name))
        return false;
    // Only a regular file (or one a load left in its archive): a folder or a
    // link would be read as a picture of any size.
    if (!KV_ArchiveFiles::Shared().IsRegularFile(ToUtf8(folder + L"/" + name)) || !viewPoint->HasSnapShot())
        return false;
    viewPoint->GetSnapShot()->SetFileName(name);
    return true;
}

bool ControllerXMLTree::GenerateXmlViewPoint(KV_ViewPoint& viewPoint, const std::wstring& folder,
                                             KV_BcfVersion version, const std::wstring& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(LoadIssuesHelper::Mutex());
    LoadIssuesHelper::Report report(LoadIssuesHelper::parseMsg);
    const bool result = GenerateXmlViewPoint(viewPoint, folder, version, fileName, report);
    report.PublishMessage();
    return result;
}

bool ControllerXMLTree::GenerateXmlViewPoint(KV_ViewPoint& viewPoint, const std::wstring& folder,
                                             KV_BcfVersion version, const std::wstring& fileName,
                                             LoadIssuesHelper::Report& report)
{
    ControllerXMLTreeDiskSink disk;
    return bcf_xml::WriteViewPoint(disk, viewPoint, folder, version, fileName, report);
}

bool bcf_xml::WriteViewPoint(ControllerXMLTreeSink& sink, KV_ViewPoint& viewPoint, const std::wstring& folder,
                             KV_BcfVersion version, const std::wstring& fileName, LoadIssuesHelper::Report& report)
{
    LoadIssuesHelper::CLocaleScope locale;
    try
    {
        pugi::xml_document document;
        AddDeclaration(document);
        pugi::xml_node root = document.append_child("VisualizationInfo");
        if (version >= KV_BcfVersion_2_1)
            root.append_attribute("Guid").set_value(ToUtf8(viewPoint.GetGuid()).c_str());

        // A part that fails ends the document there; what was built is saved.
        (void)(WriteComponents(root, viewPoint, version, report) && WriteCamera(root, viewPoint, version, report)
               && WriteLines(root, viewPoint, report) && WriteClippingPlanes(root, viewPoint, report)
               && WriteBitmap(sink, root, viewPoint, version, folder, fileName, report));

        return sink.SaveDocument(document, JoinPath(folder, fileName), "\t", pugi::format_indent);
    }
    catch (const std::exception& e)
    {
        report.Append(L"Writing Viewpoint exception: " + ToWide(e.what()));
    }
    catch (...)
    {
        report.Append(L"Writing Viewpoint: unknown exception");
    }
    // The file may be missing or incomplete: the markup must not name it.
    return false;
}

bool ControllerXMLTree::GenerateSnapshot(KV_SnapShot& snapShot, const std::wstring& folder, const std::wstring& name)
{
    if (!snapShot.HasImage())
        return true;
    const unsigned size = snapShot.GetImageSize();
    std::vector<char> bytes(size);
    if (size != 0)
        snapShot.GetImage(bytes.data(), size);
    ControllerXMLTreeDiskSink disk;
    return disk.SaveBytes(folder + L"/" + name, reinterpret_cast<const unsigned char*>(bytes.data()), size);
}

} // namespace Korvalith_internal
