/*
 * Stores the front window's view into a viewpoint and brings a stored viewpoint back onto the
 * model. SetView records either the 2D window's view name, type, story, ids and rectangle, or the
 * 3D camera with its clipping planes and the IFC ids that the link-objects setting picks, and can
 * take a snapshot first. ZoomTo takes the given viewpoint or the issue's default one and may ask
 * before loading many server components. ViewpointsApply then sets camera, visibility, selection,
 * clipping planes and 3D style, or passes drawing viewpoints to ViewpointsApplyDrawing. Notes
 * gathered on the way are kept in m_zoomMessages, ordered by number, and their button shows while
 * any exist.
 */
#include "DlgMain.h"

#include "BM.h"
#include "CData.h"
#include "Clippingplanes.h"
#include "DialogUtils.h"
#include "DlgIFCinfo.h"
#include "DroppedException.h"
#include "DlgZoom.h"
#include "HostCalls.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "Main.h"
#include "TypeConv.h"
#include "View.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

// Capturing a viewpoint from the front window and bringing the model back to one.

using Korvalith_internal::KV_2DPoint;
using Korvalith_internal::KV_3DPoint;
using Korvalith_internal::KV_Exception;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Project;
using Korvalith_internal::KV_SnapShot;
using Korvalith_internal::KV_ViewPoint;

namespace {

// Above this many server components the user is asked before they are loaded.
const std::uint32_t viewpointsRetrieveLimit = 25000;
// Each limit is checked together with the project manager's own limit, so the lower of the two
// applies.
const unsigned long viewpointsCaptureUpperLimit = 25000;
const unsigned long viewpointsCaptureWarnLimit = 10000;

// The window kinds with named view databases (the host's window type ids).
const std::int32_t viewpointsSectionWindow = 2;
const std::int32_t viewpointsDetailWindow = 3;
const std::int32_t viewpointsElevationWindow = 10;
const std::int32_t viewpointsInteriorElevationWindow = 11;
const std::int32_t viewpointsWorksheetWindow = 12;
const std::int32_t viewpointsDocumentFrom3DWindow = 14;

// Null when there is no active project or it is not a KV_Project.
KV_Project* ViewpointsActiveProject()
{
    return dynamic_cast<KV_Project*>(Main::GetProjectManager()->GetActiveProject());
}

// Returns the host's answer code, which callers compare with the DlgMainAnswer button values; an
// empty third label gives a two-button message.
short ViewpointsAsk(const GS::UniString& text, const GS::UniString& button1, const GS::UniString& button2,
                    const GS::UniString& button3 = GS::UniString())
{
    return Main::ShowMessage(GS::UniString(), text, GS::UniString(), button1, button2, button3, -3);
}

void ViewpointsAlert(const GS::UniString& text) { ViewpointsAsk(text, Main::TEXT_OK, GS::UniString()); }

View::Vector ViewpointsVector(const KV_3DPoint& point)
{
    return View::Vector(point.GetX(), point.GetY(), point.GetZ());
}

KV_3DPoint ViewpointsPoint(const View::Vector& vector) { return KV_3DPoint(vector.x, vector.y, vector.z); }

// The first viewpoint of the issue with exactly that GUID; null when none.
KV_ViewPoint* ViewpointsFind(KV_Issue* issue, const std::wstring& guid)
{
    if (issue == nullptr || guid.empty())
        return nullptr;
    for (unsigned index = 0; index < issue->GetNumberOfViewPoints(); ++index)
    {
        KV_ViewPoint* viewpoint = issue->GetViewPointByIndex(index);
        if (viewpoint != nullptr && viewpoint->GetGuid() == guid)
            return viewpoint;
    }
    return nullptr;
}

// The issue's default viewpoint, else the viewpoint of its default snapshot; null when neither is there.
KV_ViewPoint* ViewpointsDefault(KV_Issue* issue)
{
    // Either lookup may throw, so each is tried on its own and a failure of the first still leaves
    // the snapshot route open.
    try
    {
        if (KV_ViewPoint* viewpoint = issue->GetDefaultViewPoint())
            return viewpoint;
    }
    catch (const KV_Exception&)
    {
        // Fall back to the default snapshot's viewpoint.
    }
    try
    {
        KV_SnapShot* snapshot = issue->GetDefaultSnapShot();
        unsigned index = 0;
        // FindViewPoint writes the matching position into index, which is only read when it
        // reports a match.
        if (snapshot != nullptr && issue->FindViewPoint(snapshot->GetViewPointGuid(), index))
            return issue->GetViewPointByIndex(index);
    }
    catch (const KV_Exception&)
    {
    }
    return nullptr;
}

// Exceptions-only visibility: every model element less the hidden ones, one for one.
GS::Array<API_Guid> ViewpointsAllBut(GS::Array<API_Guid>& hidden)
{
    // The hidden list is matched by count, not as a set: with all = {A, B, C} and hidden = {B, D},
    // the result is {A, C} and hidden is left as {D}, the ids the model does not contain.
    GS::Array<API_Guid> all;
    ACAPI_Element_GetElemList(API_ZombieElemID, &all);
    std::map<API_Guid, std::size_t> left;
    for (std::size_t i = 0; i < hidden.GetSize(); ++i)
        ++left[hidden[i]];
    GS::Array<API_Guid> shown;
    for (std::size_t i = 0; i < all.GetSize(); ++i)
    {
        auto found = left.find(all[i]);
        if (found != left.end() && found->second > 0)
            --found->second;
        else
            shown.Push(all[i]);
    }
    GS::Array<API_Guid> stillHidden;
    for (std::size_t i = 0; i < hidden.GetSize(); ++i)
    {
        auto found = left.find(hidden[i]);
        if (found != left.end() && found->second > 0)
        {
            --found->second;
            stillHidden.Push(hidden[i]);
        }
    }
    // The caller's hidden list is overwritten with the ids left unmatched; with hidden = {B, B}
    // and one B in the model, it becomes {B}.
    hidden = stillHidden;
    return shown;
}

void ViewpointsApplyDrawing(DlgMain& palette, KV_ViewPoint* viewpoint)
{
    const GS::UniString client = TypeConv::Wstring2UniString(viewpoint->GetDrawingViewportClient());
    // Only viewpoints from this host, or with no client at all, are opened; the name is compared
    // in lower case.
    if (!client.IsEmpty() && client.ToLowerCase() != GS::UniString("archicad"))
    {
        ViewpointsAlert(Main::GetText1("TEXT_2D_CANT_ZOOM", client));
        return;
    }
    const GS::UniString name = TypeConv::Wstring2UniString(viewpoint->GetDrawingViewportViewName());
    const std::int32_t type = static_cast<std::int32_t>(viewpoint->GetDrawingViewportViewType());
    const int story = viewpoint->GetDrawingViewportViewStory();
    int id1 = static_cast<int>(viewpoint->GetDrawingViewportViewID1());
    int id2 = static_cast<int>(viewpoint->GetDrawingViewportViewID2());
    const KV_2DPoint leftTop = viewpoint->GetDrawingViewportViewLeftTop();
    const KV_2DPoint rightBottom = viewpoint->GetDrawingViewportViewRightBottom();

    // A type of zero or less skips opening a window and falls through to the name alerts below.
    if (type > 0)
    {
        bool opened = false;
        API_WindowInfo window;
        window.typeID = type;
        API_WindowInfo current;
        GetCurrentWindow(&current);
        // Floor plan viewpoints are opened by switching to the plan window if needed and then
        // changing the story; they are not looked up by database.
        if (type == APIWind_FloorPlanID)
        {
            if (current.typeID != APIWind_FloorPlanID)
            {
                API_WindowInfo plan;
                plan.typeID = APIWind_FloorPlanID;
                ChangeWindow(&plan);
            }
            API_StoryInfo command;
            command.actStory = static_cast<short>(story);
            opened = ACAPI_Environment(APIEnv_ChangeStorySettingsID, &command) == NoError;
        }
        else
        {
            // The two stored ids are turned into the database GUID; when both are zero the view is
            // looked up by its name and type instead.
            GetGuidFromDBUnId(&id1, &id2, &window.databaseUnId.elemSetId);
            API_DatabaseUnId named;
            if (id1 == 0 && id2 == 0 && palette.SearchDatabase(type, name, named))
                window.databaseUnId = named;
            // A zero result from ChangeWindow counts as opened.
            opened = !ChangeWindow(&window);
        }
        if (opened)
        {
            API_Box box;
            API_Tranmat tranmat;
            // The current transformation is read back so that only the box is replaced by the
            // stored rectangle.
            GetZoom(&box, &tranmat);
            box.xMin = leftTop.GetX();
            box.yMin = leftTop.GetY();
            box.xMax = rightBottom.GetX();
            box.yMax = rightBottom.GetY();
            SetZoom(&box, &tranmat);
        }
        // The selection is cleared whether or not the window opened.
        DeselectAll();
        if (opened)
            return;
    }
    if (name.IsEmpty())
        DialogUtils::Alert("TEXT_2D_EMPTY_VIEWNAME");
    else
        ViewpointsAlert(Main::GetText1("TEXT_VIEWNAME_NOT_FOUND", name));
}

void ViewpointsApply(DlgMain& palette, KV_ViewPoint* viewpoint)
{
    GS::Array<API_Guid> selected, visible, hidden, coloured, allFound;
    GS::Array<GS::UniString> globalIds;
    int found = 0;
    // Components are only handled when quick zoom is off and the source viewpoint has any;
    // otherwise only the camera is applied.
    const bool components = !Main::useQuickZoom && viewpoint->GetNumberOfComponentsInSource() != 0;
    if (components)
    {
        // If no retrieve count was chosen in ZoomTo, every component in the source is retrieved.
        if (!viewpoint->IsSetNumberOfComponentsToRetrieve())
            viewpoint->SetNumberOfComponentsToRetrieve(viewpoint->GetNumberOfComponentsInSource());
        found = View::GetComponentsFromDataModel(viewpoint, selected, visible, hidden, coloured, globalIds, allFound);
        // When none of the viewpoint's components is found, the user is asked whether to go on;
        // any answer but the first button stops here.
        if (found == 0 && viewpoint->GetNumberOfComponents() > 0
            && ViewpointsAsk(Main::GetText("TEXT_COMPONENTS_NOT_FOUND"), Main::TEXT_YES, Main::TEXT_NO)
                   != DlgMainAnswer::FirstButton)
            return;
    }

    KV_Project* project = ViewpointsActiveProject();
    // The projection kind is read by label, so a missing active project leaves the label empty and
    // ends in the wrong-data alert.
    const std::wstring label =
        project != nullptr ? project->GetProjectionTypeLabelByIndex(viewpoint->GetProjectionType()) : std::wstring();
    if (label == L"Drawing")
    {
        ViewpointsApplyDrawing(palette, viewpoint);
        return;
    }
    const bool perspective = label == L"Perspective";
    if (!perspective && label != L"Orthogonal")
    {
        DialogUtils::Alert("TEXT_WRONG_VIEW_DATA");
        return;
    }

    View::Vector position, direction, up;
    double fieldOfView = 0.0, scale = 0.0;
    if (perspective)
    {
        position = ViewpointsVector(viewpoint->GetPerspectiveCameraViewPoint());
        direction = ViewpointsVector(viewpoint->GetPerspectiveCameraDirection());
        up = ViewpointsVector(viewpoint->GetPerspectiveCameraUpVector());
        fieldOfView = viewpoint->GetPerspectiveCameraFieldOfView();
    }
    else
    {
        position = ViewpointsVector(viewpoint->GetOrthogonalCameraViewPoint());
        direction = ViewpointsVector(viewpoint->GetOrthogonalCameraDirection());
        up = ViewpointsVector(viewpoint->GetOrthogonalCameraUpVector());
        scale = viewpoint->GetOrthogonalCameraViewToWorldScale();
    }
    View::XML2Viewpoint(position, direction, up, perspective, fieldOfView, scale);

    // A negative found count is treated as unknown, so no message is added; otherwise a shortfall
    // adds a note with number 1.
    if (components && found >= 0 && static_cast<unsigned long>(found) != viewpoint->GetNumberOfComponents())
        palette.AddZoomMessage(Main::GetText(found > 0 ? "COMPONENTS_NOT_ALL_FOUND" : "COMPONENTS_NONE_FOUND"), 1);

    bool selectedShown = true;
    // Visibility is applied only when the viewpoint stored a visible or a hidden list.
    const bool visibility = components && found >= 0 && !(visible.IsEmpty() && hidden.IsEmpty());
    if (visibility)
    {
        // A viewpoint storing only hidden ids shows every model element except those.
        if (visible.IsEmpty())
            visible = ViewpointsAllBut(hidden);
        // Selected and coloured elements are added so they stay shown even if the stored visible
        // list left them out.
        for (std::size_t i = 0; i < selected.GetSize(); ++i)
            visible.Push(selected[i]);
        for (std::size_t i = 0; i < coloured.GetSize(); ++i)
            visible.Push(coloured[i]);
        selectedShown = View::SelectElements(visible);
    }
    if (selectedShown)
    {
        // Without visibility lists shownFound is zero, so a non-quick zoom shows the whole model
        // in 3D.
        const int shownFound = visibility ? found : 0;
        if (shownFound > 0)
        {
            CloseProcessWindow();
            ShowSelectionIn3D();
            DeselectAll();
            RedrawWindow();
        }
        else if (!Main::useQuickZoom && shownFound == 0)
        {
            DeselectAll();
            CloseProcessWindow();
            ShowAllIn3D();
        }
    }
    // The stored selection is set again after the 3D display calls above deselected everything.
    if (!selected.IsEmpty())
        View::SelectElements(selected);
    Clippingplanes::SetClippingplanesToAC(viewpoint);

    CData::GetSettings();
    const GS::UniString setting = CData::GetViewSetting();
    // Any other setting text gives 0, which leaves the 3D style alone.
    const short mode = setting == "Shaded view" ? 3 : setting == "Hidden line" ? 2 : setting == "Wireframe" ? 1 : 0;
    API_3DWindowInfo window;
    API_3DStyle style;
    // The style is only changed when both host getters return zero and the mode differs, and then
    // the whole window is zoomed again.
    if (mode != 0 && !Get3DWindowSets(&window) && !Get3DStyle(&style) && style.mode != mode)
    {
        style.mode = mode;
        Change3DStyle(&style);
        API_Rect whole;
        whole.bottom = window.vSize;
        whole.right = window.hSize;
        DoZoom(nullptr, &whole, nullptr);
    }
    // Orthogonal viewpoints add a note with number 4, so it sorts after the component notes.
    if (!perspective)
        palette.AddZoomMessage(Main::GetText("TEXT_SWITCH_ORTHO_TO_PERS"), 4);
}

// The IFC ids a captured viewpoint stores, as the link-objects setting picks them.
struct ViewpointsCapture
{
    // Stored as visible (and selected for option 2 with save-selected).
    GS::Array<GS::UniString> first;
    // Stored as selected.
    GS::Array<GS::UniString> second;
    // Flags applied to every id in first and second when components are created.
    bool firstSelected = false;
    bool secondVisible = true;

    // The count checked against the capture limits and used to size the viewpoint's component
    // list.
    unsigned long Total() const { return static_cast<unsigned long>(first.GetSize() + second.GetSize()); }
};

// Any link setting other than 1, 2 or 3 gives an empty capture.
ViewpointsCapture ViewpointsCollectComponents()
{
    ViewpointsCapture capture;
    CData::GetSettings();
    const GS::UniString link = CData::GetLinkObjects();
    if (link == "1")
    {
        if (Main::bSaveSelectedObjects)
            View::GetSelectedIfcElements(capture.second);
        // Setting 1 stores visible ids in first, and the selected ids in second when saving the
        // selection is on.
        View::GetVisibleIfcElements(capture.first, capture.second);
    }
    else if (link == "2")
    {
        View::GetSelectedIfcElements(capture.first);
        capture.firstSelected = Main::bSaveSelectedObjects;
    }
    else if (link == "3")
    {
        if (Main::bSaveSelectedObjects)
            View::GetSelectedIfcElements(capture.second);
        // Setting 3 stores only the selected ids, marked not visible, and nothing when saving the
        // selection is off.
        capture.secondVisible = false;
    }
    return capture;
}

// Whether a 3D viewpoint stores that many components: never above the upper limit, asked above the warning one.
bool ViewpointsComponentsWanted(unsigned long total)
{
    // Example: 12000 components with a manager warning limit of 15000 still exceed the local
    // warning limit of 10000, so the user is asked.
    Korvalith_internal::KV_ProjectManager* manager = Main::GetProjectManager();
    if (total > viewpointsCaptureUpperLimit || total > manager->GetNumberOfComponentsInViewpointUpperLimit())
    {
        ViewpointsAlert(Main::GetText("TEXT_TOO_MANY_ELEMENTS_TO_VIEWPOINT"));
        return false;
    }
    // Only the first button counts as yes.
    if (total > viewpointsCaptureWarnLimit || total > manager->GetNumberOfComponentsInViewpointWarnLimit())
        return ViewpointsAsk(Main::GetText1("TEXT_ALL_ELEMENTS_TO_VIEWPOINT", Main::TEXT_NO), Main::TEXT_YES,
                             Main::TEXT_NO)
               == DlgMainAnswer::FirstButton;
    return true;
}

void ViewpointsTakeSnapshot(KV_ViewPoint& viewpoint)
{
    // The snapshot object belongs to the viewpoint; the PNG is written under the current picture
    // path after the unzip folder is created.
    KV_SnapShot* snapshot = viewpoint.GetSnapShot();
    Main::CreateUnzipFolder();
    View::SaveViewAsPNGAndSnapshot(Main::GetCurrentPicturePath(), snapshot);
}

// The 2D window's view: its name, type, story, ids and shown rectangle.
void ViewpointsStoreDrawing(KV_ViewPoint& viewpoint, KV_Project& project)
{
    GS::UniString name;
    int type = 0, story = 0, id1 = 0, id2 = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Every output starts at zero or empty so a view without data still stores defined values.
    View::GetProjectionSettingsFromView2D(name, type, story, id1, id2, x1, y1, x2, y2);
    viewpoint.SetProjectionType(project.GetProjectionTypeIndex(std::wstring(L"Drawing")));
    // The client written here is what ViewpointsApplyDrawing accepts on the way back, compared in
    // lower case.
    viewpoint.SetDrawingViewportClient(L"ARCHICAD");
    viewpoint.SetDrawingViewportViewName(TypeConv::UniString2Wstring(name));
    viewpoint.SetDrawingViewportViewType(static_cast<unsigned>(type));
    viewpoint.SetDrawingViewportViewStory(story);
    viewpoint.SetDrawingViewportViewID1(static_cast<unsigned>(id1));
    viewpoint.SetDrawingViewportViewID2(static_cast<unsigned>(id2));
    viewpoint.SetDrawingViewportViewLeftTop(KV_2DPoint(x1, y1));
    viewpoint.SetDrawingViewportViewRightBottom(KV_2DPoint(x2, y2));
}

// The 3D window's camera, perspective or orthogonal.
void ViewpointsStoreCamera(KV_ViewPoint& viewpoint, KV_Project& project)
{
    View::Vector position, direction, up;
    bool perspective = true;
    double fieldOfView = 0.0, scale = 0.0;
    // The camera kind reported by the view decides which set of camera fields is written and which
    // projection label index is stored.
    View::GetProjectionSettingsFromView(position, direction, up, perspective, fieldOfView, scale);
    if (perspective)
    {
        viewpoint.SetProjectionType(project.GetProjectionTypeIndex(std::wstring(L"Perspective")));
        viewpoint.SetPerspectiveCameraViewPoint(ViewpointsPoint(position));
        viewpoint.SetPerspectiveCameraDirection(ViewpointsPoint(direction));
        viewpoint.SetPerspectiveCameraUpVector(ViewpointsPoint(up));
        viewpoint.SetPerspectiveCameraFieldOfView(fieldOfView);
    }
    else
    {
        viewpoint.SetProjectionType(project.GetProjectionTypeIndex(std::wstring(L"Orthogonal")));
        viewpoint.SetOrthogonalCameraViewPoint(ViewpointsPoint(position));
        viewpoint.SetOrthogonalCameraDirection(ViewpointsPoint(direction));
        viewpoint.SetOrthogonalCameraUpVector(ViewpointsPoint(up));
        viewpoint.SetOrthogonalCameraViewToWorldScale(scale);
    }
}

void ViewpointsStorePlanes(KV_ViewPoint* viewpoint)
{
    // Marquee planes first: the viewpoint keeps the first ten.
    Clippingplanes::ClearClippingplanes(viewpoint);
    Clippingplanes::GetClippingplanesFromACMarquee(viewpoint);
    Clippingplanes::GetClippingplanesFromAC(viewpoint);
}

void ViewpointsStoreComponents(KV_ViewPoint& viewpoint, const ViewpointsCapture& capture)
{
    // Components from an earlier capture are removed and the maximum is set to the new total
    // before any is created.
    viewpoint.RemoveAllComponents();
    viewpoint.SetMaxNumberOfComponents(capture.Total());
    try
    {
        for (std::size_t i = 0; i < capture.first.GetSize(); ++i)
            viewpoint.CreateComponent(TypeConv::UniString2Wstring(capture.first[i]), L"", capture.firstSelected, true);
        for (std::size_t i = 0; i < capture.second.GetSize(); ++i)
            viewpoint.CreateComponent(TypeConv::UniString2Wstring(capture.second[i]), L"", true, capture.secondVisible);
    }
    catch (...)
    {
        // What was added stays; the viewpoint is finalised below in every case.
        LogDroppedException("SetView/components");
    }
    // FinalizeComponentAddition is reached even after an exception, so the viewpoint is never left
    // mid-addition.
    viewpoint.FinalizeComponentAddition();
}

} // namespace

void DlgMain::SetView(KV_ViewPoint* viewpoint, bool is3D, bool withSnapshot)
{
    Main::CreateUnzipFolder();
    if (viewpoint == nullptr)
        return;
    // The components and the limit question come before the snapshot, so the user answers before
    // the picture is taken; a 2D viewpoint never uses them.
    const ViewpointsCapture capture = ViewpointsCollectComponents();
    const bool storeComponents = !is3D || ViewpointsComponentsWanted(capture.Total());
    if (withSnapshot)
        ViewpointsTakeSnapshot(*viewpoint);

    // The active project is preferred over the viewpoint's own; one of the two has to be non-null,
    // since the store calls dereference it.
    KV_Project* project = viewpoint->GetProject();
    if (KV_Project* active = ViewpointsActiveProject())
        project = active;
    if (!is3D)
    {
        // A 2D viewpoint stores only the drawing view, with no clipping planes or components.
        ViewpointsStoreDrawing(*viewpoint, *project);
        return;
    }
    ViewpointsStoreCamera(*viewpoint, *project);
    ViewpointsStorePlanes(viewpoint);
    if (storeComponents)
        ViewpointsStoreComponents(*viewpoint, capture);
}

bool DlgMain::AskComponentRetrieveQuestion(KV_ViewPoint* viewpoint)
{
    if (!Main::bOnlineMode || viewpoint == nullptr)
        return false;
    // Returns true only when, online, fewer components are loaded than exist in the source, no
    // retrieve count is set yet, and the source has more than the retrieve limit.
    const std::uint32_t inSource = static_cast<std::uint32_t>(viewpoint->GetNumberOfComponentsInSource());
    if (viewpoint->GetNumberOfComponents() >= inSource || viewpoint->IsSetNumberOfComponentsToRetrieve())
        return false;
    // Example: 30000 in the source with none loaded asks; 500 sets the retrieve count to 500 here
    // and returns false.
    if (inSource > viewpointsRetrieveLimit)
        return true;
    viewpoint->SetNumberOfComponentsToRetrieve(inSource);
    return false;
}

void DlgMain::AddZoomMessage(const GS::UniString& text, int number)
{
    std::size_t at = 0;
    // Each message goes after all messages with the same or a lower number: with numbers {1, 4}, a
    // new 1 lands between them.
    while (at < m_zoomMessages.GetSize() && m_zoomMessages[at].number <= number)
        ++at;
    m_zoomMessages.Insert(at, ZoomMessage{text, number});
    DGShowItem(m_shDlgId, DlgMainItems::ZoomMessagesButton);
}

void DlgMain::ClearZoomMessage()
{
    m_zoomMessages.Clear();
    DGHideItem(m_shDlgId, DlgMainItems::ZoomMessagesButton);
}

GS::UniString DlgMain::GetZoomMessageText() const
{
    GS::UniString text;
    for (std::size_t i = 0; i < m_zoomMessages.GetSize(); ++i)
        text = i == 0 ? m_zoomMessages[i].text : text + "\n\n" + m_zoomMessages[i].text;
    return text;
}

bool DlgMain::SearchDatabase(std::int32_t type, const GS::UniString& name, API_DatabaseUnId& id)
{
    std::int32_t code = 0;
    // Only window types with named view databases are searched; any other type fails at once.
    switch (type)
    {
    case viewpointsSectionWindow:
        code = APIDb_GetSectionDatabasesID;
        break;
    case viewpointsDetailWindow:
        code = APIDb_GetDetailDatabasesID;
        break;
    case viewpointsElevationWindow:
        code = APIDb_GetElevationDatabasesID;
        break;
    case viewpointsInteriorElevationWindow:
        code = APIDb_GetInteriorElevationDatabasesID;
        break;
    case viewpointsWorksheetWindow:
        code = APIDb_GetWorksheetDatabasesID;
        break;
    case viewpointsDocumentFrom3DWindow:
        code = APIDb_GetDocumentFrom3DDatabasesID;
        break;
    default:
        return false;
    }
    GSPtr list = nullptr;
    bool found = false;
    // The host returns a block of 16-byte entries, each copied into an elemSetId and matched by
    // window name.
    if (ACAPI_Database(code, &list) == NoError && list != nullptr)
    {
        const GSSize count = BMGetPtrSize(list) / 16;
        for (GSSize i = 0; !found && i < count; ++i)
        {
            API_DatabaseUnId candidate;
            std::memcpy(candidate.elemSetId.bytes.data(), list + 16 * i, 16);
            API_WindowInfo database;
            if (!GetDatabaseInfo(&database, &candidate) && database.name == name)
            {
                id = candidate;
                found = true;
            }
        }
    }
    // The list block is released on every path, including when no match is found.
    if (list != nullptr)
        BMKillPtr(&list);
    return found;
}

void DlgMain::ZoomTo(KV_ViewPoint* viewpoint)
{
    ClearZoomMessage();
    // With no viewpoint given, the current issue is refreshed first so that its default viewpoint
    // is used.
    if (viewpoint == nullptr)
        GetCurrentIssue();
    KV_Issue* issue = m_pCurrentIssue;
    if (issue == nullptr || issue->IsDeleted())
        return;
    if (issue->GetNumberOfViewPoints() == 0)
    {
        DialogUtils::Alert("TEXT_NO_VIEWPOINT");
        return;
    }
    if (viewpoint == nullptr)
        viewpoint = ViewpointsDefault(issue);
    if (viewpoint == nullptr)
    {
        DialogUtils::Alert("TEXT_WRONG_VIEW_DATA");
        return;
    }
    // Yes leaves the retrieve count unset, so ViewpointsApply retrieves all components; Cancel
    // stops; No sets the count to zero.
    if (!Main::useQuickZoom && AskComponentRetrieveQuestion(viewpoint))
    {
        char count[32];
        std::snprintf(count, sizeof count, "%lu", viewpoint->GetNumberOfComponentsInSource());
        const short answer = ViewpointsAsk(Main::GetText1("TEXT_DOWNLOAD_ALL_COMPONENTS1", count), Main::TEXT_YES,
                                           Main::TEXT_CANCEL, Main::TEXT_NO);
        if (answer == DlgMainAnswer::SecondButton)
            return;
        if (answer == DlgMainAnswer::ThirdButton)
        {
            try
            {
                viewpoint->SetNumberOfComponentsToRetrieve(0);
            }
            catch (...)
            {
                // Then the components load as usual.
                LogDroppedException("ZoomTo/skip components");
            }
        }
    }
    // An exception while applying is logged, and the controls are still updated below.
    try
    {
        ViewpointsApply(*this, viewpoint);
    }
    catch (...)
    {
        // What was applied so far stays.
        LogDroppedException("ZoomTo");
    }
    EnableDisableControls();
}

void DlgMain::ZoomToCurrentViewpoint()
{
    GetCurrentIssue();
    // The viewpoint shown in the palette is found by its stored GUID; one missing or with
    // projection type zero gets the wrong-data alert.
    KV_ViewPoint* viewpoint = m_pCurrentIssue != nullptr && m_pCurrentIssue->GetNumberOfViewPoints() > 0
                                  ? ViewpointsFind(m_pCurrentIssue, m_wsShownViewpointGuid)
                                  : nullptr;
    if (viewpoint != nullptr && viewpoint->GetProjectionType() != 0)
        ZoomTo(viewpoint);
    else
        DialogUtils::Alert("TEXT_WRONG_VIEW_DATA");
}

void DlgMain::Do_ZoomTo()
{
    if (!GetCurrentIssue() || m_pCurrentIssue == nullptr)
        return;
    KV_SnapShot* snapshot = nullptr;
    try
    {
        KV_ViewPoint* shown = ViewpointsFind(m_pCurrentIssue, m_wsShownViewpointGuid);
        // Without a shown viewpoint the issue's default snapshot is used.
        snapshot = shown != nullptr ? shown->GetSnapShot() : m_pCurrentIssue->GetDefaultSnapShot();
    }
    catch (...)
    {
        // No snapshot of the shown viewpoint is the normal case for the default one.
        try
        {
            snapshot = m_pCurrentIssue->GetDefaultSnapShot();
        }
        catch (...)
        {
            LogDroppedException("Do_ZoomTo");
            return;
        }
    }
    if (snapshot == nullptr)
        return;
    DlgZoom zoom;
    bool doubleClicked = false;
    zoom.Show(snapshot, doubleClicked);
    // A double-click zooms to the issue's default viewpoint, not to the one the snapshot came
    // from.
    if (doubleClicked)
        ZoomTo(nullptr);
}

void DlgMain::RunViewpointInfoDialog(KV_ViewPoint* viewpoint)
{
    // The dialog is shown for the given viewpoint and closed when this function returns.
    DlgIFCinfo dialog;
    dialog.Show(viewpoint);
}
