/*
 * Tests reading KV_SpecificationSet lists from JSON through Deserialize. The checks cover
 * well-formed sets, every facet kind with its operators and values, which malformed inputs throw
 * and with which error, and equality rules. The last test fetches the sets for an active project's
 * guid through a connected loopback BCF API and checks failures and path encoding. Small helpers
 * build JSON text by nesting a facet in a specification, and a specification in a set.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConnectedBcfApi.h"
#include "ExpectCode.h"
#include "KV_Avatar.h"
#include "KV_IProject.h"
#include "KV_IdsApiExecutor.h"
#include "KV_RequestData.h"
#include "KV_SpecificationSet.h"

namespace test_KV_SpecificationSet {

using namespace Korvalith_internal;
using test_support::ConnectedBcfApi;
using test_support::LoopbackBcfServer;

namespace {

// Parses the text and fills a fresh list; any exception from Deserialize passes through to the
// test.
std::vector<KV_SpecificationSet> Read(const std::string& text)
{
    std::vector<KV_SpecificationSet> sets;
    Deserialize(nlohmann::json::parse(text), sets);
    return sets;
}

// Wraps one specification in a single set with id 1 and title T.
std::string SetWith(const std::string& specification)
{
    return R"([{"id":1,"title":"T","specifications":[)" + specification + "]}]";
}

// The members are appended after "name", so any non-empty argument must begin with a comma.
std::string Spec(const std::string& members)
{
    return R"({"id":5,"name":"Walls")" + members + "}";
}

std::string Facet(const std::string& type, const std::string& parameters)
{
    return R"({"facetType":")" + type + R"(","facetParameters":)" + parameters + "}";
}

} // namespace

TEST(SpecificationSetTest, WellFormedSets)
{
    EXPECT_TRUE(Read("[]").empty());

    // An id of true reads as 1, and a null description reads as empty.
    auto sets = Read(R"([{"id":true,"title":"A","description":null,"specifications":[]},
                         {"id":2,"title":7,"description":"d","specifications":[]}])");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].id, 1);
    EXPECT_EQ(sets[0].title, L"A");
    EXPECT_TRUE(sets[0].description.empty());
    EXPECT_TRUE(sets[1].title.empty()); // a text that is no string stays empty
    EXPECT_EQ(sets[1].description, L"d");

    sets = Read(SetWith(Spec("")));
    ASSERT_EQ(sets[0].specifications.size(), 1u);
    EXPECT_TRUE(sets[0].specifications[0].applicability.empty());
    EXPECT_TRUE(sets[0].specifications[0].requirements.empty());
}

TEST(SpecificationSetTest, Facets)
{
    // The operator names differ in case: attribute "Is" is read as Invalid, while property
    // "oneOf", material "isDefined" and classification "is" are accepted.
    const std::string applicability =
        R"(,"applicability":[)" + Facet("partOf", R"({"ifcRelation":"ifcRelNests","ifcClass":"IFCWALL"})") + ","
        + Facet("attribute", R"({"name":"Name","operator":"Is","values":"x"})") + ","
        + Facet("property", R"({"propertySet":"Pset","name":"Fire","operator":"oneOf","values":["a",1,"b"]})") + ","
        + Facet("entity", R"({"ifcClass":"IFCDOOR"})") + "]";
    const std::string requirements =
        R"(,"requirements":[)" + Facet("material", R"({"operator":"isDefined","values":null})") + ","
        + Facet("classification", R"({"system":"Uniclass","operator":"is","values":3})") + "]";
    const auto sets = Read(SetWith(Spec(applicability + requirements)));
    const KV_SpecificationModel& model = sets[0].specifications[0];
    ASSERT_EQ(model.applicability.size(), 4u);
    ASSERT_EQ(model.requirements.size(), 2u);
    EXPECT_EQ(model.applicability[0].facet, KV_Facet(KV_PartOfFacet(KV_IfcRelation::IfcRelNests, L"IFCWALL")));
    // An operator outside the table reads as Invalid; one string is a one-element list.
    EXPECT_EQ(model.applicability[1].facet, KV_Facet(KV_AttributeFacet(L"Name", KV_AttributeOperator::Invalid, L"x")));
    // Non-string values are dropped from a list, so ["a",1,"b"] keeps a and b.
    EXPECT_EQ(model.applicability[2].facet,
              KV_Facet(KV_PropertyFacet(L"Pset", L"Fire", KV_PropertyOperator::OneOf, std::vector<std::wstring>{L"a", L"b"})));
    EXPECT_EQ(model.applicability[3].facet, KV_Facet(KV_EntityFacet(L"IFCDOOR")));
    // Null values and a single number both read as an empty list.
    EXPECT_EQ(model.requirements[0].facet,
              KV_Facet(KV_MaterialFacet(KV_MaterialOperator::IsDefined, std::vector<std::wstring>{})));
    EXPECT_EQ(model.requirements[1].facet,
              KV_Facet(KV_ClassificationFacet(L"Uniclass", KV_ClassificationOperator::Is, std::vector<std::wstring>{})));
}

TEST(SpecificationSetTest, MalformedSetsFail)
{
    const struct
    {
        const char* name;
        std::string text;
        // None marks cases where an nlohmann::json::exception is expected rather than a
        // KV_Exception.
        KV_ErrorCode code; // of the KV_Exception; None for the JSON library's own exception
    } cases[] = {
        {"object root", R"({"id":1})", KV_ErrorCode::JsonParse},
        {"no specifications", R"([{"id":1,"title":"T"}])", KV_ErrorCode::None},
        {"specifications null", R"([{"id":1,"title":"T","specifications":null}])", KV_ErrorCode::None},
        {"id text", R"([{"id":"1","title":"T","specifications":[]}])", KV_ErrorCode::None},
        {"no title", R"([{"id":1,"specifications":[]}])", KV_ErrorCode::None},
        {"applicability null", SetWith(Spec(R"(,"applicability":null)")), KV_ErrorCode::None},
        {"facet kind", SetWith(Spec(R"(,"requirements":[)" + Facet("PartOf", "{}") + "]")), KV_ErrorCode::JsonParse},
        {"facet parameters missing", SetWith(Spec(R"(,"requirements":[{"facetType":"entity"}])")), KV_ErrorCode::None},
    };
    for (const auto& c : cases)
    {
        std::vector<KV_SpecificationSet> sets;
        const auto json = nlohmann::json::parse(c.text);
        if (c.code != KV_ErrorCode::None)
            EXPECT_EQ(test_support::CodeOf([&] { Deserialize(json, sets); }), c.code) << c.name;
        else
            EXPECT_THROW(Deserialize(json, sets), nlohmann::json::exception) << c.name;
    }
    // Sets read before the failing one stay.
    std::vector<KV_SpecificationSet> sets;
    // The second set lacks a title and specifications, so reading it throws, while the first set
    // stays in the list.
    EXPECT_ANY_THROW(Deserialize(nlohmann::json::parse(R"([{"id":1,"title":"A","specifications":[]},{"id":2}])"), sets));
    EXPECT_EQ(sets.size(), 1u);
}

TEST(SpecificationSetTest, Equality)
{
    auto a = Read(R"([{"id":1,"title":"A","specifications":[{"id":5,"name":"W"}]}])");
    auto b = Read(R"([{"id":2,"title":"A","specifications":[{"id":5,"name":"W"}]}])");
    auto c = Read(R"([{"id":1,"title":"A","specifications":[{"id":6,"name":"W"}]}])");
    // Sets that differ only in id compare equal; a different specification id makes them unequal.
    EXPECT_EQ(a[0], b[0]); // set ids are not compared
    EXPECT_NE(a[0], c[0]); // specification ids are
    // Value order matters, and facets of different kinds never compare equal.
    EXPECT_NE(KV_AttributeFacet(L"n", KV_AttributeOperator::OneOf, std::vector<std::wstring>{L"x", L"y"}),
              KV_AttributeFacet(L"n", KV_AttributeOperator::OneOf, std::vector<std::wstring>{L"y", L"x"}));
    EXPECT_NE(KV_Applicability(KV_Facet(KV_EntityFacet(L"A"))), KV_Applicability(KV_Facet(KV_PartOfFacet())));
}

namespace {

// A minimal online project; only its guid matters here, since it becomes the last segment of the
// specifications path.
class ActiveProject : public KV_IProject
{
public:
    KV_OperatingMode GetOperatingMode() const override { return KV_OperatingMode::Online; }
    const std::wstring& GetGuid() const override { return guid; }
    KV_User* GetAuthor() const override { return nullptr; }
    KV_Issue* GetIssueByIndex(unsigned) const override { return nullptr; }
    unsigned GetNumberOfIssues() const override { return 0; }
    KV_Avatar GetUserAvatar(const std::wstring&) const override;
    std::wstring guid = L"p-1";
};

KV_Avatar ActiveProject::GetUserAvatar(const std::wstring&) const
{
    return KV_Avatar();
}

class ManagerWithProject : public test_support::FakeProjectManager
{
public:
    // const_cast because the override is const and must still hand out a non-const pointer.
    KV_IProject* GetActiveProject() const override { return const_cast<ActiveProject*>(&project); }
    ActiveProject project;
};

} // namespace

TEST(SpecificationSetTest, SetsOfTheActiveProject)
{
    ManagerWithProject manager;
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Extended, &manager);
    ASSERT_TRUE(server.connected);
    const std::string path = "/api/specifications/v1/p-1";
    // Canned answer for the absolute path built from the guid p-1.
    server.data.AnswerAbsolute(path, {200, R"([{"id":1,"title":"Fire","specifications":[]}])", "application/json", 0});
    const auto sets = server.api.GetSpecificationSets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].title, L"Fire");

    const struct
    {
        test_support::CannedAnswer answer;
        KV_ErrorCode code;
    } failures[] = {{test_support::AnswerOf(test_support::Fault::ServerError), KV_ErrorCode::DataNotRetrieved},
                    {test_support::AnswerOf(test_support::Fault::NotFound), KV_ErrorCode::DataNotRetrieved},
                    {test_support::AnswerOf(test_support::Fault::EmptyOk), KV_ErrorCode::DataNotRetrieved},
                    {{200, R"({"id":1})", "application/json", 0}, KV_ErrorCode::None}};
    for (const auto& f : failures)
    {
        server.data.AnswerAbsolute(path, f.answer);
        // The executor reports server errors, not-found and empty successful answers as
        // DataNotRetrieved. An object root gives no error code here.
        EXPECT_EQ(test_support::CodeOf([&] { KV_IdsApiExecutor().GetIDSSpecifications(server.api); }), f.code);
        // In every failure case GetSpecificationSets returns an empty list.
        EXPECT_TRUE(server.api.GetSpecificationSets().empty());
    }

    // The guid is encoded as one path segment: "/" becomes %2F and the space %20, while ".."
    // stays.
    manager.project.guid = L"../x y";
    server.data.Server().ClearRequests();
    server.api.GetSpecificationSets();
    const auto requests = server.data.Server().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/specifications/v1/..%2Fx%20y");

    // An API that never connected gives ConnectionProblem from the executor and an empty list from
    // GetSpecificationSets.
    KV_BcfApi unconnected(&manager, L"token");
    EXPECT_EQ(test_support::CodeOf([&] { KV_IdsApiExecutor().GetIDSSpecifications(unconnected); }),
              KV_ErrorCode::ConnectionProblem);
    EXPECT_TRUE(unconnected.GetSpecificationSets().empty());
}

} // namespace test_KV_SpecificationSet
