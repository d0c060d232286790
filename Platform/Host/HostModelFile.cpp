// The building model file of the host program and tests, and the model's dump.

#include "HostDriver.h"
#include "HostState.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace Host {

namespace {

// A reader of one model file: each Read* keeps the first reason it fails for.
class ModelReader
{
public:
    // Keeps only the earliest reason and always returns false, so callers can write return
    // Fail(...).
    bool Fail(const std::string& why)
    {
        if (reason.empty())
            reason = why;
        return false;
    }

    // Accepts only an array of exactly count numbers; a box of five numbers fails with "needs 6
    // numbers". out may already be partly filled when a later entry fails.
    bool Numbers(const rapidjson::Value& value, std::size_t count, double* out, const std::string& what)
    {
        if (!value.IsArray() || value.Size() != count)
            return Fail(what + " needs " + std::to_string(count) + " numbers");
        for (rapidjson::SizeType i = 0; i < count; ++i)
        {
            if (!value[i].IsNumber())
                return Fail(what + " needs " + std::to_string(count) + " numbers");
            out[i] = value[i].GetDouble();
        }
        return true;
    }

    // A missing member succeeds and leaves out untouched; callers that require the member check
    // HasMember themselves.
    bool Guid(const rapidjson::Value& object, const char* member, GS::Guid& out, const std::string& what)
    {
        if (!object.HasMember(member))
            return true;
        const rapidjson::Value& value = object[member];
        if (!value.IsString())
            return Fail(what + ": " + member + " is not a GUID");
        out = GS::Guid(GS::UniString(value.GetString()));
        // A string that yields the null GUID is rejected like a non-string.
        return !out.IsNull() || Fail(what + ": " + member + " is not a GUID");
    }

    // Replaces the stories wholesale. firstStory and lastStory become the minimum and maximum
    // index in any order: indexes 2, -1, 0 give -1 and 2. The first entry seeds both, so the
    // defaults never take part.
    bool Stories(const rapidjson::Value& value, API_StoryInfo& stories)
    {
        if (!value.IsArray() || value.Empty())
            return Fail("stories needs a list of stories");
        stories = API_StoryInfo();
        bool first = true;
        for (const auto& story : value.GetArray())
        {
            if (!story.IsObject() || !story.HasMember("index") || !story["index"].IsInt() || !story.HasMember("level")
                || !story["level"].IsNumber() || !story.HasMember("name") || !story["name"].IsString())
                return Fail("a story needs an index, a level and a name");
            API_StoryType entry;
            entry.index = static_cast<short>(story["index"].GetInt());
            entry.level = story["level"].GetDouble();
            entry.name = GS::UniString(story["name"].GetString());
            stories.firstStory = first ? entry.index : std::min(stories.firstStory, entry.index);
            stories.lastStory = first ? entry.index : std::max(stories.lastStory, entry.index);
            first = false;
            stories.stories.Push(entry);
        }
        return true;
    }

    bool Projection(const rapidjson::Value& value, API_3DProjectionInfo& projection)
    {
        if (!value.IsObject() || !value.HasMember("camera") || !value.HasMember("target"))
            return Fail("projection needs a camera and a target");
        projection = API_3DProjectionInfo();
        // Perspective unless "perspective" is present and not the boolean true, so false or a
        // non-boolean such as 1 gives a parallel projection.
        projection.isPersp = !value.HasMember("perspective") || value["perspective"].IsTrue();
        double camera[3] = {0, 0, 0};
        double target[3] = {0, 0, 0};
        if (!Numbers(value["camera"], 3, camera, "camera") || !Numbers(value["target"], 3, target, "target"))
            return false;
        API_PerspPars& p = projection.persp;
        p.camX = camera[0], p.camY = camera[1], p.camZ = camera[2];
        p.targX = target[0], p.targY = target[1], p.targZ = target[2];
        // Absent members keep the values of a fresh API_3DProjectionInfo; a present non-number
        // fails.
        const std::pair<const char*, double*> optional[] = {
            {"viewCone", &p.viewCone}, {"azimuth", &p.azimuth}, {"distance", &p.distance}, {"roll", &p.rollAngle}};
        for (const auto& entry : optional)
        {
            if (!value.HasMember(entry.first))
                continue;
            if (!value[entry.first].IsNumber())
                return Fail(std::string(entry.first) + " is not a number");
            *entry.second = value[entry.first].GetDouble();
        }
        return true;
    }

    bool Element(const rapidjson::Value& value, ModelElement& element)
    {
        if (!value.IsObject() || !value.HasMember("name") || !value["name"].IsString() || !value.HasMember("type")
            || !value["type"].IsString())
            return Fail("an element needs a name and a type");
        // The name is set before the other checks so every later message can name the element.
        element.name = value["name"].GetString();
        const std::string what = "element " + element.name;
        if (!ElementType(value["type"].GetString(), element.type))
            return Fail(what + ": unknown type " + value["type"].GetString());
        // Only "guid" is required. If a Guid call fails, its "is not a GUID" reason is kept and
        // this "needs a guid" is dropped.
        if (!value.HasMember("guid") || !Guid(value, "guid", element.guid, what)
            || !Guid(value, "ifcId", element.ifcId, what) || !Guid(value, "externalIfcId", element.externalIfcId, what))
            return Fail(what + " needs a guid");
        // Six numbers in the field's order: xMin, yMin, zMin, xMax, yMax, zMax.
        if (value.HasMember("box") && !Numbers(value["box"], 6, element.box, what + ": box"))
            return false;
        if (value.HasMember("floor"))
        {
            if (!value["floor"].IsInt())
                return Fail(what + ": floor is not a story number");
            element.floor = static_cast<short>(value["floor"].GetInt());
        }
        if (value.HasMember("shownIn3D"))
            element.shownIn3D = !value["shownIn3D"].IsFalse();
        return true;
    }

    bool Database(const rapidjson::Value& value, ModelDatabase& database)
    {
        // Guid accepts a missing id, so the IsNull test is what rejects an id left null.
        if (!value.IsObject() || !value.HasMember("name") || !value["name"].IsString() || !value.HasMember("type")
            || !value["type"].IsInt() || !Guid(value, "id", database.id, "view") || database.id.IsNull())
            return Fail("a view needs an id, a type and a name");
        database.name = GS::UniString(value["name"].GetString());
        database.type = value["type"].GetInt();
        double ids[2] = {0, 0};
        // ids are optional and stay 0, 0 when absent; the casts truncate toward zero, so 3.9 gives
        // 3.
        if (value.HasMember("ids") && !Numbers(value["ids"], 2, ids, "view ids"))
            return false;
        database.firstId = static_cast<std::int32_t>(ids[0]);
        database.secondId = static_cast<std::int32_t>(ids[1]);
        return true;
    }

    // Reads the document's list of that name (none when it is missing) into the records in order.
    template <typename Record>
    bool List(const rapidjson::Value& document, const char* name, std::vector<Record>& records,
              bool (ModelReader::*read)(const rapidjson::Value&, Record&))
    {
        // Cleared first so a missing list empties the records. On a bad record the method stops,
        // and the earlier records stay.
        records.clear();
        if (!document.HasMember(name))
            return true;
        if (!document[name].IsArray())
            return Fail(std::string(name) + " needs a list");
        for (const auto& value : document[name].GetArray())
        {
            Record record;
            if (!(this->*read)(value, record))
                return false;
            records.push_back(record);
        }
        return true;
    }

    // The element type by the host's name for it.
    static bool ElementType(const std::string& name, std::int32_t& type)
    {
        // Tries each type id from 1 to API_MorphID against the host's name, as exact UTF-8 text;
        // the first match wins.
        for (std::int32_t id = 1; id <= API_MorphID; ++id)
            if (ElemID_To_Name(static_cast<API_ElemTypeID>(id)).ToUtf8() == name)
            {
                type = id;
                return true;
            }
        return false;
    }

    std::string reason;
};

// Three decimals, and no negative zero, so dumps compare as text.
std::string FixedNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    // Example: -0.0004 prints as "-0.000" and is turned into "0.000".
    return text == std::string("-0.000") ? "0.000" : text;
}

std::string Triple(double x, double y, double z)
{
    return "(" + FixedNumber(x) + ", " + FixedNumber(y) + ", " + FixedNumber(z) + ")";
}

std::string ElementText(const GS::Guid& guid)
{
    // An element without a name, or a GUID not in the model, shows as its GUID text. A repeated
    // GUID takes the first named element.
    for (const ModelElement& element : Get().elements)
        if (element.guid == guid && !element.name.empty())
            return element.name;
    return guid.ToUniString().ToUtf8();
}

} // namespace

// Builds the new model in a copy of the state and commits it only if no step recorded a reason, so
// a failing file changes nothing.
bool Driver::LoadModel(const std::string& file, std::string* error)
{
    // The file is read before it is checked; the !in test then tells whether it opened.
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    rapidjson::Document document;
    ModelReader reader;
    // Sections the file leaves out keep their current values in the copy.
    State model = Get();
    if (!in)
        reader.Fail("cannot read " + file);
    else if (document.Parse(content.str().c_str()).HasParseError() || !document.IsObject())
        reader.Fail("not a JSON object: " + file);
    else
    {
        // activeStory is read only when stories are present and valid, and is ignored otherwise.
        // Example: with stories -1 to 2, an activeStory of 3 fails.
        if (document.HasMember("stories") && reader.Stories(document["stories"], model.stories)
            && document.HasMember("activeStory"))
        {
            const rapidjson::Value& active = document["activeStory"];
            if (!active.IsInt() || active.GetInt() < model.stories.firstStory
                || active.GetInt() > model.stories.lastStory)
                reader.Fail("activeStory is not one of the stories");
            else
                model.stories.actStory = static_cast<short>(active.GetInt());
        }
        if (document.HasMember("projection"))
            reader.Projection(document["projection"], model.projection);
        double zoom[4] = {0, 0, 0, 0};
        if (document.HasMember("zoom") && reader.Numbers(document["zoom"], 4, zoom, "zoom"))
            model.zoom = API_Box{zoom[0], zoom[1], zoom[2], zoom[3]};
        reader.List(document, "views", model.databases, &ModelReader::Database);
        reader.List(document, "elements", model.elements, &ModelReader::Element);
        model.selection.clear();
    }
    if (!reader.reason.empty())
    {
        if (error != nullptr)
            *error = reader.reason;
        return false;
    }
    // Only these fields are committed; the front window, cut planes, style and the rest survive a
    // load.
    State& state = Get();
    state.stories = model.stories;
    state.projection = model.projection;
    state.zoom = model.zoom;
    state.databases = model.databases;
    state.elements = model.elements;
    state.elementIndex.clear();
    // emplace keeps the first position of a repeated GUID, so lookups find the earliest such
    // element.
    for (std::size_t at = 0; at < state.elements.size(); ++at)
        state.elementIndex.emplace(state.elements[at].guid, at);
    state.selection.clear();
    return true;
}

bool Driver::FindNamedElement(const std::string& name, GS::Guid& element)
{
    // The first element in file order with that name wins; names are compared exactly.
    for (const ModelElement& candidate : Get().elements)
        if (candidate.name == name)
        {
            element = candidate.guid;
            return true;
        }
    return false;
}

// Stores the GUIDs as given, including duplicates and unknown ones; DumpModel prints unknown ones
// as their GUID text.
void Driver::SetSelection(const std::vector<GS::Guid>& elements) { Get().selection = elements; }

// Accepts "3d", "plan" or the name of a loaded view. An unknown window, or a plan story outside
// the range, returns false with the state unchanged.
bool Driver::BringToFront(const std::string& window, short story)
{
    State& state = Get();
    API_WindowInfo front;
    if (window == "3d")
    {
        front = API_WindowInfo{APIWind_3DModelID, 0, API_DatabaseUnId(), GS::UniString("3D")};
    }
    else if (window == "plan")
    {
        if (story < state.stories.firstStory || story > state.stories.lastStory)
            return false;
        state.stories.actStory = story;
        front = API_WindowInfo{APIWind_FloorPlanID, 0, API_DatabaseUnId(), GS::UniString("Floor plan")};
    }
    else
    {
        // The first view whose name matches exactly as UTF-8 is used.
        const auto found = std::find_if(state.databases.begin(), state.databases.end(),
                                        [&window](const ModelDatabase& d) { return d.name.ToUtf8() == window; });
        if (found == state.databases.end())
            return false;
        front = API_WindowInfo{found->type, 0, API_DatabaseUnId{found->id}, found->name};
    }
    state.frontWindow = front;
    // The database window always follows the front window.
    state.database = front;
    return true;
}

// Writes fixed lines in a fixed order, each ending in a newline. Numbers pass through FixedNumber,
// so two dumps compare as text.
std::string Driver::DumpModel()
{
    const State& state = Get();
    std::ostringstream out;
    out << "front window: " << state.frontWindow.typeID << " \"" << state.frontWindow.name.ToUtf8() << "\"";
    // The story is printed only for the floor plan, because it says nothing about other windows.
    if (state.frontWindow.typeID == APIWind_FloorPlanID)
        out << " story " << state.stories.actStory;
    out << "\n";
    const API_PerspPars& p = state.projection.persp;
    if (state.projection.isPersp)
    {
        out << "camera: perspective " << Triple(p.camX, p.camY, p.camZ) << " to " << Triple(p.targX, p.targY, p.targZ)
            << " cone " << FixedNumber(p.viewCone) << " roll " << FixedNumber(p.rollAngle) << "\n";
    }
    else
    {
        out << "camera: parallel";
        // Each row prints as its first three values as a triple, then its fourth value.
        for (const auto& row : state.projection.tranmat)
            out << " " << Triple(row[0], row[1], row[2]) << " " << FixedNumber(row[3]);
        out << "\n";
    }
    out << "selection:";
    for (const GS::Guid& guid : state.selection)
        out << " " << ElementText(guid);
    out << "\n";
    // Whether the planes are on and whether they are shown are separate flags and print
    // separately.
    out << "cutting planes: " << (state.cutPlanes.isCutPlanes ? "on" : "off")
        << (state.cutPlanesShown ? " shown" : " hidden");
    for (const API_3DCutPlane& plane : state.cutPlanes.planes)
        out << " [" << FixedNumber(plane.pa) << " " << FixedNumber(plane.pb) << " " << FixedNumber(plane.pc) << " "
            << FixedNumber(plane.pd) << "]";
    out << "\n";
    out << "style: " << state.style.mode << "\n";
    out << "zoom: " << FixedNumber(state.zoom.xMin) << " " << FixedNumber(state.zoom.yMin) << " "
        << FixedNumber(state.zoom.xMax) << " " << FixedNumber(state.zoom.yMax) << "\n";
    return out.str();
}

} // namespace Host
