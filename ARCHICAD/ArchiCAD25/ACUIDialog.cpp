#include "ACUIDialog.h"

#include "ACAPI.h"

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

} // namespace ACUI
} // namespace VarzoLib
