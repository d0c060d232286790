/*
 * Loads an add-on from a bundle folder with dlopen and runs its entry points. The module must
 * export four of them, and the host's versions from the shared state go to CheckEnvironment.
 * RegisterInterface and then Initialize run only when the module agrees to register. A loader
 * holds at most one module, so Unload must come before the next Load.
 */
#include "AddOnLoader.h"

#include "HostDriver.h"
#include "HostState.h"

#include <dlfcn.h>

namespace Host {

AddOnLoader::~AddOnLoader()
{
    Unload();
}

bool AddOnLoader::Load(const std::string& bundleFolder, std::string* error)
{
    auto fail = [error](const std::string& reason) {
        if (error != nullptr)
            *error = reason;
        return false;
    };
    if (handle != nullptr)
        return fail("an add-on is already loaded");
    std::string folder = bundleFolder;
    // Trailing slashes are trimmed, keeping a lone "/", so rfind finds the bundle's own name:
    // "/a/Foo.bundle/" becomes "/a/Foo.bundle", the name "Foo" and the module
    // "/a/Foo.bundle/Foo.so". With no slash, rfind's npos plus one wraps to 0, so the whole text
    // is the name.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string name = folder.substr(folder.rfind('/') + 1);
    const std::string suffix = ".bundle";
    // The suffix is cut only when the name is longer than it, so a folder called exactly ".bundle"
    // keeps its name.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.erase(name.size() - suffix.size());
    std::string reason;
    if (!Driver::SetBundleFolder(folder, &reason))
        return fail(reason);
    const std::string module = folder + "/" + name + ".so";
    // RTLD_NOW resolves every symbol now, so a missing import fails here and not at a later call;
    // RTLD_LOCAL keeps the module's symbols out of other modules' lookups.
    void* loaded = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded == nullptr) {
        const char* text = dlerror();
        return fail(text != nullptr ? text : "cannot load " + module);
    }
    auto* checkEnvironment = reinterpret_cast<CheckEnvironmentProc*>(dlsym(loaded, "CheckEnvironment"));
    auto* registerInterface = reinterpret_cast<RegisterInterfaceProc*>(dlsym(loaded, "RegisterInterface"));
    auto* initialize = reinterpret_cast<InitializeProc*>(dlsym(loaded, "Initialize"));
    auto* release = reinterpret_cast<FreeDataProc*>(dlsym(loaded, "FreeData"));
    // A module lacking any of the four is closed again, so handle stays null and Load may be tried
    // anew.
    if (checkEnvironment == nullptr || registerInterface == nullptr || initialize == nullptr || release == nullptr) {
        dlclose(loaded);
        return fail("the module lacks an entry point: " + module);
    }
    // From here the module counts as loaded, so a module that declines is still closed by Unload,
    // though FreeData is skipped for it.
    handle = loaded;
    freeData = release;
    API_EnvirParams environment;
    environment.serverInfo.serverApplication = Get().applicationId;
    environment.serverInfo.mainVersion = Get().mainVersion;
    environment.serverInfo.releaseVersion = Get().releaseVersion;
    environment.serverInfo.buildNum = Get().buildNumber;
    // Declining still returns true, with registered left false.
    if (checkEnvironment(&environment) == APIAddon_DontRegister) {
        Log("add-on not registered");
        return true;
    }
    registered = true;
    Log("add-on registered: " + environment.addOnName.ToUtf8());
    // The two results are only logged, so Load reports success whatever they return.
    const GSErrCode registration = registerInterface();
    const GSErrCode initialisation = initialize();
    Log("register interface " + std::to_string(registration) + ", initialize " + std::to_string(initialisation));
    return true;
}

void* AddOnLoader::Symbol(const char* name) const { return handle != nullptr ? dlsym(handle, name) : nullptr; }

void AddOnLoader::Unload()
{
    if (handle == nullptr)
        return;
    // FreeData runs only for a registered module, before its shared-state entries are cleared and
    // before dlclose.
    if (registered && freeData != nullptr)
        Log("free data " + std::to_string(freeData()));
    // Nothing of the module may be called after it is gone.
    State& state = Get();
    state.menuHandlers.clear();
    state.projectEventHandler = nullptr;
    state.projectEventMask = 0;
    state.paletteCallbacks.clear();
    state.open.clear();
    dlclose(handle);
    // Resetting all three members lets Load accept another bundle.
    handle = nullptr;
    registered = false;
    freeData = nullptr;
}

} // namespace Host
