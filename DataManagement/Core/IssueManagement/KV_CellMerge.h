#pragma once

#include <string>

#include "JsonHelper.h"
#include "KV_Value.h"

namespace Korvalith_internal {

// Server merge of one JSON member into a cell: only a member that is present
// with the cell's type is merged; anything else leaves the cell as it is.
inline void MergeCell(const WValue& value, const wchar_t* name, KV_Value<unsigned>& cell, bool force)
{
    unsigned number = 0;
    if (JsonHelper::GetAsUnsignedInteger(value, name, number))
        cell.Merge(number, force);
}

inline void MergeCell(const WValue& value, const wchar_t* name, KV_Value<double>& cell, bool force)
{
    double number = 0.0;
    if (JsonHelper::GetAsDouble(value, name, number))
        cell.Merge(number, force);
}

inline void MergeCell(const WValue& value, const wchar_t* name, KV_Value<std::wstring>& cell, bool force)
{
    std::wstring text;
    if (JsonHelper::GetAsString(value, name, text))
        cell.Merge(text, force);
}

inline void MergeCell(const WValue& value, const wchar_t* name, KV_Value<bool>& cell, bool force)
{
    bool flag = false;
    if (JsonHelper::GetAsBool(value, name, flag))
        cell.Merge(flag, force);
}

} // namespace Korvalith_internal
