/*
 * Builds the BCF API JSON body that publishes this viewpoint, reading only its getters. Lines and
 * clipping planes arrays are always added, and a camera object is added only for the orthogonal or
 * perspective projection. The snapshot goes in as base64 when one has an image, and a components
 * object only when at least one component exists. Extended data, the issue location, annotations,
 * dimensions and the 2D camera are added only when withExtensions is true. Every key and value
 * comes from the document's own allocator, so the returned document owns all of its content.
 */
#include "KV_ViewPoint.h"

#include <vector>

#include "Conversions.h"
#include "JsonHelper.h"
#include "KV_Annotation.h"
#include "KV_ClippingPlane.h"
#include "KV_Component.h"
#include "KV_Dimension.h"
#include "KV_Line.h"
#include "KV_RestKeys.h"
#include "KV_SnapShot.h"

namespace Korvalith_internal {

namespace {
// Projection 3 gets no standard camera, and its 2D camera is written only with extensions.
const unsigned PUBLISHED_ORTHOGONAL = 1;
const unsigned PUBLISHED_PERSPECTIVE = 2;
const unsigned PROJECTION_DRAWING = 3;

rapidjson::Value Key(const std::string& name, JsonAllocator& allocator)
{
    // rapidjson copies the name into the allocator here, so the key stays valid after the
    // std::string it came from is gone.
    return rapidjson::Value(name.c_str(), static_cast<rapidjson::SizeType>(name.size()), allocator);
}

void AddMember(rapidjson::Value& object, const std::string& name, rapidjson::Value value, JsonAllocator& allocator)
{
    // rapidjson moves value into the object; the by-value parameter is left null afterwards.
    object.AddMember(Key(name, allocator), value, allocator);
}

rapidjson::Value ComponentReference(const KV_ComponentRecord& record, JsonAllocator& allocator)
{
    // A reference carries only the IFC GUID, which is converted to std::string before it becomes a
    // JSON string.
    rapidjson::Value entry(rapidjson::kObjectType);
    AddMember(entry, N_BCFAPI_COMPONENT_IFC_GUID, JsonHelper::GetAsJsonString(std::string(record.ifcGuid), allocator),
              allocator);
    return entry;
}

rapidjson::Value Camera(const KV_3DPoint& viewPoint, const KV_3DPoint& direction, const KV_3DPoint& upVector,
                        const std::string& lastName, double last, JsonAllocator& allocator)
{
    rapidjson::Value camera(rapidjson::kObjectType);
    AddMember(camera, N_BCFAPI_VIEWPOINT_CAMERA_VIEW_POINT, viewPoint.GetAsJsonObject(allocator), allocator);
    AddMember(camera, N_BCFAPI_VIEWPOINT_CAMERA_DIRECTION, direction.GetAsJsonObject(allocator), allocator);
    AddMember(camera, N_BCFAPI_VIEWPOINT_CAMERA_UP_VECTOR, upVector.GetAsJsonObject(allocator), allocator);
    AddMember(camera, lastName, rapidjson::Value(last), allocator);
    return camera;
}
} // namespace

void KV_ViewPoint::SetPublished(bool published) { m_published = published; }

rapidjson::Document KV_ViewPoint::GetBcfApiJsonDocumentToPublish(bool withExtensions)
{
    rapidjson::Document document(rapidjson::kObjectType);
    JsonAllocator& allocator = document.GetAllocator();

    // Any projection other than 1 or 2 adds no camera at this point.
    const unsigned projection = GetProjectionType();
    if (projection == PUBLISHED_ORTHOGONAL)
        AddMember(document, N_BCFAPI_VIEWPOINT_ORTHOGONAL_CAMERA,
                  Camera(GetOrthogonalCameraViewPoint(), GetOrthogonalCameraDirection(), GetOrthogonalCameraUpVector(),
                         N_BCFAPI_VIEWPOINT_CAMERA_VIEW_TO_WORLD_SCALE, GetOrthogonalCameraViewToWorldScale(),
                         allocator),
                  allocator);
    else if (projection == PUBLISHED_PERSPECTIVE)
        AddMember(document, N_BCFAPI_VIEWPOINT_PERSPECTIVE_CAMERA,
                  Camera(GetPerspectiveCameraViewPoint(), GetPerspectiveCameraDirection(),
                         GetPerspectiveCameraUpVector(), N_BCFAPI_VIEWPOINT_CAMERA_FIELD_OF_VIEW,
                         GetPerspectiveCameraFieldOfView(), allocator),
                  allocator);

    rapidjson::Value lines(rapidjson::kArrayType);
    // Only start and end points are published for each line; the lines array is written even when
    // empty, and so is the planes array below.
    for (unsigned i = 0; i < GetNumberOfLines(); ++i)
    {
        const KV_Line line = GetLineByIndex(i);
        rapidjson::Value entry(rapidjson::kObjectType);
        AddMember(entry, N_BCFAPI_VIEWPOINT_LINE_START_POINT, line.GetStartPoint().GetAsJsonObject(allocator), allocator);
        AddMember(entry, N_BCFAPI_VIEWPOINT_LINE_END_POINT, line.GetEndPoint().GetAsJsonObject(allocator), allocator);
        lines.PushBack(entry, allocator);
    }
    AddMember(document, N_BCFAPI_VIEWPOINT_LINES, std::move(lines), allocator);

    rapidjson::Value planes(rapidjson::kArrayType);
    for (unsigned i = 0; i < GetNumberOfClippingPlanes(); ++i)
    {
        const KV_ClippingPlane* plane = GetClippingPlaneByIndex(i);
        rapidjson::Value entry(rapidjson::kObjectType);
        AddMember(entry, N_BCFAPI_CLIPPING_PLANE_LOCATION, plane->GetLocation().GetAsJsonObject(allocator), allocator);
        AddMember(entry, N_BCFAPI_CLIPPING_PLANE_DIRECTION, plane->GetDirection().GetAsJsonObject(allocator), allocator);
        planes.PushBack(entry, allocator);
    }
    AddMember(document, N_BCFAPI_VIEWPOINT_CLIPPING_PLANES, std::move(planes), allocator);

    // A viewpoint always has its snapshot; reaching it throws when the issue lost it.
    KV_SnapShot* snapshot = GetSnapShot();
    // The image is copied into a buffer of GetImageSize bytes, and its file type is read from
    // those bytes before they are base64-encoded. Without an image the snapshot member is left
    // out.
    if (snapshot->HasImage())
    {
        const unsigned size = snapshot->GetImageSize();
        std::vector<char> bytes(size);
        snapshot->GetImage(bytes.data(), size);
        const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
        rapidjson::Value picture(rapidjson::kObjectType);
        AddMember(picture, N_BCFAPI_VIEWPOINT_SNAPSHOT_TYPE,
                  JsonHelper::GetAsJsonString(KV_SnapShot::GetImageFileType(data, size), allocator), allocator);
        AddMember(picture, N_BCFAPI_VIEWPOINT_SNAPSHOT_DATA,
                  JsonHelper::GetAsJsonString(Conversions::ConvertToBase64(data, size), allocator), allocator);
        AddMember(document, N_BCFAPI_VIEWPOINT_SNAPSHOT, std::move(picture), allocator);
    }

    const unsigned long count = GetNumberOfComponents();
    // With zero components the whole components object, hints included, is left out.
    if (count > 0)
    {
        rapidjson::Value components(rapidjson::kObjectType);
        if (HasColoredComponents())
        {
            // The color sets are built before their count is read. Each set becomes one group
            // holding its colour and the references of its components.
            CreateColorSets();
            rapidjson::Value coloring(rapidjson::kArrayType);
            for (unsigned long set = 0; set < GetNumberOfColorSets(); ++set)
            {
                rapidjson::Value group(rapidjson::kObjectType);
                AddMember(group, N_BCFAPI_COMPONENTS_COLOR,
                          JsonHelper::GetAsJsonString(GetColorByColorSetIndex(set), allocator), allocator);
                rapidjson::Value members(rapidjson::kArrayType);
                for (unsigned long member = 0; member < GetNumberOfComponentsByColorSetIndex(set); ++member)
                {
                    const KV_Component* view = ReferenceComponentByColorSetAndComponentIndex(set, member);
                    members.PushBack(ComponentReference(*view->GetReference(), allocator), allocator);
                }
                AddMember(group, N_BCFAPI_COMPONENTS, std::move(members), allocator);
                coloring.PushBack(group, allocator);
            }
            AddMember(components, N_BCFAPI_COMPONENTS_COLORING, std::move(coloring), allocator);
        }

        // The default follows the plain components first; the exceptions are
        // exactly the components whose visibility differs from it, so that a
        // receiver shows what this viewpoint shows.
        bool defaultVisible = true;
        // Tracing the chain: when HasVisibleComponents is false and HasHiddenComponents true, the
        // default is true and exactly the records with visible false become exceptions. When none
        // of the three checks holds, the default stays true.
        if (HasVisibleComponents())
            defaultVisible = false;
        else if (HasHiddenComponents())
            defaultVisible = true;
        else if (HasVisibleSpecialComponents())
            defaultVisible = false;

        rapidjson::Value selection(rapidjson::kArrayType);
        rapidjson::Value exceptions(rapidjson::kArrayType);
        // One pass over the records fills both arrays, so a component can be both selected and an
        // exception.
        for (unsigned long position = 0; position < count; ++position)
        {
            const KV_ComponentRecord* record = GetInternalComponent(position);
            if (record->selected)
                selection.PushBack(ComponentReference(*record, allocator), allocator);
            if (record->visible != defaultVisible)
                exceptions.PushBack(ComponentReference(*record, allocator), allocator);
        }
        AddMember(components, N_BCFAPI_COMPONENTS_SELECTION, std::move(selection), allocator);

        rapidjson::Value hints(rapidjson::kObjectType);
        // The three view setup hints are always written along with the components, whatever the
        // server kind.
        AddMember(hints, N_BCFAPI_COMPONENTS_VISIBILITY_SPACES_VISIBLE,
                  rapidjson::Value(GetViewSetupHint(KV_ViewSetupHint::SpacesVisible)), allocator);
        AddMember(hints, N_BCFAPI_COMPONENTS_VISIBILITY_SPACE_BOUNDARIES_VISIBLE,
                  rapidjson::Value(GetViewSetupHint(KV_ViewSetupHint::SpaceBoundariesVisible)), allocator);
        AddMember(hints, N_BCFAPI_COMPONENTS_VISIBILITY_OPENINGS_VISIBLE,
                  rapidjson::Value(GetViewSetupHint(KV_ViewSetupHint::OpeningsVisible)), allocator);
        rapidjson::Value visibility(rapidjson::kObjectType);
        // Inside visibility the members are written in this order: the default, then the
        // exceptions, then the hints.
        AddMember(visibility, N_BCFAPI_COMPONENTS_VISIBILITY_DEFAULT, rapidjson::Value(defaultVisible), allocator);
        AddMember(visibility, N_BCFAPI_COMPONENTS_VISIBILITY_EXCEPTIONS, std::move(exceptions), allocator);
        AddMember(visibility, N_BCFAPI_COMPONENTS_VISIBILITY_VIEW_SETUP_HINTS, std::move(hints), allocator);
        AddMember(components, N_BCFAPI_COMPONENTS_VISIBILITY, std::move(visibility), allocator);
        AddMember(document, N_BCFAPI_VIEWPOINT_COMPONENTS, std::move(components), allocator);
    }

    // Without extensions the document stops here, which leaves only BCF API members.
    if (!withExtensions)
        return document;

    // extended_data is always written with extensions, even when empty.
    AddMember(document, N_BCFAPI_VIEWPOINT_EXTENDED_DATA, JsonHelper::GetAsJsonString(GetExtendedData(), allocator),
              allocator);
    if (HasIssueLocation())
        AddMember(document, N_BCFAPI_VIEWPOINT_ISSUE_LOCATION, GetIssueLocation().GetAsJsonObject(allocator),
                  allocator);
    // Annotations and dimensions are added only when present, unlike lines and clipping planes,
    // which are always written.
    if (GetNumberOfAnnotations() > 0)
    {
        rapidjson::Value annotations(rapidjson::kArrayType);
        for (unsigned i = 0; i < GetNumberOfAnnotations(); ++i)
            annotations.PushBack(GetAnnotationByIndex(i)->GetAsJsonObject(allocator), allocator);
        AddMember(document, N_BCFAPI_VIEWPOINT_ANNOTATIONS, std::move(annotations), allocator);
    }
    if (GetNumberOfDimensions() > 0)
    {
        rapidjson::Value dimensions(rapidjson::kArrayType);
        for (unsigned i = 0; i < GetNumberOfDimensions(); ++i)
            dimensions.PushBack(GetDimensionByIndex(i)->GetAsJsonObject(allocator), allocator);
        AddMember(document, N_BCFAPI_VIEWPOINT_DIMENSIONS, std::move(dimensions), allocator);
    }
    if (projection == PROJECTION_DRAWING)
    {
        // The 2D camera uses the drawing viewport getters and is written only for projection 3
        // with extensions.
        rapidjson::Value camera(rapidjson::kObjectType);
        AddMember(camera, N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_CLIENT,
                  JsonHelper::GetAsJsonString(GetDrawingViewportClient(), allocator), allocator);
        AddMember(camera, N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_NAME,
                  JsonHelper::GetAsJsonString(GetDrawingViewportViewName(), allocator), allocator);
        AddMember(camera, N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_TYPE, rapidjson::Value(GetDrawingViewportViewType()),
                  allocator);
        AddMember(camera, N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_STORY,
                  rapidjson::Value(GetDrawingViewportViewStory()), allocator);
        AddMember(camera, N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_ID1, rapidjson::Value(GetDrawingViewportViewID1()),
                  allocator);
        AddMember(camera, N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_ID2, rapidjson::Value(GetDrawingViewportViewID2()),
                  allocator);
        AddMember(camera, N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_LEFT_TOP,
                  GetDrawingViewportViewLeftTop().GetAsJsonObject(allocator), allocator);
        AddMember(camera, N_BCFAPI_VIEWPOINT_DRAWING_VIEWPORT_VIEW_RIGHT_BOTTOM,
                  GetDrawingViewportViewRightBottom().GetAsJsonObject(allocator), allocator);
        AddMember(document, N_BCFAPI_VIEWPOINT_2D_CAMERA, std::move(camera), allocator);
    }
    return document;
}

} // namespace Korvalith_internal
