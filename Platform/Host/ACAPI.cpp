#include "HostState.h"

#include <cstdio>

using namespace Host;

namespace Host {

GSErrCode Record(const std::string& name, const std::string& detail)
{
    State& state = Get();
    GSErrCode result = NoError;
    if (state.failNext != NoError && (state.failNextName.empty() || state.failNextName == name)) {
        result = state.failNext;
        state.failNext = NoError;
        state.failNextName.clear();
    }
    state.calls.push_back({name, detail, result});
    return result;
}

std::string CodeText(std::int32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(static_cast<char>((code >> shift) & 0xFF));
    return text;
}

} // namespace Host

GSErrCode ACAPI_Register_Menu(short menuStrResID, short promptStrResID, int menuPosCode, GSFlags menuFlags)
{
    const GSErrCode failure = Record("ACAPI_Register_Menu", std::to_string(menuStrResID));
    if (failure != NoError)
        return failure;
    Get().menuRegistrations.push_back({menuStrResID, promptStrResID, menuPosCode, menuFlags});
    std::string texts;
    const auto found = Get().menus.find(menuStrResID);
    if (found != Get().menus.end() && !found->second.empty())
        texts = " \"" + found->second.front().ToUtf8() + "\"";
    Log("register menu " + std::to_string(menuStrResID) + " flags " + std::to_string(menuFlags) + texts);
    return NoError;
}

GSErrCode ACAPI_Install_MenuHandler(short menuStrResID, APIMenuCommandProc* handlerProc)
{
    const GSErrCode failure = Record("ACAPI_Install_MenuHandler", std::to_string(menuStrResID));
    if (failure != NoError)
        return failure;
    if (handlerProc == nullptr)
        return APIERR_BADPARS;
    Get().menuHandlers[menuStrResID] = handlerProc;
    Get().menuHandlerOrder.push_back(menuStrResID);
    Log("install menu handler " + std::to_string(menuStrResID));
    return NoError;
}

GSErrCode ACAPI_Notify_CatchProjectEvent(GSFlags eventTypes, APIProjectEventHandlerProc* handlerProc)
{
    const GSErrCode failure = Record("ACAPI_Notify_CatchProjectEvent", std::to_string(eventTypes));
    if (failure != NoError)
        return failure;
    Get().projectEventMask = handlerProc != nullptr ? eventTypes : 0;
    Get().projectEventHandler = handlerProc;
    return NoError;
}

GSErrCode ACAPI_Environment(std::int32_t code, void* par1, void*, void*)
{
    const GSErrCode failure = Record("ACAPI_Environment", CodeText(code));
    if (failure != NoError)
        return failure;
    State& state = Get();
    if (code == APIEnv_ApplicationID) {
        auto* info = static_cast<API_ServerApplicationInfo*>(par1);
        if (info == nullptr)
            return APIERR_BADPARS;
        info->serverApplication = state.applicationId;
        info->mainVersion = state.mainVersion;
        info->releaseVersion = state.releaseVersion;
        info->buildNum = state.buildNumber;
        return NoError;
    }
    return APIERR_BADID;
}

GSErrCode ACAPI_Interface(std::int32_t code, void* par1, void* par2, void*)
{
    const GSErrCode failure = Record("ACAPI_Interface", CodeText(code));
    if (failure != NoError)
        return failure;
    auto* ref = static_cast<API_MenuItemRef*>(par1);
    if (ref == nullptr)
        return APIERR_BADPARS;
    MenuItemState& item = Get().menuItems[{ref->menuResID, ref->itemIndex}];
    if (code == APIIo_SetMenuItemTextID) {
        if (par2 == nullptr)
            return APIERR_BADPARS;
        item.text = *static_cast<const GS::UniString*>(par2);
        return NoError;
    }
    if (code == APIIo_GetMenuItemFlagsID || code == APIIo_SetMenuItemFlagsID) {
        auto* flags = static_cast<GSFlags*>(par2);
        if (flags == nullptr)
            return APIERR_BADPARS;
        if (code == APIIo_GetMenuItemFlagsID)
            *flags = item.flags;
        else
            item.flags = *flags;
        return NoError;
    }
    return APIERR_BADID;
}

GSResModule ACAPI_GetOwnResModule()
{
    return 1;
}

GSErrCode ACAPI_GetOwnLocation(IO::Location* location)
{
    const GSErrCode failure = Record("ACAPI_GetOwnLocation", "");
    if (failure != NoError)
        return failure;
    if (location == nullptr || Get().bundleFolder.empty())
        return APIERR_GENERAL;
    *location = IO::Location(GS::UniString(Get().bundleFolder));
    return NoError;
}

bool ACAPI_Resource_GetLocStr(GS::UniString* text, short resID, short index, GSResModule)
{
    const auto found = Get().strings.find(resID);
    if (text == nullptr || found == Get().strings.end() || index < 1 ||
        static_cast<std::size_t>(index) > found->second.size())
        return false;
    *text = found->second[index - 1];
    return true;
}
