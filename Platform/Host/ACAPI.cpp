/*
 * Implements the host's add-on calls over the shared state from Get(). Each call first passes
 * through Record, which logs its name, detail and result and can fail the call once on request.
 * The registration calls store menus, handlers and the project-event handler in that state. The
 * five request functions forward to Request, and resources and the bundle folder are read from the
 * same state.
 */
#include "HostState.h"

#include <cstdio>

using namespace Host;

namespace Host {

GSErrCode Record(const std::string& name, const std::string& detail, const std::string& request)
{
    State& state = Get();
    GSErrCode result = NoError;
    // An armed failure hits the next call when its name is empty, equals the function name, or
    // equals the request code text. For example, with "SAVE" set, the next
    // ACAPI_Environment('SAVE') returns it.
    if (state.failNext != NoError
        && (state.failNextName.empty() || state.failNextName == name
            || (!request.empty() && state.failNextName == request)))
    {
        result = state.failNext;
        state.failNext = NoError;
        // One-shot: the failure is disarmed as soon as it is used.
        state.failNextName.clear();
    }
    // Every call is recorded, failed ones too, with the result it returns here.
    state.calls.push_back({name, detail, result});
    return result;
}

std::string CodeText(std::int32_t code)
{
    std::string text;
    // Highest byte first, reversing ACAPI_Code: ACAPI_Code("SAVE") turns back into "SAVE".
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(static_cast<char>((code >> shift) & 0xFF));
    return text;
}

// The code, and for 'SAVE' its picture parameters, so that tests can read them back.
std::string RequestDetail(std::int32_t code, const void* par2)
{
    std::string detail = CodeText(code);
    if (code == APIDo_SaveID && par2 != nullptr)
    {
        // par2 is read as picture parameters only for 'SAVE'.
        const auto* picture = static_cast<const API_SavePars_Picture*>(par2);
        detail += " depth " + std::to_string(picture->colorDepth) + " dithered " + std::to_string(picture->dithered)
                  + " 2D " + std::to_string(picture->view2D) + " crop " + std::to_string(picture->crop) + " highlight "
                  + std::to_string(picture->keepSelectionHighlight);
    }
    return detail;
}

} // namespace Host

GSErrCode ACAPI_Register_Menu(short menuStrResID, short promptStrResID, int menuPosCode, GSFlags menuFlags)
{
    const GSErrCode failure = Record("ACAPI_Register_Menu", std::to_string(menuStrResID));
    // An injected failure returns before anything is stored.
    if (failure != NoError)
        return failure;
    Get().menuRegistrations.push_back({menuStrResID, promptStrResID, menuPosCode, menuFlags});
    std::string texts;
    // When present, the first string of the menu's resource is appended, quoted, to the log line.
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
    // The map keeps one handler per id, but installing the same id twice lists it twice in the
    // order.
    Get().menuHandlerOrder.push_back(menuStrResID);
    Log("install menu handler " + std::to_string(menuStrResID));
    return NoError;
}

GSErrCode ACAPI_Notify_CatchProjectEvent(GSFlags eventTypes, APIProjectEventHandlerProc* handlerProc)
{
    const GSErrCode failure = Record("ACAPI_Notify_CatchProjectEvent", std::to_string(eventTypes));
    if (failure != NoError)
        return failure;
    // A null handler clears the mask, so no events are asked for.
    Get().projectEventMask = handlerProc != nullptr ? eventTypes : 0;
    Get().projectEventHandler = handlerProc;
    return NoError;
}

namespace Host {
GSErrCode Request(std::int32_t code, void* par1, void* par2);
}

GSErrCode ACAPI_Environment(std::int32_t code, void* par1, void* par2, void*)
{
    const GSErrCode failure = Record("ACAPI_Environment", RequestDetail(code, par2), CodeText(code));
    // The request code text is passed so that an armed failure can name a request; par3 is
    // ignored.
    return failure != NoError ? failure : Request(code, par1, par2);
}

GSErrCode ACAPI_Interface(std::int32_t code, void* par1, void* par2, void*)
{
    const GSErrCode failure = Record("ACAPI_Interface", RequestDetail(code, par2), CodeText(code));
    return failure != NoError ? failure : Request(code, par1, par2);
}

GSErrCode ACAPI_Database(std::int32_t code, void* par1, void* par2, void*)
{
    const GSErrCode failure = Record("ACAPI_Database", RequestDetail(code, par2), CodeText(code));
    return failure != NoError ? failure : Request(code, par1, par2);
}

GSErrCode ACAPI_Automate(std::int32_t code, void* par1, void* par2, void*)
{
    const GSErrCode failure = Record("ACAPI_Automate", RequestDetail(code, par2), CodeText(code));
    return failure != NoError ? failure : Request(code, par1, par2);
}

GSErrCode ACAPI_Goodies(std::int32_t code, void* par1, void* par2, void*)
{
    const GSErrCode failure = Record("ACAPI_Goodies", RequestDetail(code, par2), CodeText(code));
    return failure != NoError ? failure : Request(code, par1, par2);
}

GSResModule ACAPI_GetOwnResModule()
{
    // Fixed value; ACAPI_Resource_GetLocStr ignores the module it is given.
    return 1;
}

GSErrCode ACAPI_GetOwnLocation(IO::Location* location)
{
    const GSErrCode failure = Record("ACAPI_GetOwnLocation", "");
    if (failure != NoError)
        return failure;
    // An unset bundle folder gives APIERR_GENERAL.
    if (location == nullptr || Get().bundleFolder.empty())
        return APIERR_GENERAL;
    *location = IO::Location(GS::UniString(Get().bundleFolder));
    return NoError;
}

bool ACAPI_Resource_GetLocStr(GS::UniString* text, short resID, short index, GSResModule)
{
    const auto found = Get().strings.find(resID);
    // Indexes count from 1, so index 1 reads element 0. Zero, a negative index or one past the
    // size returns false.
    if (text == nullptr || found == Get().strings.end() || index < 1 ||
        static_cast<std::size_t>(index) > found->second.size())
        return false;
    *text = found->second[index - 1];
    return true;
}
