#pragma once

#include "DG.h"

namespace VarzoLib {
namespace ACUI {

// The size kind that asks DGGetDialogClientSize for the client area.
constexpr short ClientAreaSize = 2;

// One message as the host hands it to a dialog's callback.
struct DialogMessage
{
    short message;
    short dialId;
    short item;
    DGMessageData data;
};

// Runs one of the add-on's dialog resources as a modal dialog; the dialog
// object keeps the holder as a member and reads the user's choice itself.
class Dialog
{
public:
    Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Stores the resource, the static callback and its user data; always true.
    bool Initialize(short resourceId, DGDialCallBack callback, DGUserData userData);
    // The shared callback: each message goes to owner.OnMessage(DialogMessage), which answers
    // the messages it knows and 0 for the rest. An exception stops at this boundary, is logged
    // under where ("Class::Function") and answers 0, which leaves the dialog as it is. Owner
    // befriends Dialog when OnMessage is private. Always true.
    template <class Owner>
    bool Initialize(short resourceId, Owner& owner, const char* where)
    {
        m_owner = &owner;
        m_handle = &Handle<Owner>;
        m_where = where;
        return Initialize(resourceId, &Dispatch, reinterpret_cast<DGUserData>(this));
    }
    // Runs the dialog to its end; true once it has closed, whatever its result.
    bool Show();

    // The host's entry of the shared callback; userData is the Dialog.
    static short Dispatch(short message, short dialId, short item, DGUserData userData, DGMessageData data) noexcept;

private:
    template <class Owner>
    static short Handle(void* owner, const DialogMessage& message)
    {
        return static_cast<Owner*>(owner)->OnMessage(message);
    }

    short m_resourceId = 0;
    DGDialCallBack m_callback = nullptr;
    DGUserData m_userData = 0;
    void* m_owner = nullptr;
    short (*m_handle)(void*, const DialogMessage&) = nullptr;
    const char* m_where = nullptr;
};

} // namespace ACUI
} // namespace VarzoLib
