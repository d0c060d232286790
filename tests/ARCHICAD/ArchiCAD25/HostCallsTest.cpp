/*
 * Runs the HostCalls wrappers against the test host driver, which is reset before each test. The
 * menu test links the wrappers to the host's item flags: the mark is flag value 2 and "disabled"
 * is value 1. The other test fixes the return convention: false when the call succeeds, true when
 * the host reports an error. FailNextCall injects such an error for a single call, chosen by its
 * code.
 */
#include "HostCalls.h"
#include "HostDriver.h"

#include <gtest/gtest.h>

namespace test_HostCalls {

namespace {

class HostCalls : public ::testing::Test
{
protected:
    void SetUp() override { Host::Driver::Reset(); }
};

TEST_F(HostCalls, MenuMarkIsBitOneAndDisabledBitZero)
{
    EXPECT_FALSE(GetMenuItemMark(32500, 2));
    EXPECT_TRUE(InvertMenuItemMark(32500, 2));
    EXPECT_EQ(Host::Driver::MenuItemFlags(32500, 2), 2);
    EXPECT_TRUE(GetMenuItemMark(32500, 2));
    // Disabling adds value 1 beside the mark, giving 3, and the mark still reads as set.
    EXPECT_EQ(DisableEnableMenuItem(32500, 2, true), NoError);
    EXPECT_EQ(Host::Driver::MenuItemFlags(32500, 2), 3);
    EXPECT_TRUE(GetMenuItemMark(32500, 2));
    EXPECT_EQ(DisableEnableMenuItem(32500, 2, false), NoError);
    EXPECT_FALSE(InvertMenuItemMark(32500, 2));
    EXPECT_EQ(Host::Driver::MenuItemFlags(32500, 2), 0);
    Host::Driver::FailNextCall(APIERR_GENERAL, "SMIF");
    // The wrapper passes the host's error through, and the flags stay at 0.
    EXPECT_EQ(DisableEnableMenuItem(32500, 2, true), APIERR_GENERAL);
    EXPECT_EQ(Host::Driver::MenuItemFlags(32500, 2), 0);
}

TEST_F(HostCalls, TrueMeansTheHostFailed)
{
    API_WindowInfo window;
    EXPECT_FALSE(GetCurrentWindow(&window));
    Host::Driver::FailNextCall(APIERR_GENERAL, "GWIN");
    EXPECT_TRUE(GetCurrentWindow(&window));

    API_Box box{1, 2, 8, 9};
    API_Tranmat tranmat;
    API_Rect rect;
    EXPECT_FALSE(DoZoom(&box, &rect, &tranmat));
    EXPECT_EQ(Host::Driver::Zoom().yMax, 9);
    API_Box read;
    EXPECT_FALSE(GetZoom(&read, &tranmat));
    EXPECT_EQ(read.xMax, 8);

    Host::ModelDatabase section;
    section.id = GS::Guid::Generate();
    section.type = 2;
    section.name = "Section A";
    section.firstId = 7;
    section.secondId = 9;
    Host::Driver::AddDatabase(section);
    int first = 7;
    int second = 9;
    API_Guid found;
    EXPECT_FALSE(GetGuidFromDBUnId(&first, &second, &found));
    EXPECT_EQ(found, section.id);
    // No database is registered under 7 and 8, so the lookup reports failure.
    second = 8;
    EXPECT_TRUE(GetGuidFromDBUnId(&first, &second, &found));
    API_DatabaseUnId id{section.id};
    API_WindowInfo info;
    EXPECT_FALSE(GetDatabaseInfo(&info, &id));
    EXPECT_EQ(info.name, GS::UniString("Section A"));

    bool visible = true;
    EXPECT_FALSE(SetCuttingPlanesVisibility(&visible));
    EXPECT_TRUE(Host::Driver::CutPlanesShown());
    Host::Driver::FailNextCall(APIERR_GENERAL, "SA3D");
    // The injected failure is used up by ShowAllIn3D, so the next call succeeds.
    EXPECT_TRUE(ShowAllIn3D());
    EXPECT_FALSE(ShowSelectionIn3D());
}

} // namespace

} // namespace test_HostCalls
