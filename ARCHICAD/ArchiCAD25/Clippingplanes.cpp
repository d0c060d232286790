/*
 * Moves clipping planes between a viewpoint and the host's 3D cutting planes, and builds planes
 * from the floor plan's marquee. Planes read from the host go through AddClippingplaneFromAC,
 * which rotates them by the view angle and adds the view offset. SetClippingplanesToAC does the
 * reverse, subtracting the offset and rotating by the negative angle, before AddClippingplanes
 * writes them. The marquee readers make the floor plan the current database and then call
 * SwitchToPrevious. Both switches share m_databasePrevious, so each switch-back undoes exactly one
 * switch.
 */
#include "Clippingplanes.h"

#include "HostCalls.h"
#include "KV_3DPoint.h"
#include "KV_ClippingPlane.h"
#include "KV_ProjectManager.h"
#include "KV_ViewPoint.h"
#include "Main.h"
#include "View.h"

#include <cmath>

using Korvalith_internal::KV_3DPoint;
using Korvalith_internal::KV_ViewPoint;

// The database that was current before the last switch. SwitchToPrevious swaps it with the current
// one, so each switch-back needs a switch before it.
API_WindowInfo Clippingplanes::m_databasePrevious;

namespace {

// The host's selection as the marquee reading takes it: no element list, editable only.
API_SelectionInfo FloorPlanSelection()
{
    // Callers must follow this with SwitchToPrevious to restore the database this switch replaced.
    Clippingplanes::SwitchToFloorPlan();
    API_SelectionInfo selection;
    // On failure typeID becomes 0, which none of the callers' checks accepts, so a failed read
    // counts as no marquee.
    if (ACAPI_Selection_Get(&selection, nullptr, true, true) != NoError)
        selection.typeID = 0;
    return selection;
}

} // namespace

void Clippingplanes::ClearClippingplanes(KV_ViewPoint* viewpoint)
{
    // Removing index 0 count times empties the list without depending on how later indexes move
    // after each removal.
    const unsigned count = viewpoint->GetNumberOfClippingPlanes();
    for (unsigned i = 0; i < count; ++i)
        viewpoint->RemoveClippingPlaneByIndex(0);
}

bool Clippingplanes::GetClippingplanesFromAC(KV_ViewPoint* viewpoint)
{
    API_3DCutPlanesInfo info;
    // A nonzero result from Get3DCuttingPlane counts as failure. Cutting planes switched off, or
    // an empty list, also give false and leave the viewpoint unchanged.
    if (Get3DCuttingPlane(&info) || !info.isCutPlanes || info.planes.GetSize() < 1)
        return false;
    // Planes beyond the project manager's maximum are skipped, yet the function still returns
    // true.
    const unsigned maximum = Main::GetProjectManager()->GetMaxNumberOfClippingPlanesInViewpoint();
    // plane is taken by value, so normalising it leaves info's list as read.
    for (API_3DCutPlane plane : info.planes)
    {
        // The location handed on is the unit normal scaled by pd, a point on the plane along its
        // normal. For example, normal (0,0,1) with pd 3 gives location (0,0,3).
        View::NormalizeVector(plane.pa, plane.pb, plane.pc);
        // The offset is the distance along the normalised normal: not divided by the old length.
        if (viewpoint->GetNumberOfClippingPlanes() < maximum)
            AddClippingplaneFromAC(viewpoint, plane.pa, plane.pb, plane.pc, plane.pa * plane.pd, plane.pb * plane.pd,
                                   plane.pc * plane.pd);
    }
    return true;
}

void Clippingplanes::AddClippingplaneFromAC(KV_ViewPoint* viewpoint, double dirX, double dirY, double dirZ, double locX,
                                            double locY, double locZ)
{
    // Host coordinates are rotated by the view angle and then shifted by the plan offset and
    // height, the inverse of SetClippingplanesToAC. The direction is only rotated, because a
    // vector does not move with the origin.
    API_Coord offset;
    double height = 0.0;
    double angle = 0.0;
    View::GetOffset(offset, height, angle);
    Geometry::Vector3<double> direction(dirX, dirY, dirZ);
    Geometry::Vector3<double> location(locX, locY, locZ);
    View::RotatePoint(direction, angle);
    View::RotatePoint(location, angle);
    viewpoint->CreateClippingPlane(KV_3DPoint(direction.x, direction.y, direction.z),
                                   KV_3DPoint(location.x + offset.x, location.y + offset.y, location.z + height));
}

bool Clippingplanes::GetClippingplanesFromACMarquee(KV_ViewPoint* viewpoint)
{
    // Only an image set whose source equals 2 is read; anything else returns false before the
    // database is switched.
    API_3DImageInfo image;
    if (ACAPI_Environment(APIEnv_Get3DImageSetsID, &image) != NoError || image.source != 2)
        return false;
    const API_SelectionInfo selection = FloorPlanSelection();
    // Only a typeID of 3 or 4 yields planes. For any other value the database is switched back
    // before returning false.
    if (selection.typeID != 3 && selection.typeID != 4)
    {
        SwitchToPrevious();
        return false;
    }
    const API_Marquee& box = selection.marquee;
    // The four side planes face outward from the rotated box. With angle 0, c is 1 and s is 0, so
    // the planes are normal (0,1,0) through (0,y1,0), (0,-1,0) through (0,y0,0), (1,0,0) through
    // (x1,0,0) and (-1,0,0) through (x0,0,0).
    const double c = std::cos(box.angle);
    const double s = std::sin(box.angle);
    AddClippingplaneFromAC(viewpoint, -s, c, 0, -s * box.y1, c * box.y1, 0);
    AddClippingplaneFromAC(viewpoint, s, -c, 0, -s * box.y0, c * box.y0, 0);
    AddClippingplaneFromAC(viewpoint, c, s, 0, c * box.x1, s * box.x1, 0);
    AddClippingplaneFromAC(viewpoint, -c, -s, 0, c * box.x0, s * box.x0, 0);
    API_StoryInfo stories;
    // Story planes are added only for a single-story marquee. If the story settings cannot be
    // read, only the four side planes remain.
    if (!box.multiStory && ACAPI_Environment(APIEnv_GetStorySettingsID, &stories) == NoError)
    {
        // i is the active story's position in the story list, counted from the first story.
        const std::size_t i = static_cast<std::size_t>(stories.actStory - stories.firstStory);
        // The topmost story has no record above it: its top plane is left out.
        if (i + 1 < stories.stories.GetSize())
            AddClippingplaneFromAC(viewpoint, 0, 0, 1, 0, 0, stories.stories[i + 1].level);
        // The bottom plane faces down at the active story's own level, while the top plane faces
        // up at the next story's level.
        if (i < stories.stories.GetSize())
            AddClippingplaneFromAC(viewpoint, 0, 0, -1, 0, 0, stories.stories[i].level);
    }
    // Restores the database that FloorPlanSelection replaced, on the success path as well.
    SwitchToPrevious();
    return true;
}

bool Clippingplanes::SetClippingplanesToAC(KV_ViewPoint* viewpoint)
{
    // This is the inverse of AddClippingplaneFromAC: offset and height are subtracted first, then
    // both vectors are rotated by -angle. A plane read and then written back therefore lands where
    // it was.
    API_Coord offset;
    double height = 0.0;
    double angle = 0.0;
    View::GetOffset(offset, height, angle);
    std::vector<ClippingPlane> planes;
    const unsigned count = viewpoint->GetNumberOfClippingPlanes();
    for (unsigned i = 0; i < count; ++i)
    {
        const Korvalith_internal::KV_ClippingPlane* plane = viewpoint->GetClippingPlaneByIndex(i);
        Geometry::Vector3<double> direction(plane->GetDirection().GetX(), plane->GetDirection().GetY(),
                                            plane->GetDirection().GetZ());
        Geometry::Vector3<double> location(plane->GetLocation().GetX() - offset.x,
                                           plane->GetLocation().GetY() - offset.y,
                                           plane->GetLocation().GetZ() - height);
        View::RotatePoint(direction, -angle);
        View::RotatePoint(location, -angle);
        planes.push_back({location.x, location.y, location.z, direction.x, direction.y, direction.z});
    }
    return AddClippingplanes(planes);
}

bool Clippingplanes::AddClippingplanes(const std::vector<ClippingPlane>& planes)
{
    API_3DCutPlanesInfo info;
    // Starting from the current settings keeps every field other than the switch and the plane
    // list as the host has it.
    Get3DCuttingPlane(&info);
    info.isCutPlanes = true;
    info.planes.Clear();
    for (const ClippingPlane& plane : planes)
    {
        API_3DCutPlane shape;
        double x = plane.directionX;
        double y = plane.directionY;
        double z = plane.directionZ;
        // When the direction has zero length, shape's plane fields are not set here, but shape is
        // still pushed. The host list therefore keeps one entry per input plane.
        if (NormalizeVector(x, y, z))
        {
            shape.pa = x;
            shape.pb = y;
            shape.pc = z;
            // pd is the plane's distance from the origin along the unit normal. For example,
            // location (0,0,3) with direction (0,0,2) gives normal (0,0,1) and pd 3.
            shape.pd = plane.locationX * x + plane.locationY * y + plane.locationZ * z;
        }
        info.planes.Push(shape);
    }
    bool result = false;
    // Both host calls report success as false. The result is true only when the planes were taken
    // and the 3D window was brought to the front.
    if (!Change3DCuttingPlane(&info))
    {
        API_WindowInfo window;
        window.typeID = APIWind_3DModelID;
        result = !ChangeWindow(&window);
    }
    // Visibility is switched on only when there are planes; an empty list clears them without
    // touching visibility.
    if (!planes.empty())
    {
        bool visible = true;
        SetCuttingPlanesVisibility(&visible);
    }
    return result;
}

bool Clippingplanes::SwitchToFloorPlan()
{
    // Records the current database even when it already is the floor plan, so SwitchToPrevious has
    // a target either way.
    GetCurrentDatabase(&m_databasePrevious);
    if (m_databasePrevious.typeID != APIWind_FloorPlanID)
    {
        API_WindowInfo floorPlan;
        floorPlan.typeID = APIWind_FloorPlanID;
        ChangeCurrentDatabase(&floorPlan);
    }
    return true;
}

bool Clippingplanes::SwitchToPrevious()
{
    API_WindowInfo current;
    GetCurrentDatabase(&current);
    // The window is switched as well, to match the restored database's type.
    ChangeCurrentDatabase(&m_databasePrevious);
    API_WindowInfo window;
    window.typeID = m_databasePrevious.typeID;
    ChangeWindow(&window);
    // Storing the database that was current before the switch-back lets a second call swap back
    // again.
    m_databasePrevious = current;
    return true;
}

bool Clippingplanes::PolygonMarqueeExists()
{
    // The switch-back follows whether or not the selection's typeID is 2.
    const bool polygon = FloorPlanSelection().typeID == 2;
    SwitchToPrevious();
    return polygon;
}

bool Clippingplanes::NormalizeVector(double& x, double& y, double& z) { return View::NormalizeVector(x, y, z); }
