#pragma once

#include <string>

namespace Host {

// The host's stand-in for an interactive screen grab: writes the front
// window's picture as PNG to the path, or reports that the user cancelled.
bool GrabScreen(const std::string& pngPath);

} // namespace Host
