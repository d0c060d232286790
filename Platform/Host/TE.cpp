/*
 * Measures text at a fixed 7 pixels per UTF-16 unit, so "abc" gives 21.0.
 */
#include "TE.h"

namespace TE {

double Font::GetTextWidth(const GS::UniString& text) const { return 7.0 * static_cast<double>(text.ToU16().size()); }

} // namespace TE
