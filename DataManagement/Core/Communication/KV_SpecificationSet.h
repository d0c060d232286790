/*
 * Declares the records a specification set is read into. A set holds specifications, and each
 * specification holds lists of applicability and requirement entries. Each entry wraps one
 * KV_Facet, a variant of six facet classes. The from_json overloads fill these records from
 * nlohmann JSON, Deserialize reads a whole array of sets, and operator== compares them member by
 * member. Members are public with defaults, so a default facet has empty texts and an Invalid
 * operator or relation.
 */
#pragma once

// A project's IDS specification sets as the server sends them: read-only
// records built from JSON, with value equality.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Korvalith_internal {

// The kind of a facet. The numbers are the server's; they do not follow the
// order of KV_Facet's alternatives.
enum class KV_FacetType : std::uint8_t
{
    Attribute = 0,
    Classification = 1,
    Entity = 2,
    Material = 3,
    Property = 4,
    PartOf = 5,
    // Stands for any facetType text the JSON table does not list. from_json of KV_Facet throws
    // when it meets this value.
    Invalid = 255
};

// The four operator enums share these numbers and one JSON table with the texts "is", "isDefined"
// and "oneOf". Any other text reads as Invalid and is stored without error.
enum class KV_AttributeOperator : std::uint8_t
{
    Is = 0,
    IsDefined = 1,
    OneOf = 2,
    Invalid = 255
};

enum class KV_ClassificationOperator : std::uint8_t
{
    Is = 0,
    IsDefined = 1,
    OneOf = 2,
    Invalid = 255
};

enum class KV_MaterialOperator : std::uint8_t
{
    Is = 0,
    IsDefined = 1,
    OneOf = 2,
    Invalid = 255
};

enum class KV_PropertyOperator : std::uint8_t
{
    Is = 0,
    IsDefined = 1,
    OneOf = 2,
    Invalid = 255
};

// The JSON texts are these names with a lower-case first letter, for example "ifcRelNests".
enum class KV_IfcRelation : std::uint8_t
{
    IfcRelAggregates = 0,
    IfcRelAssignsToGroup = 1,
    IfcRelContainedInSpatialStructure = 2,
    IfcRelNests = 3,
    Invalid = 255
};

// values stays empty when the JSON has no "values" member or it is null.
class KV_AttributeFacet
{
public:
    KV_AttributeFacet() = default;
    KV_AttributeFacet(std::wstring name, KV_AttributeOperator op, std::wstring value);
    KV_AttributeFacet(std::wstring name, KV_AttributeOperator op, std::vector<std::wstring> values);

    std::wstring name;
    // Invalid is both the default and the value an unknown operator text reads as, so the two
    // cases compare equal on op.
    KV_AttributeOperator op = KV_AttributeOperator::Invalid;
    std::vector<std::wstring> values;
};

class KV_ClassificationFacet
{
public:
    KV_ClassificationFacet() = default;
    KV_ClassificationFacet(std::wstring system, KV_ClassificationOperator op, std::wstring value);
    KV_ClassificationFacet(std::wstring system, KV_ClassificationOperator op, std::vector<std::wstring> values);

    std::wstring system;
    KV_ClassificationOperator op = KV_ClassificationOperator::Invalid;
    std::vector<std::wstring> values;
};

class KV_EntityFacet
{
public:
    KV_EntityFacet() = default;
    // explicit, so a lone wstring does not convert silently into a facet or a KV_Facet.
    explicit KV_EntityFacet(std::wstring ifcClass);
    KV_EntityFacet(std::wstring ifcClass, std::wstring predefinedType);

    std::wstring ifcClass;
    std::wstring predefinedType;
};

class KV_MaterialFacet
{
public:
    KV_MaterialFacet() = default;
    KV_MaterialFacet(KV_MaterialOperator op, std::wstring value);
    KV_MaterialFacet(KV_MaterialOperator op, std::vector<std::wstring> values);

    KV_MaterialOperator op = KV_MaterialOperator::Invalid;
    std::vector<std::wstring> values;
};

class KV_PartOfFacet
{
public:
    KV_PartOfFacet() = default;
    KV_PartOfFacet(KV_IfcRelation relation, std::wstring ifcClass);

    // Invalid until read. An unknown relation text also leaves it Invalid.
    KV_IfcRelation relation = KV_IfcRelation::Invalid;
    std::wstring ifcClass;
};

class KV_PropertyFacet
{
public:
    KV_PropertyFacet() = default;
    KV_PropertyFacet(std::wstring propertySet, std::wstring name, KV_PropertyOperator op, std::wstring value);
    KV_PropertyFacet(std::wstring propertySet, std::wstring name, KV_PropertyOperator op,
                     std::vector<std::wstring> values);

    std::wstring propertySet;
    std::wstring name;
    KV_PropertyOperator op = KV_PropertyOperator::Invalid;
    std::vector<std::wstring> values;
};

using KV_Facet = std::variant<KV_AttributeFacet, KV_ClassificationFacet, KV_EntityFacet, KV_MaterialFacet,
                              KV_PartOfFacet, KV_PropertyFacet>;

// To which objects a specification applies: one facet.
class KV_Applicability
{
public:
    KV_Applicability() = default;
    // Accepts only an rvalue, so a facet in a named variable must be passed with std::move.
    explicit KV_Applicability(KV_Facet&& value) noexcept : facet(std::move(value)) {}

    KV_Facet facet;
};

// What the objects must satisfy: one facet.
class KV_Requirement
{
public:
    KV_Requirement() = default;
    explicit KV_Requirement(KV_Facet&& value) noexcept : facet(std::move(value)) {}

    KV_Facet facet;
};

class KV_SpecificationModel
{
public:
    // 0 until read. from_json needs "id" to hold a value convertible to int64_t.
    int64_t id = 0;
    std::wstring name;
    std::wstring description;
    std::vector<KV_Applicability> applicability;
    std::vector<KV_Requirement> requirements;
};

class KV_SpecificationSet
{
public:
    // Besides numbers, the reader also accepts true or false here, stored as 1 or 0.
    int64_t id = 0;
    std::wstring title;
    std::wstring description;
    std::vector<KV_SpecificationModel> specifications;
};

// Readers found by the JSON library; malformed input throws (the JSON
// library's exceptions, or KV_Exception 74 for an unknown facet kind).
void from_json(const nlohmann::json& json, KV_AttributeFacet& facet);
void from_json(const nlohmann::json& json, KV_ClassificationFacet& facet);
void from_json(const nlohmann::json& json, KV_EntityFacet& facet);
void from_json(const nlohmann::json& json, KV_MaterialFacet& facet);
void from_json(const nlohmann::json& json, KV_PartOfFacet& facet);
void from_json(const nlohmann::json& json, KV_PropertyFacet& facet);
// Reads "facetType", then fills the matching alternative from "facetParameters". Throws
// KV_Exception when the type is unknown.
void from_json(const nlohmann::json& json, KV_Facet& facet);
void from_json(const nlohmann::json& json, KV_Applicability& applicability);
void from_json(const nlohmann::json& json, KV_Requirement& requirement);
void from_json(const nlohmann::json& json, KV_SpecificationModel& model);
void from_json(const nlohmann::json& json, KV_SpecificationSet& set);

// Appends the sets of a JSON array; KV_Exception 74 when the root is no array.
// Sets read before a failing one stay appended.
void Deserialize(const nlohmann::json& json, std::vector<KV_SpecificationSet>& sets);

// Fields are compared in order, and lists are compared element by element: values {"a","b"}
// differs from {"b","a"}.
bool operator==(const KV_AttributeFacet& a, const KV_AttributeFacet& b);
bool operator==(const KV_ClassificationFacet& a, const KV_ClassificationFacet& b);
bool operator==(const KV_EntityFacet& a, const KV_EntityFacet& b);
bool operator==(const KV_MaterialFacet& a, const KV_MaterialFacet& b);
bool operator==(const KV_PartOfFacet& a, const KV_PartOfFacet& b);
bool operator==(const KV_PropertyFacet& a, const KV_PropertyFacet& b);
// Facets of different kinds are never equal.
bool operator==(const KV_Applicability& a, const KV_Applicability& b);
bool operator==(const KV_Requirement& a, const KV_Requirement& b);
bool operator==(const KV_SpecificationModel& a, const KV_SpecificationModel& b);
// Set ids are not compared.
bool operator==(const KV_SpecificationSet& a, const KV_SpecificationSet& b);

// Each operator!= is the plain negation of its operator==, so comparing sets with != also ignores
// id.
inline bool operator!=(const KV_AttributeFacet& a, const KV_AttributeFacet& b) { return !(a == b); }
inline bool operator!=(const KV_ClassificationFacet& a, const KV_ClassificationFacet& b) { return !(a == b); }
inline bool operator!=(const KV_EntityFacet& a, const KV_EntityFacet& b) { return !(a == b); }
inline bool operator!=(const KV_MaterialFacet& a, const KV_MaterialFacet& b) { return !(a == b); }
inline bool operator!=(const KV_PartOfFacet& a, const KV_PartOfFacet& b) { return !(a == b); }
inline bool operator!=(const KV_PropertyFacet& a, const KV_PropertyFacet& b) { return !(a == b); }
inline bool operator!=(const KV_Applicability& a, const KV_Applicability& b) { return !(a == b); }
inline bool operator!=(const KV_Requirement& a, const KV_Requirement& b) { return !(a == b); }
inline bool operator!=(const KV_SpecificationModel& a, const KV_SpecificationModel& b) { return !(a == b); }
inline bool operator!=(const KV_SpecificationSet& a, const KV_SpecificationSet& b) { return !(a == b); }

} // namespace Korvalith_internal
