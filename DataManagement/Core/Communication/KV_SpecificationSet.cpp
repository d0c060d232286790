/*
 * Builds the specification-set records of KV_SpecificationSet.h from parsed JSON and compares them
 * by value. Deserialize walks the root array, and nlohmann finds the from_json overloads here by
 * type. A set reads its specifications. Each specification reads its applicability and requirement
 * lists. Each entry of those reads one facet, where "facetType" picks which facet reader fills
 * "facetParameters". Wide texts come from UTF-8 strings through the adl_serializer specialisations
 * at the top, and enum texts come through the tables after them. A missing required member throws
 * from json.at, while a missing optional one leaves the member's default.
 */
#include "KV_SpecificationSet.h"

#include <nlohmann/json.hpp>

#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "StringConversions.h"

// Texts read from JSON: a string converts from UTF-8; any other value leaves
// the target as it was.
namespace nlohmann {

template <>
struct adl_serializer<std::wstring>
{
    // A required text member therefore only has to be present: {"name": 5} leaves name as it was
    // and throws nothing.
    static void from_json(const json& value, std::wstring& text)
    {
        if (value.is_string())
            text = VARZO::StringConversions::StringToWstring(value.get_ref<const std::string&>());
    }
};

// A value list: one string, or the strings of an array (other elements skipped).
template <>
struct adl_serializer<std::vector<std::wstring>>
{
    // For example "a" gives ["a"], and ["a", 3, "b"] gives ["a", "b"].
    static void from_json(const json& value, std::vector<std::wstring>& list)
    {
        if (value.is_string())
        {
            // assign replaces whatever the list held before, so a lone string never appends.
            list.assign(1, VARZO::StringConversions::StringToWstring(value.get_ref<const std::string&>()));
            return;
        }
        // Numbers, booleans and objects return here with the list untouched, so it keeps its
        // earlier contents.
        if (!value.is_array())
            return;
        // The list is cleared only once the value is known to be an array, so [] yields an empty
        // list.
        list.clear();
        for (const json& element : value)
            if (element.is_string())
                list.push_back(VARZO::StringConversions::StringToWstring(element.get_ref<const std::string&>()));
    }
};

} // namespace nlohmann

namespace Korvalith_internal {

// Unknown texts, null and non-strings read as Invalid, the first pair.
NLOHMANN_JSON_SERIALIZE_ENUM(KV_FacetType, {{KV_FacetType::Invalid, nullptr},
                                            {KV_FacetType::Attribute, "attribute"},
                                            {KV_FacetType::Classification, "classification"},
                                            {KV_FacetType::Entity, "entity"},
                                            {KV_FacetType::Material, "material"},
                                            {KV_FacetType::Property, "property"},
                                            {KV_FacetType::PartOf, "partOf"}})

#define TOPIQA_OPERATOR_TABLE(Type)                                                                                   \
    NLOHMANN_JSON_SERIALIZE_ENUM(Type, {{Type::Invalid, nullptr},                                                     \
                                        {Type::Is, "is"},                                                             \
                                        {Type::IsDefined, "isDefined"},                                               \
                                        {Type::OneOf, "oneOf"}})
TOPIQA_OPERATOR_TABLE(KV_AttributeOperator)
TOPIQA_OPERATOR_TABLE(KV_ClassificationOperator)
TOPIQA_OPERATOR_TABLE(KV_MaterialOperator)
TOPIQA_OPERATOR_TABLE(KV_PropertyOperator)
#undef TOPIQA_OPERATOR_TABLE

NLOHMANN_JSON_SERIALIZE_ENUM(KV_IfcRelation,
                             {{KV_IfcRelation::Invalid, nullptr},
                              {KV_IfcRelation::IfcRelAggregates, "ifcRelAggregates"},
                              {KV_IfcRelation::IfcRelAssignsToGroup, "ifcRelAssignsToGroup"},
                              {KV_IfcRelation::IfcRelContainedInSpatialStructure, "ifcRelContainedInSpatialStructure"},
                              {KV_IfcRelation::IfcRelNests, "ifcRelNests"}})

namespace {

// An optional member: absent or null leaves the target as it is.
template <class T>
void ReadOptional(const nlohmann::json& json, const char* key, T& target)
{
    // find is used rather than at, so an absent key throws nothing.
    const auto found = json.find(key);
    // For example "description": null keeps the default empty text.
    if (found != json.end() && !found->is_null())
        found->get_to(target);
}

// A list member that must be an array when present (null included).
template <class T>
void ReadList(const nlohmann::json& json, const char* key, std::vector<T>& list, bool required)
{
    // A required list skips this check, so json.at throws out_of_range when the member is absent,
    // and get_ref below throws type_error for any value that is not an array.
    if (!required && !json.contains(key))
        return;
    const auto& array = json.at(key).get_ref<const nlohmann::json::array_t&>();
    // Each element goes through the matching from_json. An element that throws leaves the list
    // partly filled.
    list.clear();
    list.reserve(array.size());
    for (const nlohmann::json& element : array)
        list.push_back(element.get<T>());
}

} // namespace

// The single value becomes a one-element list, the same shape the JSON reader gives a lone string.
KV_AttributeFacet::KV_AttributeFacet(std::wstring name_, KV_AttributeOperator op_, std::wstring value)
    : name(std::move(name_)), op(op_), values{std::move(value)}
{
}

KV_AttributeFacet::KV_AttributeFacet(std::wstring name_, KV_AttributeOperator op_, std::vector<std::wstring> values_)
    : name(std::move(name_)), op(op_), values(std::move(values_))
{
}

KV_ClassificationFacet::KV_ClassificationFacet(std::wstring system_, KV_ClassificationOperator op_, std::wstring value)
    : system(std::move(system_)), op(op_), values{std::move(value)}
{
}

KV_ClassificationFacet::KV_ClassificationFacet(std::wstring system_, KV_ClassificationOperator op_,
                                               std::vector<std::wstring> values_)
    : system(std::move(system_)), op(op_), values(std::move(values_))
{
}

// predefinedType stays empty, as when the JSON omits it.
KV_EntityFacet::KV_EntityFacet(std::wstring ifcClass_) : ifcClass(std::move(ifcClass_)) {}

KV_EntityFacet::KV_EntityFacet(std::wstring ifcClass_, std::wstring predefinedType_)
    : ifcClass(std::move(ifcClass_)), predefinedType(std::move(predefinedType_))
{
}

KV_MaterialFacet::KV_MaterialFacet(KV_MaterialOperator op_, std::wstring value) : op(op_), values{std::move(value)} {}

KV_MaterialFacet::KV_MaterialFacet(KV_MaterialOperator op_, std::vector<std::wstring> values_)
    : op(op_), values(std::move(values_))
{
}

KV_PartOfFacet::KV_PartOfFacet(KV_IfcRelation relation_, std::wstring ifcClass_)
    : relation(relation_), ifcClass(std::move(ifcClass_))
{
}

KV_PropertyFacet::KV_PropertyFacet(std::wstring propertySet_, std::wstring name_, KV_PropertyOperator op_,
                                   std::wstring value)
    : propertySet(std::move(propertySet_)), name(std::move(name_)), op(op_), values{std::move(value)}
{
}

KV_PropertyFacet::KV_PropertyFacet(std::wstring propertySet_, std::wstring name_, KV_PropertyOperator op_,
                                   std::vector<std::wstring> values_)
    : propertySet(std::move(propertySet_)), name(std::move(name_)), op(op_), values(std::move(values_))
{
}

// "name" and "operator" must exist (at throws otherwise). An operator text missing from the table
// reads as Invalid without any error.
void from_json(const nlohmann::json& json, KV_AttributeFacet& facet)
{
    json.at("name").get_to(facet.name);
    json.at("operator").get_to(facet.op);
    ReadOptional(json, "values", facet.values);
}

void from_json(const nlohmann::json& json, KV_ClassificationFacet& facet)
{
    json.at("system").get_to(facet.system);
    json.at("operator").get_to(facet.op);
    ReadOptional(json, "values", facet.values);
}

// Only "ifcClass" is required here.
void from_json(const nlohmann::json& json, KV_EntityFacet& facet)
{
    json.at("ifcClass").get_to(facet.ifcClass);
    ReadOptional(json, "predefinedType", facet.predefinedType);
}

void from_json(const nlohmann::json& json, KV_MaterialFacet& facet)
{
    json.at("operator").get_to(facet.op);
    ReadOptional(json, "values", facet.values);
}

// Both members are required. A relation text the table lacks becomes KV_IfcRelation::Invalid.
void from_json(const nlohmann::json& json, KV_PartOfFacet& facet)
{
    json.at("ifcRelation").get_to(facet.relation);
    json.at("ifcClass").get_to(facet.ifcClass);
}

void from_json(const nlohmann::json& json, KV_PropertyFacet& facet)
{
    json.at("propertySet").get_to(facet.propertySet);
    json.at("name").get_to(facet.name);
    json.at("operator").get_to(facet.op);
    ReadOptional(json, "values", facet.values);
}

// A missing "facetType" or "facetParameters" throws from at before any parameters are read.
// Assigning a facet class picks the variant alternative by type, so the switch does not depend on
// the enum's numbers.
void from_json(const nlohmann::json& json, KV_Facet& facet)
{
    const KV_FacetType type = json.at("facetType").get<KV_FacetType>();
    const nlohmann::json& parameters = json.at("facetParameters");
    switch (type)
    {
    case KV_FacetType::Attribute: facet = parameters.get<KV_AttributeFacet>(); return;
    case KV_FacetType::Classification: facet = parameters.get<KV_ClassificationFacet>(); return;
    case KV_FacetType::Entity: facet = parameters.get<KV_EntityFacet>(); return;
    case KV_FacetType::Material: facet = parameters.get<KV_MaterialFacet>(); return;
    case KV_FacetType::Property: facet = parameters.get<KV_PropertyFacet>(); return;
    case KV_FacetType::PartOf: facet = parameters.get<KV_PartOfFacet>(); return;
    // Invalid is what the table yields for null, for non-strings and for unknown texts such as
    // "geometry".
    case KV_FacetType::Invalid: break;
    }
    // Only Invalid reaches this line, because the table produces no value outside the listed
    // enumerators.
    throw KV_Exception(KV_ErrorCode::JsonParse, L"Failed to parse facetType!", 0);
}

// The facet's members sit directly in the applicability object, not under a key of their own.
void from_json(const nlohmann::json& json, KV_Applicability& applicability)
{
    from_json(json, applicability.facet);
}

void from_json(const nlohmann::json& json, KV_Requirement& requirement)
{
    from_json(json, requirement.facet);
}

void from_json(const nlohmann::json& json, KV_SpecificationModel& model)
{
    // "id" must convert to int64_t and "name" must exist. When either list is absent it keeps its
    // current contents.
    model.id = json.at("id").get<int64_t>();
    json.at("name").get_to(model.name);
    ReadOptional(json, "description", model.description);
    ReadList(json, "applicability", model.applicability, false);
    ReadList(json, "requirements", model.requirements, false);
}

void from_json(const nlohmann::json& json, KV_SpecificationSet& set)
{
    // The set's id also takes a boolean, as 0 or 1.
    const nlohmann::json& id = json.at("id");
    // For example true gives 1, false gives 0 and 42 stays 42.
    set.id = id.is_boolean() ? (id.get<bool>() ? 1 : 0) : id.get<int64_t>();
    json.at("title").get_to(set.title);
    ReadOptional(json, "description", set.description);
    // Unlike a specification's lists, "specifications" must exist, so a set without it throws.
    ReadList(json, "specifications", set.specifications, true);
}

void Deserialize(const nlohmann::json& json, std::vector<KV_SpecificationSet>& sets)
{
    // The check comes before sets is touched, so a root that is not an array leaves the vector
    // unchanged.
    if (!json.is_array())
        throw KV_Exception(KV_ErrorCode::JsonParse, ERROR_MSG_ParsingJson, 0);
    // The reserve counts both the existing entries and the new ones, because elements are appended
    // after what the caller already holds.
    sets.reserve(sets.size() + json.size());
    for (const nlohmann::json& element : json)
        sets.push_back(element.get<KV_SpecificationSet>());
}

bool operator==(const KV_AttributeFacet& a, const KV_AttributeFacet& b)
{
    return a.name == b.name && a.op == b.op && a.values == b.values;
}

bool operator==(const KV_ClassificationFacet& a, const KV_ClassificationFacet& b)
{
    return a.system == b.system && a.op == b.op && a.values == b.values;
}

bool operator==(const KV_EntityFacet& a, const KV_EntityFacet& b)
{
    return a.ifcClass == b.ifcClass && a.predefinedType == b.predefinedType;
}

bool operator==(const KV_MaterialFacet& a, const KV_MaterialFacet& b)
{
    return a.op == b.op && a.values == b.values;
}

bool operator==(const KV_PartOfFacet& a, const KV_PartOfFacet& b)
{
    return a.relation == b.relation && a.ifcClass == b.ifcClass;
}

bool operator==(const KV_PropertyFacet& a, const KV_PropertyFacet& b)
{
    return a.propertySet == b.propertySet && a.name == b.name && a.op == b.op && a.values == b.values;
}

// Variant equality counts facets of different kinds as unequal. Facets of the same kind go to that
// kind's operator== above.
bool operator==(const KV_Applicability& a, const KV_Applicability& b)
{
    return a.facet == b.facet;
}

bool operator==(const KV_Requirement& a, const KV_Requirement& b)
{
    return a.facet == b.facet;
}

// Unlike the set comparison, this one includes id.
bool operator==(const KV_SpecificationModel& a, const KV_SpecificationModel& b)
{
    return a.id == b.id && a.name == b.name && a.description == b.description && a.applicability == b.applicability
           && a.requirements == b.requirements;
}

bool operator==(const KV_SpecificationSet& a, const KV_SpecificationSet& b)
{
    return a.title == b.title && a.description == b.description && a.specifications == b.specifications;
}

} // namespace Korvalith_internal
