// Module handles: opaque numbers the host hands out, never dereferenced, never reused, so a
// stale handle finds nothing instead of another module's record.
#include "host/plugins.h"

#include "host/resources.h"

#include <map>
#include <mutex>

namespace {

struct ModuleTable {
    std::mutex lock;
    std::map<uintptr_t, std::unique_ptr<ModuleRecord>> records;
    uintptr_t next = 1;
};

ModuleTable& table() {
    static ModuleTable t;
    return t;
}

// Handles are spaced like load addresses so that they read well in a debugger.
constexpr int HANDLE_SHIFT = 16;

} // namespace

HINSTANCE CreateModuleHandle(const std::string& path) {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    uintptr_t key = t.next++ << HANDLE_SHIFT;
    auto rec = std::make_unique<ModuleRecord>();
    rec->hInstance = reinterpret_cast<HINSTANCE>(key);
    rec->path = path;
    HINSTANCE h = rec->hInstance;
    t.records.emplace(key, std::move(rec));
    return h;
}

void ReleaseModuleHandle(HINSTANCE h) {
    {
        ModuleTable& t = table();
        std::lock_guard guard(t.lock);
        if (!t.records.erase(reinterpret_cast<uintptr_t>(h))) return;
    }
    UnregisterResources(h);
}

ModuleRecord* FindModule(HINSTANCE h) {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.records.find(reinterpret_cast<uintptr_t>(h));
    return it == t.records.end() ? nullptr : it->second.get();
}
