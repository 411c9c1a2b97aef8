// The plug-in loader over a folder of probe libraries (built beside this test): order,
// skipping, module handles, start-up and shut-down calls, unloading and loading again.
#include "host/plugins.h"
#include "host/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One call from a probe library's entry point, kept so that the tests can check order, handle and
// path afterwards.
struct ProbeEvent {
    std::string library, event;
    HINSTANCE h;
    std::string pathSeen; // the module record's path at the time of the call
};
// Shared by the tests of this file and filled during loading and unloading, so a test clears it
// before the step it wants to count.
std::vector<ProbeEvent> events;

} // namespace

// Called by the probe libraries from their DllMain.
extern "C" __attribute__((visibility("default"))) void
hoststorageProbeEvent(const char* library, const char* event, HINSTANCE h) {
    // The record is looked up during the call because it may be gone later: a library that fails
    // to start loses its handle, and so does an unloaded one. An empty path means there was no
    // record.
    ModuleRecord* rec = FindModule(h);
    events.push_back({library, event, h, rec ? rec->path : std::string()});
}

namespace {

const std::string probeDir = PROBE_DIR;

std::vector<std::string> namesOf(const PluginLoader& loader) {
    std::vector<std::string> names;
    for (const auto& lib : loader.Libraries()) names.push_back(lib->fileName);
    return names;
}

TEST(PluginLoader, LoadsFolderInNameOrderAndSkipsWhatItCannotUse) {
    events.clear();
    PluginLoader loader;
    std::vector<std::string> messages;
    // A library with a missing class descriptor still counts as loaded; the one without an entry
    // point and the one that fails to start do not. The library that loads without trouble adds no
    // message.
    EXPECT_EQ(loader.LoadFolder(probeDir, messages), 2);
    EXPECT_EQ(namesOf(loader), (std::vector<std::string>{"a_good.dlu", "b_partial.dlo"}));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "b_partial.dlo: loaded, but class 1 of 2 has no descriptor",
                            "c_nomain.dlm: skipped, not a plug-in (no DllMain entry point)",
                            "d_failstart.dlm: skipped, its start-up entry DllMain failed",
                        }));

    // Start-up ran with a live handle whose record names the library.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].library, "a_good");
    EXPECT_EQ(events[0].event, "attach");
    EXPECT_EQ(events[0].pathSeen, probeDir + "/a_good.dlu");
    EXPECT_EQ(events[1].library, "b_partial");
    EXPECT_EQ(events[2].library, "d_failstart");
    EXPECT_EQ(FindModule(events[2].h), nullptr); // the failed library's handle is gone

    const PluginLibrary* a = loader.FindLibrary("a_good.dlu");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->description, "Probe a_good");
    EXPECT_EQ(a->hInstance, events[0].h);
    // Look-up by handle and by file name must lead to the same library object.
    EXPECT_EQ(loader.FindLibrary(events[1].h), loader.FindLibrary("b_partial.dlo"));
    EXPECT_NE(events[0].h, events[1].h);
    ASSERT_EQ(a->classes.size(), 1u);
    // The directory holds the very descriptor that the library lists, not a copy.
    EXPECT_EQ(ClassDirectory::Instance().Find(HELPER_CLASS_ID, Class_ID(0x51, 1)), a->classes[0]);
    EXPECT_EQ(ClassDirectory::Instance().FindByName("b_partial"),
              loader.FindLibrary("b_partial.dlo")->classes[0]);

    auto* obj = static_cast<Animatable*>(CreateInstance(HELPER_CLASS_ID, Class_ID(0x51, 1)));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->ClassID(), Class_ID(0x51, 1));
    // An object has to go before the library that its class comes from is unloaded, since its code
    // lives there.
    obj->DeleteThis();

    std::string message;
    EXPECT_FALSE(loader.LoadPlugin(probeDir + "/a_good.dlu", message));
    // Finding the text from the end with position 0 as the limit can match only at the start, so
    // this checks the prefix and leaves the rest of the message free.
    EXPECT_EQ(message.rfind("a_good.dlu: skipped, already loaded", 0), 0u) << message;
    EXPECT_EQ(loader.Libraries().size(), 2u);

    // Unloading one: its class goes, it is told, its handle is released.
    events.clear();
    // The handle is copied first because the library object must not be used after Unload.
    HINSTANCE ha = a->hInstance;
    EXPECT_TRUE(loader.Unload("a_good.dlu"));
    EXPECT_FALSE(loader.Unload("a_good.dlu"));
    EXPECT_EQ(ClassDirectory::Instance().Find(HELPER_CLASS_ID, Class_ID(0x51, 1)), nullptr);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "detach");
    EXPECT_EQ(events[0].h, ha);
    // The module record still exists while the library is told to detach, and is gone once Unload
    // has returned, as the next check shows.
    EXPECT_EQ(events[0].pathSeen, probeDir + "/a_good.dlu");
    EXPECT_EQ(FindModule(ha), nullptr);

    // The folder again: only the unloaded library is new; it starts afresh with a new handle.
    messages.clear();
    events.clear();
    // The result counts only libraries loaded by this call: 1, though two are then present. The
    // library that stayed loaded is passed over.
    EXPECT_EQ(loader.LoadFolder(probeDir, messages), 1);
    EXPECT_EQ(loader.Libraries().size(), 2u);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].library, "a_good");
    EXPECT_NE(events[0].h, ha);
    EXPECT_NE(ClassDirectory::Instance().Find(HELPER_CLASS_ID, Class_ID(0x51, 1)), nullptr);

    loader.UnloadAll();
    EXPECT_TRUE(loader.Libraries().empty());
    EXPECT_EQ(ClassDirectory::Instance().Find(HELPER_CLASS_ID, Class_ID(0x51, 1)), nullptr);
    EXPECT_EQ(ClassDirectory::Instance().Find(HELPER_CLASS_ID, Class_ID(0x52, 1)), nullptr);
}

TEST(PluginLoader, MissingFolderSaysSo) {
    PluginLoader loader;
    std::vector<std::string> messages;
    EXPECT_EQ(loader.LoadFolder(probeDir + "/no-such-folder", messages), 0);
    // A folder that cannot be found gives a count of 0 and one message that names it.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("no-such-folder"), std::string::npos);
}

TEST(PluginLoader, PluginFileNames) {
    struct Case {
        const char* name;
        bool plugin;
    };
    // A plug-in name needs something before the dot and an extension of exactly three characters,
    // in either case. Starting with "dl" is not enough: "dll" and "dl1" are both refused.
    const Case cases[] = {{"skin.dlm", true},   {"util.DLU", true}, {"box.dlo", true},
                          {"exp.dle", true},    {"lib.dll", false}, {"a.dl", false},
                          {"a.dlmx", false},    {".dlm", false},    {"a.dl1", false},
                          {"notes.txt", false}, {"dlm", false}};
    for (const Case& c : cases)
        EXPECT_EQ(PluginLoader::IsPluginFileName(c.name), c.plugin) << c.name;
}

TEST(ModuleHandles, RecordsAndResourcesLiveUntilReleased) {
    // A handle can be made from a path alone; no library is loaded here, and "one" need not exist
    // as a file.
    HINSTANCE h1 = CreateModuleHandle("one");
    HINSTANCE h2 = CreateModuleHandle("two");
    ASSERT_NE(h1, nullptr);
    EXPECT_NE(h1, h2);
    ASSERT_NE(FindModule(h2), nullptr);
    EXPECT_EQ(FindModule(h2)->path, "two");
    ResourceTables tables;
    tables.strings.push_back({7, "seven"});
    // Resources are filed under the module's handle, so the same ID can be used by different
    // modules.
    RegisterResources(h1, tables);
    ASSERT_NE(FindStringResource(h1, 7), nullptr);
    ReleaseModuleHandle(h1);
    EXPECT_EQ(FindModule(h1), nullptr);
    EXPECT_EQ(FindStringResource(h1, 7), nullptr); // a released module's tables go with it
    EXPECT_NE(CreateModuleHandle("three"), h1);    // never reused
    ReleaseModuleHandle(h2);
}

} // namespace
