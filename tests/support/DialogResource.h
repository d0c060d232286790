#pragma once

// A dialog's items as the shipped resource file lists them, to hold a
// dialog's named items to the file.
#include "support/AddOnBundle.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

namespace test_support {

// The kinds of the dialog's items in the built bundle's resource file, item 1 first.
inline std::vector<std::string> ResourceItemKinds(short dialogId)
{
    const std::string file = test_support::BundleDir() + "/Contents/Resources/Topiqa.rsrc.json";
    rapidjson::Document resources;
    resources.Parse(ReadFile(file).c_str());
    std::vector<std::string> kinds;
    const std::string id = std::to_string(dialogId);
    if (resources.HasParseError() || !resources.IsObject() || !resources.HasMember("dialogs")
        || !resources["dialogs"].HasMember(id.c_str()))
    {
        ADD_FAILURE() << "no dialog " << id << " in " << file;
        return kinds;
    }
    for (const auto& item : resources["dialogs"][id.c_str()]["items"].GetArray())
        kinds.push_back(item["kind"].GetString());
    return kinds;
}

// Every item of the dialog, in resource order, with its name's number and its kind.
inline void ExpectNamedItems(short dialogId, const std::vector<std::pair<short, std::string>>& named)
{
    const std::vector<std::string> kinds = ResourceItemKinds(dialogId);
    EXPECT_EQ(named.size(), kinds.size()) << "the resource has another number of items";
    for (std::size_t at = 0; at < named.size() && at < kinds.size(); ++at)
    {
        EXPECT_EQ(named[at].first, static_cast<short>(at + 1)) << "entry " << at + 1 << " of the table";
        EXPECT_EQ(named[at].second, kinds[at]) << "item " << named[at].first;
    }
}

} // namespace test_support
