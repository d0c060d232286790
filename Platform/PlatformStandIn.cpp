// Anchor of the platform stand-in library; the stand-ins live beside it.
namespace Platform {
int StandInLibraryVersion() { return 1; }
}
