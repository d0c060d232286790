// Links the lowest layer from outside the project: an empty layer library
// leaves the call unresolved.
#include "StringConversions.h"

int main() { return VARZO::StringConversions::WstringToString(L"layer") == "layer" ? 0 : 1; }
