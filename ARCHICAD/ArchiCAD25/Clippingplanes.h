#pragma once

// The exchange of a viewpoint's clipping planes with the host's 3D cutting
// planes and the floor plan's box marquee.

#include "ACAPI.h"

#include <vector>

namespace Korvalith_internal {
class KV_ViewPoint;
}

// One cutting plane in host model coordinates: location, then direction.
struct ClippingPlane
{
    double locationX = 0.0;
    double locationY = 0.0;
    double locationZ = 0.0;
    double directionX = 0.0;
    double directionY = 0.0;
    double directionZ = 0.0;
};

class Clippingplanes
{
public:
    // Removes all the viewpoint's clipping planes.
    static void ClearClippingplanes(Korvalith_internal::KV_ViewPoint* viewpoint);
    // Adds the host's cutting planes (at most 10 in the viewpoint); true when they were read.
    static bool GetClippingplanesFromAC(Korvalith_internal::KV_ViewPoint* viewpoint);
    // Adds one plane given in host coordinates, transformed to the viewpoint's.
    static void AddClippingplaneFromAC(Korvalith_internal::KV_ViewPoint* viewpoint, double dirX, double dirY,
                                       double dirZ, double locX, double locY, double locZ);
    // Adds the planes of the floor plan's box marquee; true when there is one.
    static bool GetClippingplanesFromACMarquee(Korvalith_internal::KV_ViewPoint* viewpoint);
    // Writes the viewpoint's planes as the host's cutting planes; true when taken and the 3D window is in front.
    static bool SetClippingplanesToAC(Korvalith_internal::KV_ViewPoint* viewpoint);
    // Sets the planes as the host's cutting planes; true when taken and the 3D window is in front.
    static bool AddClippingplanes(const std::vector<ClippingPlane>& planes);
    // Makes the floor plan the current database, remembering the one before; always true.
    static bool SwitchToFloorPlan();
    // Makes the remembered database current again; always true.
    static bool SwitchToPrevious();
    // True when the floor plan's selection is a polygon marquee.
    static bool PolygonMarqueeExists();
    // Scales the vector to length 1; false when its length is 0.
    static bool NormalizeVector(double& x, double& y, double& z);

    static API_WindowInfo m_databasePrevious;
};
