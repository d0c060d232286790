#pragma once

// JSON documents from the test's own texts.
#include <gtest/gtest.h>

#include <string>

#include <rapidjson/document.h>

#include "JsonHelper.h"

namespace test_support {

// A UTF-8 document; a text that does not parse fails the test.
inline rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// A wide document as the server merge reads them; what the text holds is left to the code under test.
inline Korvalith_internal::WDocument Parse(const wchar_t* text)
{
    Korvalith_internal::WDocument document;
    document.Parse(text);
    return document;
}

} // namespace test_support
