// Module handles and the plug-in loader.
//
// Every plug-in library gets a module handle (HINSTANCE) from the host when it is loaded; the
// library passes it back whenever it asks for one of its resources (host/resources.h keeps the
// tables by handle), and the host keeps a record per handle with the library's path. Code
// linked straight into a program (the application, a test) can make a handle for itself the
// same way.
//
// The loader opens each library of a plug-in folder, checks that it is a plug-in of this host,
// starts it and registers its classes in the ClassDirectory. Libraries it cannot use are
// skipped with a one-line message each, returned to the caller to show.
#pragma once

#include "host/classdesc.h"

#include <memory>
#include <string>
#include <vector>

// What the host knows of one module handle.
struct ModuleRecord {
    HINSTANCE hInstance = nullptr;
    std::string path; // the library's file, or the name the registering code gave
};

// A new, never reused, non-null handle for a module at path.
HINSTANCE CreateModuleHandle(const std::string& path);
// Forgets the handle and the resources registered under it; later look-ups find nothing.
void ReleaseModuleHandle(HINSTANCE h);
// The record of a live handle, or none. Valid until the handle is released.
ModuleRecord* FindModule(HINSTANCE h);

// One plug-in library the loader has started.
struct PluginLibrary {
    std::string path;                // as opened
    std::string fileName;            // the path's last component
    std::string description;         // LibDescription
    HINSTANCE hInstance = nullptr;   // its module handle
    std::vector<ClassDesc*> classes; // the descriptors registered for it, in LibClassDesc order
    void* handle = nullptr;          // the dynamic loader's handle
    DllMainFn dllMain = nullptr;
};

// Loads plug-in libraries and unloads them again (all of them when it is destroyed). Objects
// created from a library's classes must be deleted before the library is unloaded.
class PluginLoader {
public:
    PluginLoader() = default;
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Loads every plug-in library in folder (see IsPluginFileName), in byte order of the file
    // names. Appends one line to messages for every file skipped (and for a folder that cannot
    // be read); the others load regardless. Returns the number of libraries loaded.
    int LoadFolder(const std::string& folder, std::vector<std::string>& messages);
    // Loads one library. Returns false with a one-line message naming the file when the file is
    // not loadable, lacks one of the entry points DllMain, LibDescription, LibNumberClasses,
    // LibClassDesc, LibVersion, answers a LibVersion other than HOST_PLUGIN_VERSION, fails its
    // start-up or is loaded already. A library that loads may still leave a warning in message
    // (a class index without a descriptor); message is empty otherwise.
    bool LoadPlugin(const std::string& path, std::string& message);
    // Unregisters the library's classes, tells it it is detached, releases its module handle and
    // closes it. False when no library of that file name is loaded.
    bool Unload(const std::string& fileName);
    // Unloads every library, the last loaded first.
    void UnloadAll();

    const std::vector<std::unique_ptr<PluginLibrary>>& Libraries() const { return libraries; }
    const PluginLibrary* FindLibrary(const std::string& fileName) const;
    const PluginLibrary* FindLibrary(HINSTANCE h) const;

    // Whether a file name has a plug-in extension: ".dl" and one more letter other than "l"
    // (.dlm modifiers, .dlu utilities, .dlo objects, .dle exporters ...), in any case.
    static bool IsPluginFileName(const std::string& fileName);

private:
    void unload(PluginLibrary& lib);
    std::vector<std::unique_ptr<PluginLibrary>> libraries;
};
