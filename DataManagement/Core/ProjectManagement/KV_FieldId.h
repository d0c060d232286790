#pragma once

namespace Korvalith_internal {

// Numbers of the configurable issue fields, as the server lists them.
enum class KV_FieldId : unsigned
{
    None = 0,
    AssignedTo = 1,
    Title = 2,
    TopicStatus = 3,
    TopicType = 4,
    Stage = 5,
    Area = 6,
    Priority = 7,
    Visibility = 8,
    DueDate = 9,
    Description = 10,
    CustomSelect1 = 11,
    CustomSelect2 = 12,
    CustomText1 = 13,
    CustomText2 = 14,
    Labels = 15,
    Approvers = 16
};

} // namespace Korvalith_internal
