// The plug-in loader. A library is opened with every symbol bound at once (a library that
// needs something the host lacks fails here, not in the middle of a scene) and kept local, so
// that the entry points of one plug-in never resolve to another's. An entry point counts only
// when the library itself defines it, not one of the libraries it depends on.
#include "host/plugins.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>

namespace {

// Opens plug-in libraries, checks their entry points and version, starts them and registers their
// class descriptors. LoadFolder picks files by name and passes them to LoadPlugin, which either
// adds a started library to the libraries list or reports in one line why it was skipped.
// Duplicate checks, lookups and unloading all work from that list, and the destructor empties it.
// Unloading runs the steps backwards: descriptors leave the directory, DllMain gets its detach
// call, the module handle is released, and the library is closed last.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// dlerror hands out its message once and then forgets it, so this has to run before any other dl
// call.
std::string lastError() {
    const char* e = dlerror();
    return oneLine(e ? e : "unknown error");
}

// The symbol `name` if the library behind handle defines it itself.
void* ownSymbol(void* handle, const char* name) {
    dlerror();
    // dlsym on a handle also searches the library's dependencies, so a hit may belong to one of
    // them; comparing link maps below settles it.
    void* sym = dlsym(handle, name);
    if (!sym) return nullptr;
    link_map* self = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &self) != 0 || !self) return nullptr;
    Dl_info info;
    link_map* owner = nullptr;
    if (!dladdr1(sym, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP)) return nullptr;
    return owner == self ? sym : nullptr;
}

std::string hexWord(ULONG v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(v));
    return buf;
}

} // namespace

PluginLoader::~PluginLoader() {
    UnloadAll();
}

bool PluginLoader::IsPluginFileName(const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    // Exactly three characters must follow the last dot, which keeps the indexing below in range;
    // a name that is only an extension is refused.
    if (dot == std::string::npos || dot == 0 || fileName.size() - dot != 4) return false;
    auto lower = [&](size_t i) {
        // tolower is undefined for negative values, which a plain char above 127 may be.
        return char(std::tolower(static_cast<unsigned char>(fileName[i])));
    };
    char last = lower(dot + 3);
    // "shape.dlo" and "shape.DLU" pass; "shape.dll" and "shape.dl1" do not.
    return lower(dot + 1) == 'd' && lower(dot + 2) == 'l' && last >= 'a' && last <= 'z' &&
           last != 'l';
}

int PluginLoader::LoadFolder(const std::string& folder, std::vector<std::string>& messages) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        messages.push_back("plug-in folder " + folder + ": " + oneLine(ec.message()));
        return 0;
    }
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        // Kept apart from ec so that a failed type check does not end the listing; the name then
        // stays in and dlopen decides.
        std::error_code typeError;
        if (IsPluginFileName(name) && !it->is_directory(typeError)) names.push_back(name);
    }
    // Names gathered before a listing error are still loaded.
    if (ec) messages.push_back("plug-in folder " + folder + ": " + oneLine(ec.message()));
    // Directory order is unspecified. Sorting makes the load order repeatable, and with it which
    // library wins when two register the same pair of IDs.
    std::sort(names.begin(), names.end());
    int loaded = 0;
    for (const std::string& name : names) {
        std::string message;
        if (LoadPlugin((fs::path(folder) / name).string(), message)) ++loaded;
        // A library that loaded can also leave a message, about missing descriptors.
        if (!message.empty()) messages.push_back(message);
    }
    return loaded;
}

bool PluginLoader::LoadPlugin(const std::string& path, std::string& message) {
    message.clear();
    std::string name = std::filesystem::path(path).filename().string();
    auto skip = [&](const std::string& why) {
        message = oneLine(name + ": skipped, " + why);
        return false;
    };

    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return skip("not a loadable library (" + lastError() + ")");
    // dlopen returns the same handle for a library that is already open, so this also catches one
    // reached by a different path.
    for (const auto& lib : libraries) {
        if (lib->handle == handle) {
            dlclose(handle); // drops only the count this call added
            return skip("already loaded as " + lib->path);
        }
    }

    auto dllMain = reinterpret_cast<DllMainFn>(ownSymbol(handle, "DllMain"));
    auto description = reinterpret_cast<LibDescriptionFn>(ownSymbol(handle, "LibDescription"));
    auto numberClasses =
        reinterpret_cast<LibNumberClassesFn>(ownSymbol(handle, "LibNumberClasses"));
    auto classDesc = reinterpret_cast<LibClassDescFn>(ownSymbol(handle, "LibClassDesc"));
    auto version = reinterpret_cast<LibVersionFn>(ownSymbol(handle, "LibVersion"));
    std::string missing;
    auto need = [&](bool present, const char* entry) {
        if (present) return;
        if (!missing.empty()) missing += ", ";
        missing += entry;
    };
    need(dllMain, "DllMain");
    need(description, "LibDescription");
    need(numberClasses, "LibNumberClasses");
    need(classDesc, "LibClassDesc");
    need(version, "LibVersion");
    if (!missing.empty()) {
        dlclose(handle);
        return skip("not a plug-in (no " + missing + " entry point)");
    }

    // A library built for another host version is not started at all.
    ULONG v = version();
    if (v != HOST_PLUGIN_VERSION) {
        dlclose(handle);
        return skip("plug-in version " + hexWord(v) + " is not this host's " +
                    hexWord(HOST_PLUGIN_VERSION));
    }

    auto lib = std::make_unique<PluginLibrary>();
    lib->path = path;
    lib->fileName = name;
    lib->handle = handle;
    lib->dllMain = dllMain;
    // DllMain receives this handle, so it must exist before the attach call. FindLibrary does not
    // know the library until the end of this function.
    lib->hInstance = CreateModuleHandle(path);
    // Nothing is registered yet at this point, so a refusal only has to give back the module
    // handle and the library.
    if (!dllMain(lib->hInstance, DLL_PROCESS_ATTACH, nullptr)) {
        ReleaseModuleHandle(lib->hInstance);
        dlclose(handle);
        return skip("its start-up entry DllMain failed");
    }
    const TCHAR* text = description();
    lib->description = text ? text : "";

    int count = numberClasses();
    std::string absent;
    for (int i = 0; i < count; ++i) {
        ClassDesc* cd = classDesc(i);
        if (!cd) {
            // With four classes where 1 and 3 have no descriptor, the message reads "class 1, 3 of
            // 4". The others are still registered.
            absent += (absent.empty() ? "" : ", ") + std::to_string(i);
            continue;
        }
        ClassDirectory::Instance().Register(cd);
        lib->classes.push_back(cd);
    }
    if (!absent.empty())
        message = oneLine(name + ": loaded, but class " + absent + " of " + std::to_string(count) +
                          " has no descriptor");
    libraries.push_back(std::move(lib));
    return true;
}

void PluginLoader::unload(PluginLibrary& lib) {
    // Unregister matches the pointer, so a descriptor already displaced by a newer one with the
    // same IDs is not found and the newer one stays.
    for (ClassDesc* cd : lib.classes) ClassDirectory::Instance().Unregister(cd);
    lib.classes.clear();
    if (lib.dllMain) lib.dllMain(lib.hInstance, DLL_PROCESS_DETACH, nullptr);
    // This also drops the resources registered under the handle, so it follows the detach call.
    ReleaseModuleHandle(lib.hInstance);
    lib.hInstance = nullptr;
    if (lib.handle) dlclose(lib.handle);
    lib.handle = nullptr;
}

bool PluginLoader::Unload(const std::string& fileName) {
    // The match is case-sensitive and on the name without its folder; of two libraries with the
    // same name, the one loaded first is taken.
    auto it = std::find_if(libraries.begin(), libraries.end(),
                           [&](const auto& lib) { return lib->fileName == fileName; });
    if (it == libraries.end()) return false;
    unload(**it);
    libraries.erase(it);
    return true;
}

void PluginLoader::UnloadAll() {
    while (!libraries.empty()) {
        // Last loaded goes first. The record stays in the list until unload returns, so
        // FindLibrary still works during the detach call.
        unload(*libraries.back());
        libraries.pop_back();
    }
}

// The loader keeps ownership: the pointer survives further loads but dies when that library is
// unloaded.
const PluginLibrary* PluginLoader::FindLibrary(const std::string& fileName) const {
    for (const auto& lib : libraries)
        if (lib->fileName == fileName) return lib.get();
    return nullptr;
}

const PluginLibrary* PluginLoader::FindLibrary(HINSTANCE h) const {
    for (const auto& lib : libraries)
        if (lib->hInstance == h) return lib.get();
    return nullptr;
}
