#pragma once

#include <cstdint>

#include "KV_Component.h"

namespace Korvalith_internal {

class KV_ViewPoint;

// Walks a viewpoint's components in GlobalId order, independently of the
// viewpoint's own cursor. It does not fetch a server viewpoint's components.
class KV_ComponentIterator
{
public:
    explicit KV_ComponentIterator(KV_ViewPoint* viewPoint);

    // Back to the first component; code NotSet when there is none.
    void First();
    // False past the last component.
    bool Next();
    bool IsDone() const;
    // The view of the current component (of the last one once past the end);
    // code NotSet when the viewpoint has no components. The view is bound afresh,
    // so it stays usable after the store has grown.
    KV_Component* GetComponent();

private:
    KV_ViewPoint* m_viewPoint;
    std::uint64_t m_position = 0;
    KV_Component m_view;
};

} // namespace Korvalith_internal
