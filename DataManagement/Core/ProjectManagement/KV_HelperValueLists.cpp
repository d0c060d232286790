/*
 * Updates an existing value-list entry from another entry that has the same string value. Because
 * the template is defined in this source, only the vector form instantiated at its end can be
 * linked from other files.
 */
#include "KV_Helper.h"

#include <vector>

#include "KV_Enumeration.h"

namespace Korvalith_internal {

template <class EntryList>
bool KV_Helper::ReplaceEnumOnStringValue(EntryList& entries, KV_Enumeration* entry)
{
    const std::wstring stringValue = entry->GetStringValue();
    for (KV_Enumeration* element : entries)
    {
        // Null elements are skipped; entry itself is dereferenced above and must not be null.
        if (element && element->GetStringValue() == stringValue)
        {
            element->SetLabel(entry->GetLabel());
            element->SetIsActive(entry->IsActive());
            element->SetDefault(entry->IsDefault());
            return true;
        }
    }
    return false;
}

template bool KV_Helper::ReplaceEnumOnStringValue(std::vector<KV_Enumeration*>& entries, KV_Enumeration* entry);

} // namespace Korvalith_internal
