// Loads the login library the way the host loads an add-on (locally, its
// symbols not global) and exits 0 when the window module loads beside it and
// a display is there, 1 when not, 2 when the library itself does not load.
//
//   login_module_probe LIBRARY

#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: login_module_probe LIBRARY\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    // CanShowLoginForm(), which loads the window module.
    using Available = bool (*)();
    const auto available = reinterpret_cast<Available>(dlsym(library, "_Z16CanShowLoginFormv"));
    return available != nullptr && available() ? 0 : 1;
}
