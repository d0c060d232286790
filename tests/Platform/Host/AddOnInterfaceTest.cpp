/*
 * Checks the host side of the add-on API through Host::Driver, which Reset clears before each
 * test. The driver answers environment queries, records each API call and fails one named call on
 * request. It also plays the host by firing menu commands and project events into the handlers an
 * add-on installed. A last test adds a file type and searches for it by group.
 */
#include "ACAPI.h"
#include "FileDialog.h"
#include "HostDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_AddOnInterface {

namespace {

// Global because OnEvent is installed as a plain function pointer with no user data.
std::vector<API_NotifyEventID> events;

GSErrCode OnEvent(API_NotifyEventID event, std::int32_t)
{
    events.push_back(event);
    return NoError;
}

GSErrCode OnMenu(const API_MenuParams* params)
{
    // The item index comes back as the error code, so MenuCommand's result shows which item
    // reached the handler.
    return params->menuItemRef.itemIndex;
}

class AddOnInterface : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Host::Driver::Reset();
        events.clear();
    }
};

TEST_F(AddOnInterface, ApplicationInfoRoundTripsAndAFailureCanBeInjected)
{
    Host::Driver::SetApplication(7, 26);
    API_ServerApplicationInfo info;
    ASSERT_EQ(ACAPI_Environment(APIEnv_ApplicationID, &info), NoError);
    EXPECT_EQ(info.serverApplication, 7);
    EXPECT_EQ(info.mainVersion, 26);
    EXPECT_EQ(ACAPI_Environment(ACAPI_Code("ZZZZ"), &info), APIERR_BADID);

    // The injected failure hits only the next ACAPI_Environment call. The menu registration in
    // between passes, and the call after the failure succeeds again.
    Host::Driver::FailNextCall(APIERR_GENERAL, "ACAPI_Environment");
    EXPECT_EQ(ACAPI_Register_Menu(300, 0, MenuCode_UserDef, 0), NoError);
    EXPECT_EQ(ACAPI_Environment(APIEnv_ApplicationID, &info), APIERR_GENERAL);
    EXPECT_EQ(ACAPI_Environment(APIEnv_ApplicationID, &info), NoError);
    const auto& calls = Host::Driver::Calls();
    // Index 3 holds the failed query, with its detail and the injected result.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[3].detail, "APPL");
    EXPECT_EQ(calls[3].result, APIERR_GENERAL);
}

TEST_F(AddOnInterface, MenusHandlersAndProjectEvents)
{
    ASSERT_EQ(ACAPI_Register_Menu(300, 0, MenuCode_UserDef, MenuFlag_InsertIntoSame), NoError);
    ASSERT_EQ(ACAPI_Install_MenuHandler(300, OnMenu), NoError);
    EXPECT_EQ(Host::Driver::MenuRegistrations().at(0).flags, MenuFlag_InsertIntoSame);
    EXPECT_EQ(Host::Driver::MenuCommand(300, 4), 4);
    EXPECT_EQ(Host::Driver::MenuCommand(301), APIERR_BADID);

    EXPECT_FALSE(Host::Driver::ProjectEvent(APINotify_Quit));
    ASSERT_EQ(ACAPI_Notify_CatchProjectEvent(APINotify_Quit | APINotify_Open, OnEvent), NoError);
    EXPECT_TRUE(Host::Driver::ProjectEvent(APINotify_Quit));
    // APINotify_New is outside the mask caught above, so nothing is delivered.
    EXPECT_FALSE(Host::Driver::ProjectEvent(APINotify_New));
    EXPECT_EQ(events, (std::vector<API_NotifyEventID>{APINotify_Quit}));

    API_MenuItemRef item{300, 1};
    GS::UniString text("TEST");
    GSFlags flags = API_MenuItemChecked;
    EXPECT_EQ(ACAPI_Interface(APIIo_SetMenuItemTextID, &item, &text), NoError);
    EXPECT_EQ(ACAPI_Interface(APIIo_SetMenuItemFlagsID, &item, &flags), NoError);
    flags = 0;
    EXPECT_EQ(ACAPI_Interface(APIIo_GetMenuItemFlagsID, &item, &flags), NoError);
    EXPECT_EQ(flags, API_MenuItemChecked);
    EXPECT_EQ(Host::Driver::MenuItemText(300, 1), GS::UniString("TEST"));
}

} // namespace

TEST(FileTypes, SearchedAndAddedByGroup)
{
    FTM::FileTypeManager manager("MyManager");
    const FTM::FileType image("Image", "png;jpg;gif");
    EXPECT_EQ(manager.SearchForType(image), FTM::UnknownType);
    const FTM::TypeID added = manager.AddType(image, FTM::RootGroup);
    EXPECT_NE(added, FTM::UnknownType);
    EXPECT_EQ(manager.SearchForType(image, FTM::RootGroup), added);
    EXPECT_EQ(manager.SearchForType(image, 7), FTM::UnknownType);
}

} // namespace test_AddOnInterface
