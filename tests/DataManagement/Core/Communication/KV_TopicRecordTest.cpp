/*
 * Checks that a KV_TopicRecord agrees member by member with the JsonHelper getters run on the same
 * parsed document. The record is filled either by Read on the raw text or by construction from a
 * WDocument. The FIELDS and LISTS tables map each record enum to its JSON member name and to the
 * object that holds it. Holder resolves that object, and ExpectAsGetters compares the text,
 * integer, list, approval and location views against the getters. Further tests reject roots that
 * are not objects and check how EpochMicroSec turns integers and texts into times.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonHelper.h"
#include "KV_Exception.h"
#include "KV_TopicRecord.h"

namespace test_KV_TopicRecord {

using namespace Korvalith_internal;

namespace {

// Ties one scalar field of the record to the JSON member the getters read it from.
struct FieldName
{
    KV_TopicRecord::Field field;
    const wchar_t* object; // the member holding it, or null for the topic itself
    const wchar_t* name;
};

// Only fields listed here are compared by ExpectAsGetters. The custom fields sit under the
// "customfields" object, keyed by the texts "11" to "14".
const FieldName FIELDS[] = {
    {KV_TopicRecord::Guid, nullptr, L"guid"},
    {KV_TopicRecord::Title, nullptr, L"title"},
    {KV_TopicRecord::Description, nullptr, L"description"},
    {KV_TopicRecord::Index, nullptr, L"index"},
    {KV_TopicRecord::ModifiedAuthor, nullptr, L"modified_author"},
    {KV_TopicRecord::ModifiedDate, nullptr, L"modified_date"},
    {KV_TopicRecord::CommentsModifiedDate, nullptr, L"comments_modified_date"},
    {KV_TopicRecord::CreationAuthor, nullptr, L"creation_author"},
    {KV_TopicRecord::CreationDate, nullptr, L"creation_date"},
    {KV_TopicRecord::AssignedTo, nullptr, L"assigned_to"},
    {KV_TopicRecord::Priority, nullptr, L"priority"},
    {KV_TopicRecord::TopicStatus, nullptr, L"topic_status"},
    {KV_TopicRecord::TopicType, nullptr, L"topic_type"},
    {KV_TopicRecord::Visibility, nullptr, L"visibility"},
    {KV_TopicRecord::Area, nullptr, L"area"},
    {KV_TopicRecord::Stage, nullptr, L"stage"},
    {KV_TopicRecord::DueDate, nullptr, L"due_date"},
    {KV_TopicRecord::ExtendedData, nullptr, L"extended_data"},
    {KV_TopicRecord::RetrievedOn, nullptr, L"retrieved_on"},
    {KV_TopicRecord::ClientIssueId, nullptr, L"client_issue_id"},
    {KV_TopicRecord::DefaultViewpointGuid, nullptr, L"default_viewpoint_guid"},
    {KV_TopicRecord::CustomSelect1, L"customfields", L"11"},
    {KV_TopicRecord::CustomSelect2, L"customfields", L"12"},
    {KV_TopicRecord::CustomText1, L"customfields", L"13"},
    {KV_TopicRecord::CustomText2, L"customfields", L"14"},
};

// Same shape as FieldName, for members that hold arrays of strings.
struct ListName
{
    KV_TopicRecord::List list;
    const wchar_t* object;
    const wchar_t* name;
};

// TopicStatuses reads "topic_status" inside "authorization", while the scalar TopicStatus reads
// the top-level "topic_status", so the object column is what tells the two apart.
const ListName LISTS[] = {
    {KV_TopicRecord::Labels, nullptr, L"labels"},
    {KV_TopicRecord::Favorites, nullptr, L"favorites"},
    {KV_TopicRecord::TopicActions, L"authorization", L"topic_actions"},
    {KV_TopicRecord::TopicStatuses, L"authorization", L"topic_status"},
};

// The object a member is read from, as the merge reaches it; null when absent.
const WValue* Holder(const WValue& topic, const wchar_t* object)
{
    // Top-level members are read from the topic itself.
    if (object == nullptr)
        return &topic;
    WValue::ConstMemberIterator member;
    // When GetObjectMember finds no such object, null makes every member beneath it count as
    // absent for the callers.
    return JsonHelper::GetObjectMember(topic, object, member) ? &member->value : nullptr;
}

// The record as the document getters see the topic, member by member.
void ExpectAsGetters(const KV_TopicRecord& record, const WValue& topic, const std::string& text)
{
    // Tags every failure below with the topic's JSON text, so a failure shows which topic caused
    // it.
    SCOPED_TRACE(text);
    WValue::ConstMemberIterator member;
    // Both Has flags must match whether the document holds an object member of that name.
    EXPECT_EQ(record.HasAuthorization(), JsonHelper::GetObjectMember(topic, L"authorization", member));
    EXPECT_EQ(record.HasCustomFields(), JsonHelper::GetObjectMember(topic, L"customfields", member));
    for (const FieldName& field : FIELDS)
    {
        SCOPED_TRACE(std::wstring(field.name));
        const WValue* holder = Holder(topic, field.object);
        std::wstring expected;
        // Short-circuits, so a missing holder means no text without calling the getter.
        const bool isText = holder != nullptr && JsonHelper::GetAsString(*holder, field.name, expected);
        const std::wstring* actual = record.Text(field.field);
        // ASSERT returns from the helper on a presence mismatch, so the code never dereferences a
        // null actual.
        ASSERT_EQ(isText, actual != nullptr);
        if (isText)
        {
            EXPECT_EQ(expected, *actual);
        }
        // Both values start at zero. When neither side reports an integer, the comparison below
        // still passes only if neither wrote its output.
        long long number = 0;
        long long expectedNumber = 0;
        const bool isNumber = holder != nullptr && JsonHelper::GetAsLongLong(*holder, field.name, expectedNumber);
        ASSERT_EQ(isNumber, record.Integer(field.field, number));
        EXPECT_EQ(expectedNumber, number);
    }
    for (const ListName& list : LISTS)
    {
        SCOPED_TRACE(std::wstring(list.name));
        const WValue* holder = Holder(topic, list.object);
        const bool isArray = holder != nullptr && JsonHelper::GetArrayMember(*holder, list.name, member);
        // Starts empty and is filled only when Texts reports the list.
        KV_TopicRecord::Range<std::wstring> texts(nullptr, 0);
        ASSERT_EQ(isArray, record.Texts(list.list, texts));
        // An absent list was already matched on presence, so nothing more needs comparing.
        if (!isArray)
            continue;
        std::vector<std::wstring> expected;
        // The expected list keeps, in order, only the elements GetAsString accepts. In the third
        // topic, the object and the nested array among the labels are passed over.
        for (const WValue& element : member->value.GetArray())
        {
            std::wstring item;
            if (JsonHelper::GetAsString(element, item))
                expected.push_back(item);
        }
        // Copies the record's range into a vector so the whole sequence is compared at once.
        EXPECT_EQ(expected, std::vector<std::wstring>(texts.begin(), texts.end()));
    }
    KV_TopicRecord::Range<KV_TopicRecord::Approval> approvals(nullptr, 0);
    // Approvals are read only from the top-level "approvals" member.
    const bool hasApprovals = JsonHelper::GetArrayMember(topic, L"approvals", member);
    ASSERT_EQ(hasApprovals, record.Approvals(approvals));
    if (hasApprovals)
    {
        // The record must keep one entry per array element, even elements that are not objects.
        // The first topic has five, including 3 and [1], so the pointer below walks in step with
        // the array.
        ASSERT_EQ(member->value.Size(), approvals.size());
        const KV_TopicRecord::Approval* approval = approvals.begin();
        for (const WValue& element : member->value.GetArray())
        {
            std::wstring user;
            bool approved = false;
            // The IsObject guard makes non-object elements count as having no user.
            const bool hasUser = element.IsObject() && JsonHelper::GetAsString(element, L"user", user);
            EXPECT_EQ(hasUser, approval->hasUser);
            if (hasUser)
            {
                EXPECT_EQ(user, approval->user);
            }
            // Because approved starts false, an element without a boolean must also leave
            // approval->approved false.
            EXPECT_EQ(JsonHelper::GetAsBool(element, L"approved", approved), approval->hasApproved);
            EXPECT_EQ(approved, approval->approved);
            // Moves to the record entry that matches the next array element.
            ++approval;
        }
    }
    const bool hasLocation = JsonHelper::GetObjectMember(topic, L"issue_location", member);
    // Location is non-null exactly when "issue_location" is an object member.
    ASSERT_EQ(hasLocation, record.Location() != nullptr);
    if (hasLocation)
    {
        // The two sides are compared serialized, so the record must keep the whole object. In the
        // fifth topic only the first issue_location, {"x":1.5,"y":2,"z":-3}, may count.
        EXPECT_EQ(JsonHelper::Serialize(member->value), JsonHelper::Serialize(*record.Location()));
    }
}

} // namespace

// Read from the text and from its document, the record holds what the
// document getters give, for every member the merge reads.
TEST(TopicRecord, ReadsWhatTheDocumentGettersRead)
{
    // In the second topic the first "labels" is a string, so labels counts as absent even though a
    // later array follows. In the third topic "retrieved_on" is 2^63, one past the long long
    // range, and both sides must agree on it.
    const std::vector<std::string> topics = {
        // A full topic as the extended API sends it.
        R"({"guid":"0A1B2C3D-4e5f-4a6b-8c7d-9e0f1a2b3c4d","title":"Wall","description":"","index":7,)"
        R"("authorization":{"topic_actions":["update","createComment"],"topic_status":["Active","Closed"]},)"
        R"("creation_author":"a@example.com","creation_date":"2024-01-02T03:04:05Z","modified_date":12,)"
        R"("comments_modified_date":"2024-02-03T04:05:06Z","assigned_to":"b@example.com","priority":"High",)"
        R"("topic_status":"Active","topic_type":"Issue","visibility":"public","labels":["L1","L2"],"area":"A",)"
        R"("stage":"S","due_date":"2024-06-01","retrieved_on":"2024-05-06T07:08:09Z","client_issue_id":"c",)"
        R"("extended_data":"x","favorites":["F"],"approvals":[{"user":"a@example.com","approved":true},)"
        R"({"user":"b@example.com"},3,[1],{"approved":false}],"customfields":{"11":"one","12":"two","13":"t","14":"u"},)"
        R"("default_viewpoint_guid":"4a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"})",
        // Of two members with one name the first counts, whatever its type.
        R"({"title":"first","title":"second","index":1,"index":2,"labels":"no list","labels":["late"],)"
        R"("authorization":{"topic_actions":["a"],"topic_actions":["b"]},"authorization":{"topic_status":["c"]},)"
        R"("customfields":{"13":"x","13":"y"},"customfields":{"14":"z"}})",
        // Members of other types count as absent; nested values are passed over.
        R"({"guid":5,"title":null,"description":{"title":"inner"},"index":5.0,"labels":["a",{"b":"c"},["d"],1,"e"],)"
        R"("authorization":["topic_actions"],"customfields":[{"11":"x"}],"priority":["P"],"approvals":{"user":"u"},)"
        R"("area":true,"stage":false,"modified_date":-3,"retrieved_on":9223372036854775808,"due_date":1e3})",
        // Texts end at a NUL; non-ASCII text and escapes arrive decoded; names compare whole.
        R"({"title":"a\u0000b","description":"\u00e9t\u00e9 \u20ac \ud83d\ude00 \"q\" \\","area":"Z\u00fcrich",)"
        R"("title\u0000":"x","Title":"y","labels":["\u00fc\u0000x"],"customfields":{"11\u0000":"n","011":"m"}})",
        // A location keeps the whole object for its own merge.
        R"({"title":"t","issue_location":{"x":1.5,"y":2,"z":-3},"labels":["after"],"issue_location":{"x":9}})",
        R"({"issue_location":"here","title":"t"})",
        R"({})",
    };
    KV_TopicRecord reused; // one record across topics, as a merge worker keeps one
    for (const std::string& text : topics)
    {
        WDocument document;
        // Parsing must succeed despite duplicate names and escaped NULs, or the topic could not be
        // compared at all.
        ASSERT_TRUE(JsonHelper::Parse(document, text.c_str())) << text;
        // Read on the reused record must drop everything from the previous topic. The final {}
        // expects every getter to be empty after the earlier topics filled them.
        ASSERT_TRUE(reused.Read(text.c_str())) << text;
        ExpectAsGetters(reused, document, text);
        // A fresh record built from the parsed document must match the getters just as the text
        // route does.
        KV_TopicRecord fromDocument(document);
        ExpectAsGetters(fromDocument, document, text);
    }
}

// Only a JSON object is a topic. An array is refused even when it holds a topic object.
TEST(TopicRecord, ValuesOtherThanObjectsAreNoTopics)
{
    KV_TopicRecord record;
    for (const char* text : {"[]", "[{\"title\":\"t\"}]", "\"text\"", "1", "null"})
    {
        EXPECT_FALSE(record.Read(text)) << text;
        // A refused Read leaves no title behind.
        EXPECT_EQ(nullptr, record.Text(KV_TopicRecord::Title)) << text;
    }
    // A null text is refused rather than parsed.
    EXPECT_FALSE(record.Read(nullptr));
}

// Times as the merge reads them: integers are microseconds, texts are parsed.
TEST(TopicRecord, TimesAreMicrosecondsOrParsedTexts)
{
    KV_TopicRecord record;
    ASSERT_TRUE(record.Read(R"({"modified_date":1234,"creation_date":"1970-01-01T00:00:01Z",)"
                            R"("retrieved_on":"","due_date":"not a time","comments_modified_date":1.5})"));
    unsigned long long value = 0;
    // An integer time is taken as microseconds unchanged: 1234 stays 1234.
    EXPECT_TRUE(record.EpochMicroSec(KV_TopicRecord::ModifiedDate, value));
    EXPECT_EQ(1234u, value);
    EXPECT_TRUE(record.EpochMicroSec(KV_TopicRecord::CreationDate, value));
    // One second after the epoch gives 1,000,000 microseconds.
    EXPECT_EQ(1000000u, value);
    EXPECT_TRUE(record.EpochMicroSec(KV_TopicRecord::RetrievedOn, value));
    EXPECT_GT(value, 1000000u); // an empty text is the current time
    // A text that cannot be parsed as a time throws KV_Exception instead of returning false.
    EXPECT_THROW(record.EpochMicroSec(KV_TopicRecord::DueDate, value), KV_Exception);
    // The value is preset so the two refusals below can be shown to leave it untouched.
    value = 7;
    // 1.5 is neither an integer nor a text, so no time is given. Index is absent from this topic,
    // so it gives none either.
    EXPECT_FALSE(record.EpochMicroSec(KV_TopicRecord::CommentsModifiedDate, value));
    EXPECT_FALSE(record.EpochMicroSec(KV_TopicRecord::Index, value));
    EXPECT_EQ(7u, value);
}

} // namespace test_KV_TopicRecord
