#pragma once

#include "ACAPI.h"

#include <string>

namespace Host {

// Loads an add-on bundle as the host does: the module with dlopen, its
// resources, then the entry points in their order.
class AddOnLoader
{
public:
    AddOnLoader() = default;
    ~AddOnLoader();
    AddOnLoader(const AddOnLoader&) = delete;
    AddOnLoader& operator=(const AddOnLoader&) = delete;

    // The module is <bundle>/<bundle name without ".bundle">.so. False with a
    // reason when it cannot be loaded or lacks an entry point; a module that
    // declines to register is loaded but not registered.
    bool Load(const std::string& bundleFolder, std::string* error);
    bool IsLoaded() const { return handle != nullptr; }
    bool IsRegistered() const { return registered; }
    // Calls FreeData and unloads the module.
    void Unload();
    // A function the module exports beyond its entry points (HostScriptHooks.h); nullptr when no
    // module is loaded or it exports none of that name.
    template <typename Proc>
    Proc* Find(const char* name) const
    {
        return reinterpret_cast<Proc*>(Symbol(name));
    }

private:
    void* Symbol(const char* name) const;

    void* handle = nullptr;
    bool registered = false;
    FreeDataProc* freeData = nullptr;
};

} // namespace Host
