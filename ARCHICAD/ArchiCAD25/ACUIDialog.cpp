/*
 * Stores a dialog resource with its callback and runs it modally. Host messages arrive at
 * Dispatch, which passes them to the owner's handler and turns any exception into a logged answer
 * of 0.
 */
#include "ACUIDialog.h"

#include "ACAPI.h"
#include "DroppedException.h"

namespace VarzoLib {
namespace ACUI {

bool Dialog::Initialize(short resourceId, DGDialCallBack callback, DGUserData userData)
{
    m_resourceId = resourceId;
    m_callback = callback;
    m_userData = userData;
    return true;
}

bool Dialog::Show()
{
    DGModalDialog(ACAPI_GetOwnResModule(), m_resourceId, ACAPI_GetOwnResModule(), m_callback, m_userData);
    return true;
}

short Dialog::Dispatch(short message, short dialId, short item, DGUserData userData, DGMessageData data) noexcept
{
    // userData is the Dialog that the template Initialize passed in, so that object must outlive
    // the dialog's run.
    const Dialog* dialog = reinterpret_cast<const Dialog*>(userData);
    try
    {
        return dialog->m_handle(dialog->m_owner, DialogMessage{message, dialId, item, data});
    }
    catch (...)
    {
        LogDroppedException(dialog->m_where);
        return 0;
    }
}

} // namespace ACUI
} // namespace VarzoLib
