/*
 * Walks a viewpoint's components by position, keeping its own position and view. It asks
 * GetInternalComponent for each record afresh, so the view never keeps a pointer across growth of
 * the store.
 */
#include "KV_ComponentIterator.h"

#include "KV_Exception.h"
#include "KV_ViewPoint.h"
#include "KV_ErrorMessages.h"

namespace Korvalith_internal {

KV_ComponentIterator::KV_ComponentIterator(KV_ViewPoint* viewPoint)
    : m_viewPoint(viewPoint)
    , m_view(viewPoint)
{
}

void KV_ComponentIterator::First()
{
    m_position = 0;
    m_view.Reference(m_viewPoint->GetInternalComponent(0));
}

bool KV_ComponentIterator::Next()
{
    ++m_position;
    // The end of a walk is routine: no exception (and no log line) for it.
    const std::uint64_t count = m_viewPoint->GetNumberOfComponents();
    // With 3 components, Next binds positions 1 and 2, then returns false at 3. A count of zero is
    // left to GetInternalComponent, and only its OutOfRange is read as the end.
    if (count > 0 && m_position >= count)
        return false;
    try
    {
        m_view.Reference(m_viewPoint->GetInternalComponent(m_position));
        return true;
    }
    catch (const KV_Exception& exception)
    {
        if (exception.GetErrorCode() == KV_ErrorCode::OutOfRange)
            return false;
        throw;
    }
}

bool KV_ComponentIterator::IsDone() const
{
    return m_position >= m_viewPoint->GetNumberOfComponents();
}

KV_Component* KV_ComponentIterator::GetComponent()
{
    const std::uint64_t count = m_viewPoint->GetNumberOfComponents();
    if (count == 0)
        throw KV_Exception(KV_ErrorCode::NotSet, L"Component collection is empty", 0);
    // Clamped: with 3 components and position 5, the record at position 2 is bound.
    m_view.Reference(m_viewPoint->GetInternalComponent(m_position < count ? m_position : count - 1));
    return &m_view;
}

} // namespace Korvalith_internal
