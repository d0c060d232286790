#pragma once

// The host's text engine, as far as dialogs measure text with it.

#include "UniString.h"

namespace TE {

// A font of the text engine. The stand-in draws no text, so every font measures alike.
class Font
{
public:
    // The text's width in pixels; the stand-in's fixed rule: 7 per UTF-16 unit, whatever the text.
    double GetTextWidth(const GS::UniString& text) const;
};

} // namespace TE
