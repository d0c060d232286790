/*
 * Gives a view that reads and writes one component record through a pointer bound with Reference.
 * The view owns nothing, and every accessor goes through Record, which refuses an unbound view.
 * Texts are widened one byte a character. A new colour is narrowed by
 * KV_ComponentStore::NarrowColour straight into the record.
 */
#include "KV_Component.h"

#include <cstring>

#include "KV_ComponentStore.h"
#include "KV_Exception.h"
#include "KV_ViewPoint.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

KV_Component::KV_Component() = default;

KV_Component::KV_Component(KV_ViewPoint* viewPoint)
    : m_viewPoint(viewPoint)
{
}

void KV_Component::Reference(component* record)
{
    m_record = record;
}

KV_Component::component* KV_Component::GetReference() const
{
    return m_record;
}

KV_ViewPoint* KV_Component::GetViewPoint() const
{
    return m_viewPoint;
}

KV_Component::component& KV_Component::Record() const
{
    // An unbound view (a store that was emptied) must not be read through.
    if (m_record == nullptr)
        throw KV_Exception(KV_ErrorCode::NotSet, L"Component not set", 0);
    return *m_record;
}

namespace {

// The record's texts are ASCII: each byte is one character.
std::wstring Widen(const char* text)
{
    // strlen stays bounded because both record fields are zero-terminated.
    return std::wstring(text, text + std::strlen(text));
}

} // namespace

std::wstring KV_Component::GetIfcGlobalId() const
{
    return Widen(Record().ifcGuid);
}

std::wstring KV_Component::GetColor() const
{
    return Widen(Record().color);
}

void KV_Component::SetColor(const std::wstring& color)
{
    KV_ComponentStore::NarrowColour(color.c_str(), Record().color);
    // A view built with the default constructor has no viewpoint, so the change goes unmarked.
    if (m_viewPoint != nullptr)
        m_viewPoint->MarkChanged(true);
}

bool KV_Component::IsSelected() const
{
    return Record().selected;
}

void KV_Component::SetSelected(bool selected)
{
    Record().selected = selected;
}

bool KV_Component::IsVisible() const
{
    return Record().visible;
}

void KV_Component::SetVisible(bool visible)
{
    Record().visible = visible;
}

} // namespace Korvalith_internal
