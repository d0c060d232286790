#include "KV_Component.h"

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

std::wstring KV_Component::GetIfcGlobalId() const
{
    return std::wstring(Record().ifcGuid);
}

std::wstring KV_Component::GetColor() const
{
    return std::wstring(Record().color);
}

void KV_Component::SetColor(const std::wstring& color)
{
    component& record = Record();
    size_t i = 0;
    for (; i < static_cast<size_t>(component::COLOR_LENGTH) && i < color.size(); ++i)
        record.color[i] = color[i];
    for (; i <= static_cast<size_t>(component::COLOR_LENGTH); ++i)
        record.color[i] = L'\0';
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
