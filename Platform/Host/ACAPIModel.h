#pragma once

// The building model behind the add-on interface: stories, elements,
// selection, windows, the 3D projection, cutting planes, geo offset,
// pictures and the progress window.

#include "Array.h"
#include "BM.h"
#include "Guid.h"
#include "Location.h"
#include "UniString.h"

#include <cstdint>

namespace Geometry {

// A point or vector of three coordinates.
template <typename T>
struct Vector3
{
    Vector3() = default;
    Vector3(T xValue, T yValue, T zValue) : x(xValue), y(yValue), z(zValue) {}
    T x = T();
    T y = T();
    T z = T();
};

} // namespace Geometry

using GSErrCode = int;
using API_Guid = GS::Guid;

enum API_ElemTypeID : std::int32_t
{
    API_ZombieElemID = 0,
    API_WallID = 1,
    API_ColumnID = 2,
    API_BeamID = 3,
    API_WindowID = 4,
    API_DoorID = 5,
    API_ObjectID = 6,
    API_LampID = 7,
    API_SlabID = 8,
    API_RoofID = 9,
    API_MeshID = 10,
    API_CurtainWallID = 37,
    API_ShellID = 43,
    API_SkylightID = 44,
    API_MorphID = 45
};

// Element-list filter: elements shown in the 3D window.
const std::int32_t APIFilt_In3D = 0x00000008;

struct API_Coord
{
    double x = 0.0;
    double y = 0.0;
};

struct API_Box
{
    double xMin = 0.0;
    double yMin = 0.0;
    double xMax = 0.0;
    double yMax = 0.0;
};

// A rectangle of the window in pixels.
struct API_Rect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// The transformation of a 2D view: rows of three rotation columns and the translation.
struct API_Tranmat
{
    double tmx[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

struct API_Box3D
{
    double xMin = 0.0;
    double yMin = 0.0;
    double zMin = 0.0;
    double xMax = 0.0;
    double yMax = 0.0;
    double zMax = 0.0;
};

struct API_Elem_Head
{
    API_ElemTypeID typeID = API_ZombieElemID;
    API_Guid guid;
    short floorInd = 0;
};

struct API_Element
{
    API_Elem_Head header;
};

using API_NeigID = std::int32_t;

// One selected item; an element's selection item is its GUID with the element's kind.
struct API_Neig
{
    API_NeigID neigID = 0;
    API_Guid guid;
};

// The marquee of a selection: a box (selection type 3 or 4) turned by an angle.
struct API_Marquee
{
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    double angle = 0.0;
    bool multiStory = false;
};

struct API_SelectionInfo
{
    std::int32_t typeID = 0;
    std::int32_t sel_nElem = 0;
    API_Marquee marquee;
};

// Window kinds: 1 floor plan, 2 section, 3 detail, 4 3D model, 10 elevation,
// 11 interior elevation, 12 worksheet, 14 document from 3D; 0 none.
const std::int32_t APIWind_FloorPlanID = 1;
const std::int32_t APIWind_3DModelID = 4;

// A view database's id: 16 bytes, so lists of them step by 16 bytes.
struct API_DatabaseUnId
{
    API_Guid elemSetId;
    bool operator==(const API_DatabaseUnId& other) const { return elemSetId == other.elemSetId; }
};

struct API_WindowInfo
{
    std::int32_t typeID = 0;
    std::int32_t index = 0;
    API_DatabaseUnId databaseUnId;
    GS::UniString name;
};

// A drawing viewport names its view database by two numbers ('GODU' gives them, 'GGOD' takes them back).
struct API_DatabaseIds
{
    std::int32_t first = 0;
    std::int32_t second = 0;
};

struct API_3DStyle
{
    // 1 wireframe, 2 hidden line, 3 shaded.
    short mode = 3;
};

struct API_3DWindowInfo
{
    short kind = 0;
    short hSize = 640;
    short vSize = 480;
};

struct API_3DImageInfo
{
    // 2: the 3D image shows the marquee area.
    short source = 0;
};


struct API_PerspPars
{
    double camX = 0.0;
    double camY = 0.0;
    double camZ = 0.0;
    double targX = 0.0;
    double targY = 0.0;
    double targZ = 0.0;
    double viewCone = 60.0;
    double azimuth = 0.0;
    double distance = 0.0;
    double rollAngle = 0.0;
};

struct API_3DProjectionInfo
{
    bool isPersp = true;
    API_PerspPars persp;
    // Parallel projection: rows of three rotation columns and the translation.
    double tranmat[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

// A cutting plane pa*x + pb*y + pc*z = pd.
struct API_3DCutPlane
{
    double pa = 0.0;
    double pb = 0.0;
    double pc = 0.0;
    double pd = 0.0;
};

struct API_3DCutPlanesInfo
{
    bool isCutPlanes = false;
    GS::Array<API_3DCutPlane> planes;
};

struct API_GeoReferenceData
{
    double eastings = 0.0;
    double northings = 0.0;
    double orthogonalHeight = 0.0;
    double xAxisAbscissa = 1.0;
    double xAxisOrdinate = 0.0;
    double scale = 1.0;
};

struct API_StoryType
{
    short index = 0;
    double level = 0.0;
    GS::UniString name;
};

struct API_StoryInfo
{
    short firstStory = 0;
    short lastStory = 0;
    short actStory = 0;
    GS::Array<API_StoryType> stories;
};

// Picture conversion: the input bytes are decoded by content, whatever type is declared.
struct API_MimePicture
{
    GSHandle inputHandle = nullptr;
    GS::UniString inputMimeType;
    GSHandle outputHandle = nullptr;
    GS::UniString outputMimeType;
    bool storePath = false;
    std::int32_t option = -1;
};

const std::int32_t APIFType_TIFFFile = 24;

struct API_FileSavePars
{
    std::int32_t fileTypeID = 0;
    IO::Location* file = nullptr;
};

struct API_SavePars_Picture
{
    short colorDepth = 0;
    bool dithered = false;
    bool view2D = false;
    bool crop = false;
    bool keepSelectionHighlight = false;
};

GSErrCode ACAPI_Element_GetElemList(API_ElemTypeID typeID, GS::Array<API_Guid>* elements, std::int32_t filterBits = 0);
// Elements whose host IFC identifier (external: whose external one) is the GUID.
GSErrCode ACAPI_Element_GetElemListByIFCIdentifier(const API_Guid& ifcId, bool external, GS::Array<API_Guid>* elements);
GSErrCode ACAPI_Element_GetIFCIdentifier(const API_Guid& element, API_Guid& ifcId, API_Guid& externalIfcId);
// Fills the record of the element named by its header's GUID.
GSErrCode ACAPI_Element_Get(API_Element* element);
GSErrCode ACAPI_Element_GetHeader(API_Elem_Head* header);
GSErrCode ACAPI_Element_Select(const GS::Array<API_Neig>& items, bool add);
GSErrCode ACAPI_Element_DeselectAll();
GSErrCode ACAPI_Selection_Get(API_SelectionInfo* info, GS::Array<API_Neig>* items, bool onlyEditable,
                              bool ignorePartialSelection = true);
// The selection-item kind of an element type (the interface kit's helper); 0 for none.
API_NeigID ElemID_To_NeigID(API_ElemTypeID typeID);
API_ElemTypeID Neig_To_ElemID(API_NeigID neigID);
// The host's name of an element type (the interface kit's helper); "Unknown" for a type it has no name for.
GS::UniString ElemID_To_Name(API_ElemTypeID typeID);
const API_Guid APINULLGuid;

// Messages the host sends a registered palette; 1 asks it to close.
using API_PaletteMessageID = std::int32_t;
const API_PaletteMessageID APIPalMsg_ClosePalette = 1;
using APIPaletteControlCallBackProc = GSErrCode(std::int32_t referenceID, API_PaletteMessageID messageID,
                                                std::intptr_t param);

// Registers a modeless dialog with the host (palettes the host shows, hides and closes with its own windows).
GSErrCode ACAPI_RegisterModelessWindow(std::int32_t referenceID, APIPaletteControlCallBackProc* callback,
                                       std::int32_t controlFlags, const API_Guid& guid = APINULLGuid);
