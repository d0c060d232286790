/*
 * Answers the add-on's environment, database, window, action, progress and menu-item requests, and
 * implements the element, selection and modeless-window functions and the screen grab, all against
 * the one State that Get returns and the driver fills. Request first turns away a missing first
 * parameter, then offers the code to each request group in turn, and the first group that returns
 * a value gives the answer. The element and selection functions first call Record and return at
 * once with any code other than NoError it gives back, and only then read elements through the
 * guid index. Saving and grabbing write the picture set for the front window, converted to TIFF or
 * PNG, or else a picture drawn from the front window's type.
 */
#include "GXImage.h"
#include "HostState.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

namespace Host {

namespace {

// Pixel width and height of the picture drawn when the front window has no picture that converts;
// Save and GrabScreen both use them.
const std::uint32_t windowWidth = 320;
const std::uint32_t windowHeight = 240;

// elementIndex maps a guid to a position in elements, so the two must be kept in step or the
// pointer lands on another element; null when the guid is unknown.
ModelElement* FindElement(const GS::Guid& guid)
{
    State& state = Get();
    const auto found = state.elementIndex.find(guid);
    return found != state.elementIndex.end() ? &state.elements[found->second] : nullptr;
}

// A linear search in the order of state.databases; the first database with that id wins, null when
// none.
const ModelDatabase* FindDatabase(const GS::Guid& id)
{
    for (const ModelDatabase& database : Get().databases)
        if (database.id == id)
            return &database;
    return nullptr;
}

// The window kind whose databases a list request names; 0 for other requests.
std::int32_t DatabaseKind(std::int32_t code)
{
    // The number returned is compared with ModelDatabase::type in ListDatabases; for example the
    // section list request gives 2, so only databases loaded with type 2 are listed for it.
    if (code == APIDb_GetSectionDatabasesID)
        return 2;
    if (code == APIDb_GetDetailDatabasesID)
        return 3;
    if (code == APIDb_GetElevationDatabasesID)
        return 10;
    if (code == APIDb_GetInteriorElevationDatabasesID)
        return 11;
    if (code == APIDb_GetWorksheetDatabasesID)
        return 12;
    if (code == APIDb_GetDocumentFrom3DDatabasesID)
        return 14;
    return 0;
}

// An unchecked cast: the request code alone decides what the untyped parameter points to, and a
// caller passing the wrong type is not caught.
template <typename T>
T* As(void* parameter)
{
    return static_cast<T*>(parameter);
}

// Copies BMGetHandleSize bytes from the handle; a null handle, or one whose master pointer is
// null, gives no bytes.
std::vector<unsigned char> HandleBytes(GSHandle handle)
{
    if (handle == nullptr || *handle == nullptr)
        return {};
    return std::vector<unsigned char>(*handle, *handle + BMGetHandleSize(handle));
}

// Reads the input handle's bytes, converts them to outputMimeType and stores a newly allocated
// handle in outputHandle; on any failure outputHandle is not written, so it keeps what the caller
// put there.
GSErrCode Convert(API_MimePicture* picture)
{
    if (picture == nullptr)
        return APIERR_BADPARS;
    std::vector<unsigned char> output;
    if (!ConvertPicture(HandleBytes(picture->inputHandle), picture->outputMimeType.ToUtf8(), output))
        return APIERR_GENERAL;
    GSHandle handle = BMAllocateHandle(static_cast<GSSize>(output.size()), 0, 0);
    if (handle == nullptr)
        return APIERR_GENERAL;
    std::copy(output.begin(), output.end(), *handle);
    picture->outputHandle = handle;
    return NoError;
}

// Writes the front window as a TIFF: the same window gives the same bytes.
GSErrCode Save(const API_FileSavePars* file, const API_SavePars_Picture*)
{
    // Only a TIFF request naming a file is accepted; the picture parameters are not read.
    if (file == nullptr || file->file == nullptr || file->fileTypeID != APIFType_TIFFFile)
        return APIERR_BADPARS;
    State& state = Get();
    std::vector<unsigned char> bytes;
    // The picture set for the window is used when it converts; otherwise a picture is drawn from
    // the front window's type, so bringing another kind of window to front changes the bytes.
    if (state.windowPicture.empty() || !ConvertPicture(state.windowPicture, "image/tiff", bytes))
        bytes = DrawPicture(windowWidth, windowHeight, static_cast<std::uint32_t>(state.frontWindow.typeID),
                            "image/tiff");
    // An existing file is overwritten.
    std::ofstream out(file->file->ToUtf8Path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Fails when the stream could not be opened or written, or when there were no bytes to write.
    return out && !bytes.empty() ? NoError : APIERR_GENERAL;
}

// Only the redraws, the zoom (which may come without a box) and closing the progress window take no first parameter.
bool NeedsFirstParameter(std::int32_t code)
{
    // Request rejects a null first parameter for every other code before any group runs, which is
    // why the groups dereference par1 without checking it.
    return code != APIDo_RedrawID && code != APIDo_RebuildID && code != APIDo_ShowAllIn3DID && code != APIDo_ZoomID
           && code != APIIo_CloseProcessWindowID && code != APIDo_ShowSelectionIn3DID;
}

// A group of requests answers the codes it knows; nothing for a code of another group.
using RequestGroup = std::optional<GSErrCode> (*)(State& state, std::int32_t code, void* par1, void* par2);

// The application and the 3D view's settings: projection, cut planes, geo-location, stories, style, window, image.
std::optional<GSErrCode> EnvironmentRequest(State& state, std::int32_t code, void* par1, void*)
{
    // Each case either copies a state member into par1 or stores par1 into the state; only the
    // story change checks the value.
    switch (code)
    {
    case APIEnv_ApplicationID:
    {
        auto* info = As<API_ServerApplicationInfo>(par1);
        info->serverApplication = state.applicationId;
        info->mainVersion = state.mainVersion;
        info->releaseVersion = state.releaseVersion;
        info->buildNum = state.buildNumber;
        return NoError;
    }
    case APIEnv_Get3DProjectionSetsID:
        *As<API_3DProjectionInfo>(par1) = state.projection;
        return NoError;
    case APIEnv_Change3DProjectionSetsID:
        state.projection = *As<API_3DProjectionInfo>(par1);
        return NoError;
    case APIEnv_Get3DCuttingPlanesID:
        *As<API_3DCutPlanesInfo>(par1) = state.cutPlanes;
        return NoError;
    case APIEnv_Change3DCuttingPlanesID:
        state.cutPlanes = *As<API_3DCutPlanesInfo>(par1);
        return NoError;
    case APIIo_SetCuttingPlanesVisibilityID:
        state.cutPlanesShown = *As<bool>(par1);
        return NoError;
    case APIEnv_GetGeoLocationID:
        // Without a geo-location par1 is left untouched.
        if (!state.geoLocated)
            return APIERR_GENERAL;
        *As<API_GeoReferenceData>(par1) = state.geoReference;
        return NoError;
    case APIEnv_GetStorySettingsID:
        *As<API_StoryInfo>(par1) = state.stories;
        return NoError;
    case APIEnv_ChangeStorySettingsID:
    {
        // Only actStory is read from the passed settings. The range is inclusive: with stories -1
        // to 3, story 3 is accepted and story 4 gives APIERR_BADPARS, leaving the current story
        // unchanged.
        const short story = As<API_StoryInfo>(par1)->actStory;
        if (story < state.stories.firstStory || story > state.stories.lastStory)
            return APIERR_BADPARS;
        state.stories.actStory = story;
        return NoError;
    }
    case APIEnv_Get3DStyleID:
        *As<API_3DStyle>(par1) = state.style;
        return NoError;
    case APIEnv_Change3DStyleID:
        state.style = *As<API_3DStyle>(par1);
        return NoError;
    case APIEnv_Get3DWindowSetsID:
        *As<API_3DWindowInfo>(par1) = state.window3D;
        return NoError;
    case APIEnv_Get3DImageSetsID:
        *As<API_3DImageInfo>(par1) = state.image3D;
        return NoError;
    // No value means the code belongs to another group, so Request tries the next one.
    default:
        return std::nullopt;
    }
}

// Puts the ids of the databases of one window kind into a new pointer of 16 bytes per id.
GSErrCode ListDatabases(const State& state, std::int32_t kind, void* par1)
{
    std::vector<GS::Guid> ids;
    for (const ModelDatabase& database : state.databases)
        if (database.type == kind)
            ids.push_back(database.id);
    // Each id takes 16 bytes, so three databases of the kind give 48 bytes, ids in the order of
    // state.databases; the pointer is stored in par1 only after the copy.
    GSPtr list = BMAllocatePtr(static_cast<GSSize>(ids.size() * 16), ALLOCATE_CLEAR, 0);
    if (list == nullptr)
        return APIERR_GENERAL;
    for (std::size_t i = 0; i < ids.size(); ++i)
        std::copy(ids[i].bytes.begin(), ids[i].bytes.end(), list + 16 * i);
    *As<GSPtr>(par1) = list;
    return NoError;
}

// The view databases: one's kind and name, its ids and back, the lists per window kind.
std::optional<GSErrCode> DatabaseRequest(State& state, std::int32_t code, void* par1, void* par2)
{
    switch (code)
    {
    // The database is found by elemSetId; only typeID and name are filled, the other fields keep
    // what the caller passed.
    case APIDb_GetDatabaseInfoID:
    {
        auto* window = As<API_WindowInfo>(par1);
        const ModelDatabase* found = FindDatabase(window->databaseUnId.elemSetId);
        if (found == nullptr)
            return APIERR_BADID;
        window->typeID = found->type;
        window->name = found->name;
        return NoError;
    }
    case APIDb_GetOwnerDatabaseIdsID:
    {
        const ModelDatabase* found = FindDatabase(As<API_DatabaseUnId>(par1)->elemSetId);
        // An unknown database gives APIERR_BADID even when par2 is null as well.
        if (found == nullptr || par2 == nullptr)
            return found == nullptr ? APIERR_BADID : APIERR_BADPARS;
        *As<API_DatabaseIds>(par2) = API_DatabaseIds{found->firstId, found->secondId};
        return NoError;
    }
    case APIDb_GetDatabaseByIdsID:
    {
        const auto* ids = As<API_DatabaseIds>(par1);
        // The first database whose first and second ids both match wins; no match gives
        // APIERR_BADID and leaves par2 unchanged.
        if (par2 == nullptr)
            return APIERR_BADPARS;
        for (const ModelDatabase& database : state.databases)
            if (database.firstId == ids->first && database.secondId == ids->second) {
                As<API_DatabaseUnId>(par2)->elemSetId = database.id;
                return NoError;
            }
        return APIERR_BADID;
    }
    default:
        // Codes the switch does not name are tried as list requests; kind 0 means not a list, so
        // the code passes on to the next group.
        if (DatabaseKind(code) != 0)
            return ListDatabases(state, DatabaseKind(code), par1);
        return std::nullopt;
    }
}

// The front window, the current database, the zoom, the location origin and element bounds.
std::optional<GSErrCode> WindowRequest(State& state, std::int32_t code, void* par1, void* par2)
{
    switch (code)
    {
    // The front window and the current database are kept apart: changing the current database
    // leaves the front window as it was.
    case APIDb_GetCurrentWindowID:
        *As<API_WindowInfo>(par1) = state.frontWindow;
        return NoError;
    case APIDb_GetCurrentDatabaseID:
        *As<API_WindowInfo>(par1) = state.database;
        return NoError;
    case APIDb_ChangeCurrentDatabaseID:
        state.database = *As<API_WindowInfo>(par1);
        return NoError;
    case APIDo_ChangeWindowID:
    {
        // A copy, so a rejected change leaves the front window untouched.
        API_WindowInfo window = *As<API_WindowInfo>(par1);
        // A view window opens only for a view database of its kind, and shows its name.
        if (window.typeID != APIWind_FloorPlanID && window.typeID != APIWind_3DModelID)
        {
            const ModelDatabase* view = FindDatabase(window.databaseUnId.elemSetId);
            if (view == nullptr || view->type != window.typeID)
                return APIERR_BADPARS;
            // The name always comes from the database, whatever name the caller passed.
            window.name = view->name;
        }
        state.frontWindow = window;
        // Changing the window also makes it the current database.
        state.database = state.frontWindow;
        return NoError;
    }
    case APIDb_GetZoomID:
        *As<API_Box>(par1) = state.zoom;
        // No transformation is stored; a default-constructed one is returned whenever one is asked
        // for.
        if (par2 != nullptr)
            *As<API_Tranmat>(par2) = API_Tranmat();
        return NoError;
    case APIDb_SetZoomID:
        state.zoom = *As<API_Box>(par1);
        return NoError;
    case APIDo_ZoomID:
        // NeedsFirstParameter lets this code through without a box, and then the zoom stays as it
        // was.
        if (par1 != nullptr)
            state.zoom = *As<API_Box>(par1);
        return NoError;
    case APIDb_GetLocOrigoID:
        *As<API_Coord>(par1) = state.locationOrigin;
        return NoError;
    case APIDb_CalcBoundsID:
    {
        // An unknown element gives APIERR_BADPARS, not APIERR_BADID; the six box values are copied
        // in their stored order.
        const ModelElement* element = FindElement(As<API_Elem_Head>(par1)->guid);
        if (element == nullptr || par2 == nullptr)
            return APIERR_BADPARS;
        *As<API_Box3D>(par2) = API_Box3D{element->box[0], element->box[1], element->box[2],
                                         element->box[3], element->box[4], element->box[5]};
        return NoError;
    }
    default:
        return std::nullopt;
    }
}

// Saving the window as a picture, redraws and picture conversion.
std::optional<GSErrCode> ActionRequest(State&, std::int32_t code, void* par1, void* par2)
{
    switch (code)
    {
    case APIDo_SaveID:
        // Both parameters are passed on, though Save reads only the first.
        return Save(As<API_FileSavePars>(par1), As<API_SavePars_Picture>(par2));
    // These are accepted and change nothing in the state.
    case APIDo_RedrawID:
    case APIDo_RebuildID:
    case APIDo_ShowAllIn3DID:
    case APIDo_ShowSelectionIn3DID:
        return NoError;
    case APIAny_ConvertMimePictureID:
        return Convert(As<API_MimePicture>(par1));
    default:
        return std::nullopt;
    }
}

// The progress window: opened with a title and phases, then texts, then closed.
std::optional<GSErrCode> ProgressRequest(State& state, std::int32_t code, void* par1, void* par2)
{
    switch (code)
    {
    case APIIo_InitProcessWindowID:
        // A new window starts a fresh record, dropping the texts of the previous one.
        state.progress = ProgressRecord();
        state.progress.open = true;
        state.progress.title = *As<GS::UniString>(par1);
        // One phase when no count is given.
        state.progress.phases = par2 != nullptr ? *As<short>(par2) : 1;
        return NoError;
    case APIIo_SetProcessValueID:
        // Each call appends its text; the maximum is replaced each time, 0 when none is given.
        state.progress.texts.push_back(*As<GS::UniString>(par1));
        state.progress.maximum = par2 != nullptr ? *As<std::int32_t>(par2) : 0;
        return NoError;
    case APIIo_CloseProcessWindowID:
        state.progress.open = false;
        return NoError;
    default:
        return std::nullopt;
    }
}

// A menu item's text and flags.
std::optional<GSErrCode> MenuItemRequest(State& state, std::int32_t code, void* par1, void* par2)
{
    // Only these three codes belong here; par1 is known to be non-null because Request checked it.
    if (code != APIIo_SetMenuItemTextID && code != APIIo_GetMenuItemFlagsID && code != APIIo_SetMenuItemFlagsID)
        return std::nullopt;
    const auto* ref = As<API_MenuItemRef>(par1);
    if (par2 == nullptr)
        return APIERR_BADPARS;
    // The subscript creates an entry for an item never set, so reading its flags gives the
    // defaults and leaves the entry in place.
    MenuItemState& item = state.menuItems[{ref->menuResID, ref->itemIndex}];
    if (code == APIIo_SetMenuItemTextID)
        item.text = *As<GS::UniString>(par2);
    else if (code == APIIo_GetMenuItemFlagsID)
        *As<GSFlags>(par2) = item.flags;
    else
        item.flags = *As<GSFlags>(par2);
    return NoError;
}

} // namespace

GSErrCode Request(std::int32_t code, void* par1, void* par2)
{
    // Codes that need a first parameter fail here before any group runs.
    if (NeedsFirstParameter(code) && par1 == nullptr)
        return APIERR_BADPARS;
    State& state = Get();
    // The first group to return a value ends the search; a code no group knows gives APIERR_BADID.
    for (RequestGroup group :
         {EnvironmentRequest, DatabaseRequest, WindowRequest, ActionRequest, ProgressRequest, MenuItemRequest})
        if (const std::optional<GSErrCode> result = group(state, code, par1, par2))
            return *result;
    return APIERR_BADID;
}

} // namespace Host

using namespace Host;

API_NeigID ElemID_To_NeigID(API_ElemTypeID typeID)
{
    // An offset of 1000: type 5 gives 1005, and the zombie type gives 0.
    return typeID == API_ZombieElemID ? 0 : 1000 + typeID;
}

API_ElemTypeID Neig_To_ElemID(API_NeigID neigID)
{
    // The inverse of ElemID_To_NeigID: 1005 gives type 5, and any value of 1000 or less gives the
    // zombie type.
    return neigID > 1000 ? static_cast<API_ElemTypeID>(neigID - 1000) : API_ZombieElemID;
}

GS::UniString ElemID_To_Name(API_ElemTypeID typeID)
{
    // Types not in this table are named "Unknown".
    static const std::pair<API_ElemTypeID, const char*> names[] = {{API_WallID, "Wall"},
                                                                   {API_ColumnID, "Column"},
                                                                   {API_BeamID, "Beam"},
                                                                   {API_WindowID, "Window"},
                                                                   {API_DoorID, "Door"},
                                                                   {API_ObjectID, "Object"},
                                                                   {API_LampID, "Lamp"},
                                                                   {API_SlabID, "Slab"},
                                                                   {API_RoofID, "Roof"},
                                                                   {API_MeshID, "Mesh"},
                                                                   {API_CurtainWallID, "Curtain Wall"},
                                                                   {API_ShellID, "Shell"},
                                                                   {API_SkylightID, "Skylight"},
                                                                   {API_MorphID, "Morph"}};
    for (const auto& entry : names)
        if (entry.first == typeID)
            return GS::UniString(entry.second);
    return GS::UniString("Unknown");
}

GSErrCode ACAPI_Element_GetElemList(API_ElemTypeID typeID, GS::Array<API_Guid>* elements, std::int32_t filterBits)
{
    // The type is recorded as its number in text.
    const GSErrCode failure = Record("ACAPI_Element_GetElemList", std::to_string(typeID));
    if (failure != NoError)
        return failure;
    if (elements == nullptr)
        return APIERR_BADPARS;
    // The zombie type matches every element, and APIFilt_In3D is the only filter bit read; guids
    // are pushed onto what the array already holds, in model order.
    for (const ModelElement& element : Get().elements)
        if ((typeID == API_ZombieElemID || element.type == typeID) &&
            ((filterBits & APIFilt_In3D) == 0 || element.shownIn3D))
            elements->Push(element.guid);
    return NoError;
}

GSErrCode ACAPI_Element_GetElemListByIFCIdentifier(const API_Guid& ifcId, bool external, GS::Array<API_Guid>* elements)
{
    const GSErrCode failure = Record("ACAPI_Element_GetElemListByIFCIdentifier", ifcId.ToUniString().ToUtf8());
    if (failure != NoError)
        return failure;
    if (elements == nullptr)
        return APIERR_BADPARS;
    // external chooses which of the two ids is compared.
    for (const ModelElement& element : Get().elements)
        if ((external ? element.externalIfcId : element.ifcId) == ifcId)
            elements->Push(element.guid);
    return NoError;
}

GSErrCode ACAPI_Element_GetIFCIdentifier(const API_Guid& element, API_Guid& ifcId, API_Guid& externalIfcId)
{
    const GSErrCode failure = Record("ACAPI_Element_GetIFCIdentifier", element.ToUniString().ToUtf8());
    if (failure != NoError)
        return failure;
    const ModelElement* found = FindElement(element);
    if (found == nullptr)
        return APIERR_BADID;
    ifcId = found->ifcId;
    externalIfcId = found->externalIfcId;
    return NoError;
}

GSErrCode ACAPI_Element_GetHeader(API_Elem_Head* header)
{
    // The call is recorded even for a null header, with an empty detail.
    const GSErrCode failure = Record("ACAPI_Element_GetHeader", header != nullptr ? header->guid.ToUniString().ToUtf8() : "");
    if (failure != NoError)
        return failure;
    const ModelElement* found = header != nullptr ? FindElement(header->guid) : nullptr;
    if (found == nullptr)
        return APIERR_BADID;
    // Only the type and floor are filled; the rest of the header keeps what the caller passed.
    header->typeID = static_cast<API_ElemTypeID>(found->type);
    header->floorInd = found->floor;
    return NoError;
}

GSErrCode ACAPI_Element_Get(API_Element* element)
{
    // A null element fails before anything is recorded.
    return element != nullptr ? ACAPI_Element_GetHeader(&element->header) : APIERR_BADPARS;
}

GSErrCode ACAPI_Element_Select(const GS::Array<API_Neig>& items, bool add)
{
    const GSErrCode failure = Record("ACAPI_Element_Select", std::to_string(items.GetSize()));
    if (failure != NoError)
        return failure;
    std::vector<GS::Guid>& selection = Get().selection;
    // Guids of unknown elements are skipped. Adding appends only guids not yet selected, at the
    // end, so order and uniqueness hold; removing drops the one occurrence.
    for (const API_Neig& item : items) {
        if (FindElement(item.guid) == nullptr)
            continue;
        const auto present = std::find(selection.begin(), selection.end(), item.guid);
        if (add && present == selection.end())
            selection.push_back(item.guid);
        else if (!add && present != selection.end())
            selection.erase(present);
    }
    return NoError;
}

GSErrCode ACAPI_Element_DeselectAll()
{
    const GSErrCode failure = Record("ACAPI_Element_DeselectAll", "");
    // The selection is cleared only when recording succeeds, and the recorded result is returned
    // either way.
    if (failure == NoError)
        Get().selection.clear();
    return failure;
}

GSErrCode ACAPI_Selection_Get(API_SelectionInfo* info, GS::Array<API_Neig>* items, bool, bool)
{
    const GSErrCode failure = Record("ACAPI_Selection_Get", "");
    if (failure != NoError)
        return failure;
    if (info == nullptr)
        return APIERR_BADPARS;
    info->sel_nElem = static_cast<std::int32_t>(Get().selection.size());
    // A selection type set with the marquee wins; otherwise 0 for an empty selection and 1 for any
    // selected elements. The marquee is copied in every case.
    info->typeID = Get().selectionType != 0 ? Get().selectionType : (Get().selection.empty() ? 0 : 1);
    info->marquee = Get().marquee;
    if (items != nullptr)
        for (const GS::Guid& guid : Get().selection) {
            // Selected guids with no element are skipped, so items can hold fewer entries than
            // sel_nElem counts.
            if (const ModelElement* element = FindElement(guid))
                items->Push(API_Neig{ElemID_To_NeigID(static_cast<API_ElemTypeID>(element->type)), guid});
        }
    return NoError;
}

GSErrCode ACAPI_RegisterModelessWindow(std::int32_t referenceID, APIPaletteControlCallBackProc* callback,
                                       std::int32_t, const API_Guid&)
{
    const GSErrCode failure = Record("ACAPI_RegisterModelessWindow", std::to_string(referenceID));
    if (failure != NoError)
        return failure;
    // The id is kept as a short, and registering the same id twice lists it twice; a later
    // callback replaces an earlier one under the same id, while a null callback leaves an earlier
    // one in place.
    Get().modelessWindows.push_back(static_cast<short>(referenceID));
    if (callback != nullptr)
        Get().paletteCallbacks[referenceID] = callback;
    return NoError;
}

namespace Host {

bool GrabScreen(const std::string& pngPath)
{
    State& state = Get();
    bool taken = true;
    // Queued answers are used oldest first; with none queued the grab is taken.
    if (!state.screenGrabAnswers.empty()) {
        taken = state.screenGrabAnswers.front();
        state.screenGrabAnswers.pop_front();
    }
    Log(std::string("screen grab -> ") + (taken ? pngPath : "cancel"));
    if (!taken)
        return false;
    std::vector<unsigned char> bytes;
    // The same choice as in Save: the window's picture converted to PNG, or one drawn from the
    // front window's type.
    if (state.windowPicture.empty() || !ConvertPicture(state.windowPicture, "image/png", bytes))
        bytes = DrawPicture(windowWidth, windowHeight, static_cast<std::uint32_t>(state.frontWindow.typeID), "image/png");
    std::ofstream out(pngPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // False when the grab was cancelled or the file could not be written.
    return static_cast<bool>(out);
}

} // namespace Host
