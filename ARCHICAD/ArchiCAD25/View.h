#pragma once

// The add-on's stateless layer over the host model and window: window checks,
// cameras, elements and selection, pictures and the selection's bounding box.

#include "ACAPI.h"
#include "Array.h"
#include "Location.h"
#include "UniString.h"

namespace Korvalith_internal {
class KV_SnapShot;
class KV_ViewPoint;
} // namespace Korvalith_internal

class View
{
public:
    using Vector = Geometry::Vector3<double>;

    View() {}
    ~View() {}

    // True when the active window can give a viewpoint; on false the message holds the text to show.
    static bool OkToSetView(GS::UniString& message, bool& is2D, bool fromEditor);
    // The 3D window's camera in BCF world coordinates.
    static void GetProjectionSettingsFromView(Vector& position, Vector& direction, Vector& up, bool& perspective,
                                              double& fieldOfView, double& scale);
    // The active 2D window's name, kind, story, ids and zoom box; false for no window or the 3D window.
    static bool GetProjectionSettingsFromView2D(GS::UniString& viewName, int& viewType, int& story, int& firstId,
                                                int& secondId, double& x1, double& y1, double& x2, double& y2);
    // Sets the host's 3D camera from a BCF camera (direction turned and normalised in place); the host's result.
    static GSErrCode XML2Viewpoint(Vector& position, Vector& direction, Vector& up, bool perspective,
                                   double& fieldOfView, double unused);
    // The shift and rotation between host and BCF coordinates; always true.
    static bool GetOffset(API_Coord& offset, double& height, double& angle);
    // The host's geo-location reference (negated point and height, angle), else the location offset.
    static void GetGeoLocation(API_Coord& point, double& height, double& angle);
    // Turns x and y by the angle in radians.
    static void RotatePoint(Vector& point, double angle);
    static void RotatePoint(API_Coord& point, double angle);
    // Scales to length 1; false when the length is 0.
    static bool NormalizeVector(double& x, double& y, double& z);

    // Saves the front window as PNG at the path (extension ".png"); true when saved and converted.
    static bool SaveViewAsPNG(const GS::UniString& path);
    // As SaveViewAsPNG, and the PNG becomes the snapshot's image.
    static bool SaveViewAsPNGAndSnapshot(const GS::UniString& path, Korvalith_internal::KV_SnapShot* snapshot);
    // Converts the picture file at the path (".png" forced) to PNG, stores it in the snapshot and rewrites the file.
    static bool SaveSnapshot(const GS::UniString& path, Korvalith_internal::KV_SnapShot* snapshot);
    // The host's screen grab into the path; true when a picture was written.
    static bool GrabPasteToSnapshot(const GS::UniString& path);
    // Lets the user choose an image file; true for an accepted extension.
    static bool GetPngFilename(IO::Location& location);

    // Makes the 3D model database current.
    static void SwitchTo3dDatabase();
    // Sorts the viewpoint's components into host elements; the number of components found.
    static int GetComponentsFromDataModel(Korvalith_internal::KV_ViewPoint* viewpoint, GS::Array<API_Guid>& selected,
                                          GS::Array<API_Guid>& visible, GS::Array<API_Guid>& hidden,
                                          GS::Array<API_Guid>& coloured, GS::Array<GS::UniString>& globalIds,
                                          GS::Array<API_Guid>& allElements);
    // Clears the host selection; true on success.
    static bool DeselectAll();
    // The selected elements; true when at least one.
    static bool GetSelectedElements(GS::Array<API_Guid>& elements);
    static bool GetSelectedElements(GS::Array<API_Element>& elements);
    // The GlobalIds of the selected elements; true when at least one.
    static bool GetSelectedIfcElements(GS::Array<GS::UniString>& globalIds);
    // The element's GlobalId: external identifier, else host identifier, else its own GUID; always true.
    static bool GetIfcFromElement(API_Guid element, GS::UniString& globalId);
    // The GUID's 22-character GlobalId.
    static GS::UniString GetIFCguid(const API_Guid& guid);
    // The model's elements of the fourteen 3D element types.
    static void GetAll3DElements(GS::Array<API_Guid>& elements);
    // GlobalIds of the elements shown in the 3D window, less the left-out ones; true when at least one.
    static bool GetVisibleIfcElements(GS::Array<GS::UniString>& globalIds, const GS::Array<GS::UniString>& leaveOut);
    // GlobalIds of the 3D elements not shown in the 3D window; true when at least one.
    static bool GetInvisibleIfcElements(GS::Array<GS::UniString>& globalIds, const GS::Array<GS::UniString>& leaveOut);
    // The elements' GlobalIds in order, less the left-out ones; true when one was added.
    static bool GetIfcGuidsFromElements(GS::Array<API_Guid> elements, GS::Array<GS::UniString>& globalIds,
                                        const GS::Array<GS::UniString>& leaveOut);
    // Adds the elements to the host selection; true on success.
    static bool SelectElements(GS::Array<API_Guid>& elements);
    // The selection-item kind of an element type; 0 for none.
    static API_NeigID Elem_To_NeigID(API_ElemTypeID typeID);
    // True when the text is a GlobalId the host GUID can hold.
    static bool GetApiGuidByIFCGuid(const GS::UniString& globalId, API_Guid& guid);
    // True when the host gave the record of the element the GlobalId names.
    static bool GetElementByIFCGuid(const GS::UniString& globalId, API_Element& element);
    // True when the host gave the record of the element with that GUID text.
    static bool GetElementByGSGuid(const GS::UniString& guidText, API_Element& element);
    static GS::UniString GetGSguid(const API_Guid& guid);
    // Counts the viewpoint's components; the model's exception (code 6) for an empty viewpoint.
    static bool GetViewpointNumbers(Korvalith_internal::KV_ViewPoint* viewpoint, int& visible, int& hidden,
                                    int& selected);
    // The host's perspective values without geo conversion; 0.
    static int ReadViewSettings(Vector& camera, Vector& target, double& viewCone, double& azimuth, double& distance,
                                double& rollAngle);
    // Six cutting planes round the selection (else the shown elements); true when set.
    static bool CreateBoundingBox();
};

// Copies the source up to and including its first "}"; false (nothing copied) without one.
bool ExtractMainGuid(char* destination, const char* source);
