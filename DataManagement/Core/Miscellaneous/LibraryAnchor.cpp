// Placeholder translation unit so the library always has a source.
namespace Korvalith_internal { int LibraryAnchor() { return 0; } }
