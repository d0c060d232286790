/*
 * Moves camera, picture and element state between the host's windows and a viewpoint model. It
 * reads the current 3D perspective or 2D zoom, writes a viewpoint back as a perspective, and saves
 * the front window as a picture for a file or a snapshot. It also maps host elements to and from
 * IFC global ids. Camera conversions go through the geo-location from GetGeoLocation: local
 * coordinates are turned by the reference angle and shifted by the offset and height, and writing
 * undoes those steps in reverse order. Element lookups decode a global id into a host GUID and ask
 * the host for elements carrying that IFC identifier. Component walks use the viewpoint's iterator
 * from its first component.
 */
#include "View.h"

#include "DroppedException.h"
#include "Clippingplanes.h"
#include "FileDialog.h"
#include "HostCalls.h"
#include "IFCGuid.h"
#include "KV_Component.h"
#include "KV_File.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "Main.h"
#include "ScreenGrab.h"
#include "TypeConv.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using Korvalith_internal::KV_Component;
using Korvalith_internal::KV_SnapShot;
using Korvalith_internal::KV_ViewPoint;

namespace {

const double halfPi = 1.5707963267948966;
const double pi = 3.141592653589793;
// The written target lies this far along the unit direction, so only its direction matters to the
// host.
const double viewTargetDistance = 25.0;
// A perspective viewpoint's field of view is scaled by 1.3 and capped at 120: 60 becomes 78, and
// 100 gives 130, which is capped to 120.
const double viewConeFactor = 1.3;
const double viewConeLimit = 120.0;
const double orthogonalViewCone = 60.0;
// A direction whose horizontal length is at most this counts as vertical; its up vector then comes
// from the roll angle.
const double verticalLimit = 1e-9;
const double zeroLimit = 1e-12;
// Added on every side of the bounding box before the clipping planes are placed.
const double boxMargin = 0.35;
// GetIfcFromElement compares the encoded external identifier with this; on a match it uses the
// element's own identifier instead.
const char* const noGlobalId = "0000000000000000000000";

// Packs the 16 bytes high byte first: bytes 12 34 56 78 give Data1 0x12345678. Bytes 4-5 become
// Data2, 6-7 become Data3, and 8-15 are copied into Data4.
GuidRecord ToRecord(const API_Guid& guid)
{
    GuidRecord record;
    const auto& b = guid.bytes;
    record.Data1 = (static_cast<std::uint64_t>(b[0]) << 24) | (static_cast<std::uint64_t>(b[1]) << 16)
                   | (static_cast<std::uint64_t>(b[2]) << 8) | b[3];
    record.Data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    record.Data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
    std::copy(b.begin() + 8, b.end(), record.Data4);
    return record;
}

// The inverse of ToRecord; only the low 32 bits of Data1 reach the bytes, which is why
// DecodeForHost rejects larger values.
API_Guid FromRecord(const GuidRecord& record)
{
    API_Guid guid;
    for (int i = 0; i < 4; ++i)
        guid.bytes[i] = static_cast<std::uint8_t>((record.Data1 >> (24 - 8 * i)) & 0xFF);
    guid.bytes[4] = static_cast<std::uint8_t>(record.Data2 >> 8);
    guid.bytes[5] = static_cast<std::uint8_t>(record.Data2 & 0xFF);
    guid.bytes[6] = static_cast<std::uint8_t>(record.Data3 >> 8);
    guid.bytes[7] = static_cast<std::uint8_t>(record.Data3 & 0xFF);
    std::copy(record.Data4, record.Data4 + 8, guid.bytes.begin() + 8);
    return guid;
}

// A first number beyond 32 bits would be cut into another element's GUID: not decodable here.
bool DecodeForHost(const GS::UniString& globalId, API_Guid& guid)
{
    GuidRecord record;
    // A zero result from getGuidFromString64 counts as failure, and guid is then left untouched.
    if (getGuidFromString64(globalId.ToUtf8().c_str(), &record) == 0 || record.Data1 > 0xFFFFFFFFULL)
        return false;
    guid = FromRecord(record);
    return true;
}

// The host's own identifier first, then the external one.
GS::Array<API_Guid> ElementsByIfcIdentifier(const API_Guid& ifcId)
{
    GS::Array<API_Guid> elements;
    // The external identifier is asked for only when the host's own identifier finds nothing.
    ACAPI_Element_GetElemListByIFCIdentifier(ifcId, false, &elements);
    if (elements.IsEmpty())
        ACAPI_Element_GetElemListByIFCIdentifier(ifcId, true, &elements);
    return elements;
}

// The path with its extension replaced by "png", or ".png" appended.
std::string PngPath(const std::string& path)
{
    // Only '/' counts as a folder separator. "/a/b.tif" becomes "/a/b.png"; "/a.b/c" has its dot
    // before the slash and becomes "/a.b/c.png".
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + ".png";
    return path + ".png";
}

// The file's bytes converted to PNG by the host ('CMPI'); false when unreadable, empty or not converted.
bool ConvertFileToPng(const std::string& path, std::vector<unsigned char>& png)
{
    // A picture the user chose: opened without blocking, a regular file only.
    const KV_File::ReadableFile file = KV_File::OpenForReading(AT_FDCWD, path, KV_File::Links::Follow);
    std::string bytes;
    // An empty file counts as a failure, like an unreadable one.
    if (!file || !KV_File::ReadToEnd(file.Descriptor(), bytes) || bytes.empty())
        return false;
    // The bytes go into a host memory handle because the conversion call reads from a handle.
    GSHandle input = BMAllocateHandle(static_cast<GSSize>(bytes.size()), 0, 0);
    if (input == nullptr)
        return false;
    std::copy(bytes.begin(), bytes.end(), *input);
    API_MimePicture picture;
    picture.inputHandle = input;
    // SaveWindowPicture writes the window as a TIFF file under the .png name, so the input bytes
    // are declared as TIFF.
    picture.inputMimeType = "image/tiff";
    picture.outputMimeType = "image/png";
    picture.storePath = false;
    picture.option = -1;
    const bool converted =
        ACAPI_Goodies(APIAny_ConvertMimePictureID, &picture) == NoError && picture.outputHandle != nullptr;
    if (converted)
        png.assign(*picture.outputHandle, *picture.outputHandle + BMGetHandleSize(picture.outputHandle));
    // Both handles are freed whether or not the conversion succeeded.
    BMKillHandle(&input);
    if (picture.outputHandle != nullptr)
        BMKillHandle(&picture.outputHandle);
    // A conversion that yields no bytes also counts as a failure.
    return converted && !png.empty();
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Success is judged by the stream state after the write; trunc drops any longer earlier
    // content.
    return static_cast<bool>(out);
}

// Saves the front window ('SAVE') at the path with ".png" forced, then redraws; false on a failure.
bool SaveWindowPicture(const GS::UniString& path)
{
    Main::CreateUnzipFolder();
    API_WindowInfo window;
    if (ACAPI_Database(APIDb_GetCurrentWindowID, &window) != NoError)
        return false;
    // PngPath forces the .png name whatever extension was given, so later steps find the file
    // under that name.
    IO::Location target(GS::UniString(PngPath(path.ToUtf8())));
    if (!target.IsValid())
        return false;
    API_FileSavePars file{APIFType_TIFFFile, &target};
    API_SavePars_Picture picture;
    picture.colorDepth = 2;
    picture.dithered = true;
    // 2D drawing and cropping are asked for only when the front window is not the 3D model.
    picture.view2D = window.typeID != APIWind_3DModelID;
    picture.crop = window.typeID != APIWind_3DModelID;
    picture.keepSelectionHighlight = true;
    const GSErrCode saved = ACAPI_Automate(APIDo_SaveID, &file, &picture);
    // The window is redrawn even when saving failed; only the save's result is returned.
    ACAPI_Automate(APIDo_RedrawID);
    return saved == NoError;
}

// The geo offset and the current 3D projection, read in this order as the camera operations need them.
struct CameraFrame
{
    CameraFrame()
    {
        View::GetOffset(offset, height, angle);
        ACAPI_Environment(APIEnv_Get3DProjectionSetsID, &projection);
    }
    API_Coord offset;
    double height = 0.0;
    double angle = 0.0;
    API_3DProjectionInfo projection;
};

// Walks the viewpoint's components from the first; the model's exception (code 6) when there is none.
template <typename Visit>
void ForEachComponent(KV_ViewPoint* viewpoint, Visit visit)
{
    // The do-while visits the first component before any test, so callers either check the
    // component count first or catch the model's exception.
    viewpoint->MoveComponentIteratorToFirst();
    do
        visit(*viewpoint->GetComponent());
    while (viewpoint->MoveComponentIteratorToNext());
}

} // namespace

bool View::OkToSetView(GS::UniString& message, bool& is2D, bool fromEditor)
{
    // Outputs are reset first, so a rejected window leaves an empty message only when it is
    // accepted.
    message = GS::UniString();
    is2D = false;
    API_WindowInfo window;
    ACAPI_Database(APIDb_GetCurrentWindowID, &window);
    switch (window.typeID)
    {
    case 1:
    case 2:
    case 3:
    case 10:
    case 11:
    case 12:
    case 14:
        // The listed window types are accepted as 2D views.
        is2D = true;
        return true;
    case APIWind_3DModelID:
    {
        API_3DProjectionInfo projection;
        // A 3D window is accepted only in perspective; a parallel projection or a failed read
        // gives the error text.
        if (ACAPI_Environment(APIEnv_Get3DProjectionSetsID, &projection) == NoError && projection.isPersp)
            return true;
        message = Main::GetText(fromEditor ? "TEXT_NEW_ISSUE_ERROR4" : "TEXT_NEW_ISSUE_ERROR2");
        return false;
    }
    default:
        // fromEditor chooses between the editor's and the palette's wording of the same refusal.
        message = Main::GetText(fromEditor ? "TEXT_NEW_VIEWPOINT_ERROR" : "TEXT_NEW_TOPIC_ERROR1");
        return false;
    }
}

void View::GetProjectionSettingsFromView(Vector& position, Vector& direction, Vector& up, bool& perspective,
                                         double& fieldOfView, double& scale)
{
    const CameraFrame frame;
    const API_3DProjectionInfo& projection = frame.projection;
    const API_Coord& offset = frame.offset;
    const double height = frame.height;
    const double angle = frame.angle;
    perspective = projection.isPersp;
    fieldOfView = 0.0;
    scale = 0.0;
    // A parallel projection is returned straight from the matrix columns, with no geo shift; field
    // of view and scale stay 0.
    if (!perspective)
    {
        const auto& m = projection.tranmat;
        position = Vector(m[0][3], m[1][3], m[2][3]);
        direction = Vector(m[0][2], m[1][2], m[2][2]);
        up = Vector(m[0][1], m[1][1], m[2][1]);
        return;
    }
    const API_PerspPars& p = projection.persp;
    // The direction is taken before the camera position is shifted, because it must not move with
    // the offset.
    Vector d(p.targX - p.camX, p.targY - p.camY, p.targZ - p.camZ);
    position = Vector(p.camX, p.camY, p.camZ);
    RotatePoint(position, angle);
    // Rotation turns only x and y, so z takes the height separately.
    position = Vector(position.x + offset.x, position.y + offset.y, p.camZ + height);
    RotatePoint(d, angle);
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A camera sitting on its target gets the x axis as direction.
    direction = length > zeroLimit ? Vector(d.x / length, d.y / length, d.z / length) : Vector(1, 0, 0);
    const double horizontal = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    if (horizontal > verticalLimit)
    {
        // Up is perpendicular to the direction in its vertical plane. Direction (0.6, 0, 0.8) has
        // horizontal length 0.6 and gives up (-0.8, 0, 0.6), whose dot product with the direction
        // is 0.
        up = Vector(-direction.z * direction.x / horizontal, -direction.z * direction.y / horizontal, horizontal);
    }
    else
    {
        // Inverse of the roll rule in XML2Viewpoint. A roll of -90 gives t = 0 and up (0, 1, 0); a
        // roll of -180 gives t = pi/2 and up (1, 0, 0).
        const double t = (p.rollAngle + 90.0) / -180.0 * pi;
        up = Vector(std::sin(t), std::cos(t), 0);
    }
    fieldOfView = p.viewCone;
}

bool View::GetProjectionSettingsFromView2D(GS::UniString& viewName, int& viewType, int& story, int& firstId,
                                           int& secondId, double& x1, double& y1, double& x2, double& y2)
{
    // The ids are zeroed first because only non-floor-plan databases fill them.
    firstId = 0;
    secondId = 0;
    API_WindowInfo window;
    if (ACAPI_Database(APIDb_GetCurrentWindowID, &window) != NoError || window.typeID == 0
        || window.typeID == APIWind_3DModelID)
        return false;
    API_Box box;
    API_Tranmat tranmat;
    // The zoom box gives the two corners returned in x1, y1, x2 and y2.
    GetZoom(&box, &tranmat);
    x1 = box.xMin;
    y1 = box.yMin;
    x2 = box.xMax;
    y2 = box.yMax;
    API_WindowInfo database = window;
    GetDatabaseInfo(&database, &window.databaseUnId);
    if (database.typeID == APIWind_FloorPlanID)
    {
        API_StoryInfo stories;
        if (ACAPI_Environment(APIEnv_GetStorySettingsID, &stories) == NoError)
        {
            story = stories.actStory;
            // Story 2 named "Level" gives "2. Level". When the story read fails, story and
            // viewName keep what the caller passed.
            viewName = GS::UniString(std::to_string(story) + ". ");
            for (const API_StoryType& record : stories.stories)
                if (record.index == stories.actStory)
                    viewName += record.name;
        }
    }
    else
    {
        viewName = database.name;
        API_DatabaseIds ids;
        if (ACAPI_Database(APIDb_GetOwnerDatabaseIdsID, &window.databaseUnId, &ids) == NoError)
        {
            firstId = ids.first;
            secondId = ids.second;
        }
    }
    // The database's type is reported, not the window's.
    viewType = database.typeID;
    return true;
}

GSErrCode View::XML2Viewpoint(Vector& position, Vector& direction, Vector& up, bool perspective, double& fieldOfView,
                              double)
{
    try
    {
        CameraFrame frame;
        API_3DProjectionInfo& projection = frame.projection;
        const API_Coord& offset = frame.offset;
        const double height = frame.height;
        const double angle = frame.angle;
        // Rotating by -angle undoes the turn applied in GetProjectionSettingsFromView.
        RotatePoint(direction, -angle);
        NormalizeVector(direction.x, direction.y, direction.z);
        API_WindowInfo window;
        if (ACAPI_Database(APIDb_GetCurrentWindowID, &window) == NoError && window.typeID == APIWind_3DModelID)
        {
            bool flag = false;
            // The model is rebuilt only when the 3D window is in front.
            ACAPI_Automate(APIDo_RebuildID, &flag);
        }
        // Every viewpoint is written as a perspective; an orthogonal one gets the fixed 60-degree
        // cone instead of its own.
        projection.isPersp = true;
        // Reading rotated first and then added the offset; writing subtracts the offset first and
        // then rotates back.
        Vector camera(position.x - offset.x, position.y - offset.y, 0);
        RotatePoint(camera, -angle);
        API_PerspPars& p = projection.persp;
        p.camX = camera.x;
        p.camY = camera.y;
        p.camZ = position.z - height;
        p.targX = p.camX + viewTargetDistance * direction.x;
        p.targY = p.camY + viewTargetDistance * direction.y;
        p.targZ = p.camZ + viewTargetDistance * direction.z;
        p.viewCone = perspective ? std::min(viewConeFactor * fieldOfView, viewConeLimit) : orthogonalViewCone;
        // A vertical view keeps its up vector in the roll angle; the orthogonal camera takes the same rule.
        p.rollAngle = 0.0;
        if (std::sqrt(direction.x * direction.x + direction.y * direction.y) <= verticalLimit)
        {
            // up.y is clamped to [-1, 1] to stay in acos's domain. Up (0, 1, 0) gives a = 0 and
            // roll -90; up (1, 0, 0) gives a = 90 and roll -180.
            const double a = std::acos(std::max(-1.0, std::min(1.0, up.y))) * 180.0 / pi;
            p.rollAngle = (up.x > 0 ? -a : a) - 90.0;
        }
        return ACAPI_Environment(APIEnv_Change3DProjectionSetsID, &projection);
    }
    catch (...)
    {
        LogDroppedException("View::XML2Viewpoint");
        // Any exception is logged and reported as NoError.
        return NoError;
    }
}

bool View::GetOffset(API_Coord& offset, double& height, double& angle)
{
    API_Coord point;
    GetGeoLocation(point, height, angle);
    // The geo point is turned by the reference angle so it adds directly to already turned
    // coordinates.
    RotatePoint(point, angle);
    offset = point;
    return true;
}

void View::GetGeoLocation(API_Coord& point, double& height, double& angle)
{
    // Without geo-location data, the location origin is used with height and angle 0.
    point = API_Coord();
    height = 0.0;
    angle = 0.0;
    API_GeoReferenceData geo;
    if (ACAPI_Environment(APIEnv_GetGeoLocationID, &geo) == NoError)
    {
        point.x = -geo.eastings;
        point.y = -geo.northings;
        height = -geo.orthogonalHeight;
        // The reference angle is measured from north, so the unturned x axis gives no rotation.
        angle = halfPi - std::atan2(geo.xAxisAbscissa, geo.xAxisOrdinate);
        return;
    }
    ACAPI_Database(APIDb_GetLocOrigoID, &point);
}

void View::RotatePoint(Vector& point, double angle)
{
    // Counterclockwise by angle radians; z is left as it is. (1, 0) by pi/2 becomes (0, 1).
    const double x = point.x * std::cos(angle) - point.y * std::sin(angle);
    const double y = point.x * std::sin(angle) + point.y * std::cos(angle);
    point.x = x;
    point.y = y;
}

void View::RotatePoint(API_Coord& point, double angle)
{
    Vector turned(point.x, point.y, 0);
    RotatePoint(turned, angle);
    point.x = turned.x;
    point.y = turned.y;
}

bool View::NormalizeVector(double& x, double& y, double& z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    // A zero vector is left as it is.
    if (length == 0.0)
        return false;
    x /= length;
    y /= length;
    z /= length;
    return true;
}

bool View::SaveViewAsPNG(const GS::UniString& path)
{
    // The window is saved first; the saved TIFF is then converted and overwritten with PNG bytes
    // under the same name.
    if (!SaveWindowPicture(path))
        return false;
    const std::string target = PngPath(path.ToUtf8());
    std::vector<unsigned char> png;
    return ConvertFileToPng(target, png) && WriteFile(target, png);
}

bool View::SaveViewAsPNGAndSnapshot(const GS::UniString& path, KV_SnapShot* snapshot)
{
    // Saves the window, then converts that file for the snapshot.
    return SaveWindowPicture(path) && SaveSnapshot(path, snapshot);
}

bool View::SaveSnapshot(const GS::UniString& path, KV_SnapShot* snapshot)
{
    // Checked before any file work, so a null snapshot never touches the disk.
    if (snapshot == nullptr || path.IsEmpty())
        return false;
    const std::string target = PngPath(path.ToUtf8());
    std::vector<unsigned char> png;
    if (!ConvertFileToPng(target, png))
        return false;
    try
    {
        // The snapshot gets the image before the file is rewritten; if it throws, the file keeps
        // its unconverted bytes.
        snapshot->SetImage(png.data(), static_cast<unsigned>(png.size()));
    }
    catch (...)
    {
        LogDroppedException("View::SaveSnapshot");
        return false;
    }
    return WriteFile(target, png);
}

bool View::GrabPasteToSnapshot(const GS::UniString& path) { return Host::GrabScreen(path.ToUtf8()); }

bool View::GetPngFilename(IO::Location& location)
{
    FTM::FileTypeManager manager("MyManager");
    const FTM::FileType imageType("Image", "png;jpg;jpeg;gif;bmp;tif;tiff");
    FTM::TypeID type = manager.SearchForType(imageType);
    // The type is added only when the manager does not already know it.
    if (type == FTM::UnknownType)
        type = manager.AddType(imageType, FTM::RootGroup);
    DG::FileDialog dialog(DG::FileDialog::OpenFile);
    dialog.AddFilter(type, "Image | *.png;*.jpg;*.jpeg;*.gif;*.bmp;*.tif;*.tiff");
    if (!dialog.Invoke())
        return false;
    location = dialog.GetSelectedFile();
    std::string path = location.ToUtf8Path();
    // Only the local copy is lowercased, so "PHOTO.JPG" is accepted while location keeps its own
    // case.
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t dot = path.rfind('.');
    // Paths under 6 characters or without a dot are rejected.
    if (path.size() < 6 || dot == std::string::npos)
        return false;
    const std::string extension = path.substr(dot + 1);
    for (const char* accepted : {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff"})
        if (extension == accepted)
            return true;
    return false;
}

void View::SwitchTo3dDatabase()
{
    API_WindowInfo database;
    ACAPI_Database(APIDb_GetCurrentDatabaseID, &database);
    // The database is switched only when the 3D model is not already current.
    if (database.typeID != APIWind_3DModelID)
    {
        API_WindowInfo model;
        model.typeID = APIWind_3DModelID;
        ACAPI_Database(APIDb_ChangeCurrentDatabaseID, &model);
    }
}

int View::GetComponentsFromDataModel(KV_ViewPoint* viewpoint, GS::Array<API_Guid>& selected,
                                     GS::Array<API_Guid>& visible, GS::Array<API_Guid>& hidden,
                                     GS::Array<API_Guid>& coloured, GS::Array<GS::UniString>& globalIds,
                                     GS::Array<API_Guid>& allElements)
{
    // Only globalIds and allElements are cleared; the four classification lists are appended to,
    // so callers clear them themselves.
    globalIds.Clear();
    allElements.Clear();
    SwitchTo3dDatabase();
    const unsigned long total = viewpoint->GetNumberOfComponentsInSource();
    // With no components, the function returns before deselecting, so the selection stays as it
    // was.
    if (total == 0)
        return 0;
    // One progress phase with one step per component in the source.
    ACAPI_Element_DeselectAll();
    GS::UniString title = Main::GetText("TEXT_ZOOM_TO_ISSUE");
    short phases = 1;
    ACAPI_Interface(APIIo_InitProcessWindowID, &title, &phases);
    GS::UniString phase = Main::GetText("TEXT_SORTING_ELEMENTS");
    std::int32_t maximum = static_cast<std::int32_t>(total);
    ACAPI_Interface(APIIo_SetProcessValueID, &phase, &maximum);
    int found = 0;
    try
    {
        // A component visible, coloured and not selected goes to visible and coloured. A hidden,
        // unselected, uncoloured one goes to hidden only. allElements and globalIds grow in step,
        // so the same index pairs an element with its id.
        ForEachComponent(viewpoint, [&](const KV_Component& component) {
            const GS::UniString globalId = TypeConv::Wstring2UniString(component.GetIfcGlobalId());
            API_Guid ifcId;
            if (globalId.IsEmpty() || !DecodeForHost(globalId, ifcId))
                return;
            const GS::Array<API_Guid> elements = ElementsByIfcIdentifier(ifcId);
            const bool isColoured = !component.GetColor().empty();
            for (const API_Guid& element : elements)
            {
                allElements.Push(element);
                globalIds.Push(globalId);
                if (component.IsVisible())
                    visible.Push(element);
                else if (!component.IsSelected() && !isColoured)
                    hidden.Push(element);
                if (component.IsSelected())
                    selected.Push(element);
                else if (isColoured)
                    coloured.Push(element);
            }
            if (!elements.IsEmpty())
                ++found;
        });
    }
    catch (const std::exception&)
    {
        // The walk ends where the model stopped; the lists keep what they hold.
    }
    // Reached after a normal end or a caught std::exception, so the progress window is closed
    // either way.
    CloseProcessWindow();
    return found;
}

bool View::DeselectAll() { return ACAPI_Element_DeselectAll() == NoError; }

bool View::GetSelectedElements(GS::Array<API_Guid>& elements)
{
    elements.Clear();
    API_SelectionInfo info;
    GS::Array<API_Neig> items;
    // A failed read or a zero selection type gives false with an empty list.
    if (ACAPI_Selection_Get(&info, &items, false, true) != NoError || info.typeID == 0)
        return false;
    for (const API_Neig& item : items)
    {
        API_Elem_Head header;
        header.typeID = Neig_To_ElemID(item.neigID);
        header.guid = item.guid;
        // Only items whose header reads back are kept.
        if (ACAPI_Element_GetHeader(&header) == NoError)
            elements.Push(header.guid);
    }
    return !elements.IsEmpty();
}

bool View::GetSelectedElements(GS::Array<API_Element>& elements)
{
    elements.Clear();
    GS::Array<API_Guid> guids;
    // Its result is not needed; the loop below runs on whatever list it left.
    GetSelectedElements(guids);
    for (const API_Guid& guid : guids)
    {
        API_Element element;
        element.header.guid = guid;
        if (ACAPI_Element_Get(&element) == NoError)
            elements.Push(element);
    }
    return !elements.IsEmpty();
}

bool View::GetSelectedIfcElements(GS::Array<GS::UniString>& globalIds)
{
    globalIds.Clear();
    GS::Array<API_Element> elements;
    GetSelectedElements(elements);
    for (const API_Element& element : elements)
    {
        GS::UniString globalId;
        // One id per element is pushed, even when the encoding gave empty text.
        GetIfcFromElement(element.header.guid, globalId);
        globalIds.Push(globalId);
    }
    return !globalIds.IsEmpty();
}

bool View::GetIfcFromElement(API_Guid element, GS::UniString& globalId)
{
    API_Guid ifcId;
    API_Guid externalIfcId;
    if (ACAPI_Element_GetIFCIdentifier(element, ifcId, externalIfcId) != NoError)
    {
        // When the identifiers cannot be read, the element's own GUID is encoded instead.
        globalId = GetIFCguid(element);
        return true;
    }
    globalId = GetIFCguid(externalIfcId);
    // The external identifier wins unless it encodes to noGlobalId.
    if (globalId == GS::UniString(noGlobalId))
        globalId = GetIFCguid(ifcId);
    return true;
}

GS::UniString View::GetIFCguid(const API_Guid& guid)
{
    const GuidRecord record = ToRecord(guid);
    char buffer[50];
    // A null result from the encoder gives empty text.
    return getString64FromGuid(&record, buffer, sizeof buffer) != nullptr ? GS::UniString(buffer) : GS::UniString();
}

void View::GetAll3DElements(GS::Array<API_Guid>& elements)
{
    elements.Clear();
    // Only these element types make up the set treated as all 3D elements.
    for (const API_ElemTypeID type :
         {API_WallID, API_ColumnID, API_BeamID, API_WindowID, API_DoorID, API_SkylightID, API_ObjectID, API_LampID,
          API_SlabID, API_RoofID, API_MeshID, API_ShellID, API_CurtainWallID, API_MorphID})
        ACAPI_Element_GetElemList(type, &elements);
}

bool View::GetVisibleIfcElements(GS::Array<GS::UniString>& globalIds, const GS::Array<GS::UniString>& leaveOut)
{
    GS::Array<API_Guid> shown;
    // Only elements shown in 3D are returned.
    ACAPI_Element_GetElemList(API_ZombieElemID, &shown, APIFilt_In3D);
    return GetIfcGuidsFromElements(shown, globalIds, leaveOut);
}

bool View::GetInvisibleIfcElements(GS::Array<GS::UniString>& globalIds, const GS::Array<GS::UniString>& leaveOut)
{
    GS::Array<API_Guid> all;
    GetAll3DElements(all);
    GS::Array<API_Guid> shown;
    ACAPI_Element_GetElemList(API_ZombieElemID, &shown, APIFilt_In3D);
    // Each match removes one entry from both lists, so duplicates cancel one for one. all [A, B,
    // C] with shown [B] leaves [A, C].
    std::size_t i = 0;
    while (i < all.GetSize())
    {
        const auto match = std::find(shown.begin(), shown.end(), all[i]);
        if (match == shown.end())
        {
            ++i;
            continue;
        }
        shown.Delete(static_cast<std::size_t>(match - shown.begin()));
        all.Delete(i);
    }
    return GetIfcGuidsFromElements(all, globalIds, leaveOut);
}

bool View::GetIfcGuidsFromElements(GS::Array<API_Guid> elements, GS::Array<GS::UniString>& globalIds,
                                   const GS::Array<GS::UniString>& leaveOut)
{
    globalIds.Clear();
    for (const API_Guid& element : elements)
    {
        GS::UniString globalId;
        GetIfcFromElement(element, globalId);
        // Ids are checked one by one against leaveOut; duplicates not left out are kept.
        if (!leaveOut.Contains(globalId))
            globalIds.Push(globalId);
    }
    return !globalIds.IsEmpty();
}

bool View::SelectElements(GS::Array<API_Guid>& elements)
{
    GS::Array<API_Neig> items;
    for (const API_Guid& element : elements)
    {
        API_Neig item;
        item.guid = element;
        items.Push(item);
    }
    return ACAPI_Element_Select(items, true) == NoError;
}

API_NeigID View::Elem_To_NeigID(API_ElemTypeID typeID)
{
    static const API_NeigID kinds[46] = {0,  1,  5,  6,  9,  11, 13, 14, 15, 17, 21, 25,  28,  29, 30, 32,
                                         33, 34, 38, 40, 42, 44, 46, 48, 50, 51, 53, 54,  0,   55, 0,  57,
                                         58, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  114, 116, 122};
    // Types 1 to 45 index the table; all others give 0, and entry 0 is never read.
    return typeID >= 1 && typeID <= 45 ? kinds[typeID] : 0;
}

bool View::GetApiGuidByIFCGuid(const GS::UniString& globalId, API_Guid& guid) { return DecodeForHost(globalId, guid); }

bool View::GetElementByIFCGuid(const GS::UniString& globalId, API_Element& element)
{
    // The 3D database is made current before the element is read.
    SwitchTo3dDatabase();
    API_Guid decoded;
    if (!DecodeForHost(globalId, decoded))
        return false;
    const GS::Array<API_Guid> elements = ElementsByIfcIdentifier(decoded);
    element = API_Element();
    // With no IFC match, the decoded GUID itself is tried as the element's GUID.
    element.header.guid = elements.IsEmpty() ? decoded : elements[0];
    return ACAPI_Element_Get(&element) == NoError;
}

bool View::GetElementByGSGuid(const GS::UniString& guidText, API_Element& element)
{
    element = API_Element();
    element.header.guid = GS::Guid(guidText);
    return ACAPI_Element_Get(&element) == NoError;
}

GS::UniString View::GetGSguid(const API_Guid& guid) { return guid.ToUniString(); }

bool View::GetViewpointNumbers(KV_ViewPoint* viewpoint, int& visible, int& hidden, int& selected)
{
    visible = hidden = selected = 0;
    // Colour plays no part here, unlike in GetComponentsFromDataModel. A component both selected
    // and visible counts in both totals.
    ForEachComponent(viewpoint, [&](const KV_Component& component) {
        if (component.IsSelected())
            ++selected;
        if (component.IsVisible())
            ++visible;
        if (!component.IsSelected() && !component.IsVisible())
            ++hidden;
    });
    return true;
}

int View::ReadViewSettings(Vector& camera, Vector& target, double& viewCone, double& azimuth, double& distance,
                           double& rollAngle)
{
    // Raw host values with no geo shift; the read's result is not checked, and 0 is always
    // returned.
    API_3DProjectionInfo projection;
    ACAPI_Environment(APIEnv_Get3DProjectionSetsID, &projection);
    const API_PerspPars& p = projection.persp;
    camera = Vector(p.camX, p.camY, p.camZ);
    target = Vector(p.targX, p.targY, p.targZ);
    viewCone = p.viewCone;
    azimuth = p.azimuth;
    distance = p.distance;
    rollAngle = p.rollAngle;
    return 0;
}

bool View::CreateBoundingBox()
{
    GS::Array<API_Guid> elements;
    // Without a selection, the elements shown in 3D are boxed.
    if (!GetSelectedElements(elements))
        ACAPI_Element_GetElemList(API_ZombieElemID, &elements, APIFilt_In3D);
    if (elements.IsEmpty())
        return false;
    // Any real element box replaces these starting bounds on the first merge.
    Vector low(100000, 100000, 100000);
    Vector high(-100000, -100000, -100000);
    for (const API_Guid& guid : elements)
    {
        API_Element element;
        if (!GetElementByGSGuid(GetGSguid(guid), element) || ACAPI_Element_GetHeader(&element.header) != NoError)
            continue;
        API_Box3D box;
        if (ACAPI_Database(APIDb_CalcBoundsID, &element.header, &box) != NoError)
            continue;
        low = Vector(std::min(low.x, box.xMin), std::min(low.y, box.yMin), std::min(low.z, box.zMin));
        high = Vector(std::max(high.x, box.xMax), std::max(high.y, box.yMax), std::max(high.z, box.zMax));
    }
    // No readable box, or an extent that is flat on any axis, gives false with no planes added.
    if (!(high.x > low.x && high.y > low.y && high.z > low.z))
        return false;
    low = Vector(low.x - boxMargin, low.y - boxMargin, low.z - boxMargin);
    high = Vector(high.x + boxMargin, high.y + boxMargin, high.z + boxMargin);
    // Three planes pass through the low corner and three through the high corner, one per axis,
    // with the axis sign marking each plane's side.
    const std::vector<ClippingPlane> planes = {{low.x, low.y, low.z, -1, 0, 0},   {low.x, low.y, low.z, 0, -1, 0},
                                               {low.x, low.y, low.z, 0, 0, -1},   {high.x, high.y, high.z, 1, 0, 0},
                                               {high.x, high.y, high.z, 0, 1, 0}, {high.x, high.y, high.z, 0, 0, 1}};
    Clippingplanes::AddClippingplanes(planes);
    ShowAllIn3D();
    return true;
}

// Copies the source up to and including the first '}' and ends it with a zero. "{abc}x" becomes
// "{abc}". destination must hold that length plus one byte; without a '}' it is left untouched and
// false is returned.
bool ExtractMainGuid(char* destination, const char* source)
{
    const char* end = std::strchr(source, '}');
    if (end == nullptr)
        return false;
    const std::size_t length = static_cast<std::size_t>(end - source) + 1;
    std::memcpy(destination, source, length);
    destination[length] = '\0';
    return true;
}
