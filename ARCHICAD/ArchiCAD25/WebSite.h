#pragma once

// The maker's web site; help and release-history pages lie below it.
namespace WebSite {
constexpr const char* Address = "https://www.korvalith.com/";
} // namespace WebSite
