#pragma once

// What a call throws: the code and text of the KV_Exception, and expectations on them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KV_Exception.h"
#include "StringConversions.h"

namespace test_support {

// What a call threw as KV_Exception: code None, status 0 and empty when it threw none.
struct Thrown
{
    KV_ErrorCode code = KV_ErrorCode::None;
    int httpStatus = 0;
    std::string what;
};

inline Thrown ThrownBy(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Korvalith_internal::KV_Exception& e)
    {
        return {e.GetErrorCode(), e.GetHtmlErrorCode(), e.what()};
    }
    return {};
}

// The code of the KV_Exception the call throws, None when none; its whole message into `message` when given.
inline KV_ErrorCode CodeOf(const std::function<void()>& call, std::wstring* message = nullptr)
{
    const Thrown thrown = ThrownBy(call);
    if (message != nullptr)
        *message = VARZO::StringConversions::StringToWstring(thrown.what);
    return thrown.code;
}

// The text inside "KV_Exception: <code> (<text>)" of what the call throws; empty when it throws none.
inline std::wstring TextOf(const std::function<void()>& call)
{
    std::wstring message;
    CodeOf(call, &message);
    const std::size_t open = message.find(L'(');
    return open == std::wstring::npos ? message : message.substr(open + 1, message.size() - open - 2);
}

// Expects a KV_Exception with this code, no HTTP status and, when given, this text in its message.
inline void ExpectCode(KV_ErrorCode code, const std::function<void()>& call, const std::wstring& text = L"")
{
    try
    {
        call();
        ADD_FAILURE() << "no exception, expected code " << code;
    }
    catch (const Korvalith_internal::KV_Exception& e)
    {
        EXPECT_EQ(code, e.GetErrorCode()) << e.what();
        EXPECT_EQ(0, e.GetHtmlErrorCode()) << e.what();
        if (!text.empty())
        {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(VARZO::StringConversions::WstringToString(text)))
                << e.what();
        }
    }
}

} // namespace test_support
