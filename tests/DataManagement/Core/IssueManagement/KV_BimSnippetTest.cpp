#include <gtest/gtest.h>

#include "IssueTestSupport.h"
#include "KV_BimSnippet.h"

namespace test_KV_BimSnippet {

using namespace issue_test;

namespace {

// A snippet is a plain record: it may be filled while its issue publishes,
// and filling it is no change of the issue.
TEST(KV_BimSnippet, ValuesNeedNoRightAndMarkNothing)
{
    IssueWorld world(KV_OperatingMode::OfflineFile);
    TestIssue* issue = world.NewIssue();
    KV_BimSnippet* snippet = issue->CreateBimSnippet();
    EXPECT_EQ(L"", snippet->GetElementReference());
    EXPECT_EQ(L"", snippet->GetElementReferenceSchema());
    EXPECT_EQ(L"", snippet->GetAttributeSnippetType());
    EXPECT_FALSE(snippet->GetAttributeIsExternal());
    issue->ResetChangedFlag();

    issue->SetPublishing(true);
    snippet->SetElementReference(L" snippet.ifc ");
    snippet->SetElementReferenceSchema(L"http://example.com/schema.xsd");
    snippet->SetAttributeSnippetType(L"IfcWall");
    snippet->SetAttributeIsExternal(true);
    issue->SetPublishing(false);

    EXPECT_EQ(L" snippet.ifc ", snippet->GetElementReference());
    EXPECT_EQ(L"http://example.com/schema.xsd", snippet->GetElementReferenceSchema());
    EXPECT_EQ(L"IfcWall", snippet->GetAttributeSnippetType());
    EXPECT_TRUE(snippet->GetAttributeIsExternal());
    EXPECT_FALSE(issue->HasChanges());
}

} // namespace

} // namespace test_KV_BimSnippet
