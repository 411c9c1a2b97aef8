// Seeds for the scene target, made by the code that saves scenes, so that they follow the file
// as it changes: one scene holds every class a saved scene can hold (the host's built-in
// objects, both materials, the derived objects, parameter blocks, and each plug-in's
// modifier: the skin, Blend, Quivra), with a selection and keys; a second holds each class on
// its own node, so that a mutation of one object's record leaves the others loadable; a third
// is the first with an object of each kind (modifier, material, object, parameter block) of a
// class no plug-in registers, which the loader keeps as its stand-in. The skin is the one class
// whose loader reads older versions of what it stores: the second scene is also written with
// the skin's chunk in each older version (1 to 5) and with its parameter block in each older
// version (1 to 3), as scenes saved by earlier releases hold them.
// Usage: scene_seeds FOLDER (the plug-ins from TENDRAL_PLUGIN_DIR or the build's folder).
#include "blendcontract/contract.h"
#include "checksum.h"
#include "host/interface.h"
#include "host/plugins.h"
#include "host/scenefile.h"
#include "quivracontract/contract.h"
#include "skincontract/contract.h"
#include "skinplugin/skinmod.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

INode* named(Interface& ip, Object* obj, const char* name) {
    INode* n = ip.CreateObjectNode(obj);
    n->SetName(name);
    return n;
}

Modifier* addModifier(Interface& ip, INode* node, SClass_ID sid, const Class_ID& id) {
    auto* mod = static_cast<Modifier*>(ip.CreateInstance(sid, id));
    if (!mod) {
        std::fprintf(stderr, "scene_seeds: class %08lx:%08lx is not loaded\n",
                     static_cast<unsigned long>(id.PartA()),
                     static_cast<unsigned long>(id.PartB()));
        std::exit(1);
    }
    ip.AddModifier(*node, *mod);
    return mod;
}

TriObject* boxMesh() {
    TriObject* tri = CreateNewTriObject();
    BuildBoxMesh(tri->GetMesh(), 1.0f, 1.0f, 1.0f);
    return tri;
}

// Every class, on nodes of their own or all on a few (`shared`); the skin's parameter block in
// version `skinBlock` of its description.
void build(Interface& ip, bool shared, int skinBlock = skincontract::SKIN_PBLOCK_VERSION) {
    INode* box = named(
        ip, static_cast<Object*>(ip.CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID)), "Box");
    box->SetPositionKey(0, Point3(1, 2, 3));
    box->SetRotationKey(4800, QFromAngAxis(0.5f, Point3(0, 0, 1)));
    StdMat* std = NewDefaultStdMat();
    std->SetName("Std");
    box->SetMtl(std);

    INode* mesh = named(ip, boxMesh(), "Mesh");
    MultiMtl* multi = NewDefaultMultiMtl();
    multi->SetNumSubMtls(2);
    multi->SetSubMtl(1, NewDefaultStdMat());
    mesh->SetMtl(multi);
    INode* blended = shared ? mesh : named(ip, boxMesh(), "Blended");
    addModifier(ip, blended, OSM_CLASS_ID, blendcontract::BLEND_CLASS_ID);
    INode* jiggled = shared ? mesh : named(ip, boxMesh(), "Jiggled");
    addModifier(ip, jiggled, OSM_CLASS_ID, quivracontract::QUIVRA_CLASS_ID);
    INode* skinned = shared ? mesh : named(ip, boxMesh(), "Skinned");
    Modifier* skin = addModifier(ip, skinned, WSM_CLASS_ID, skincontract::SKIN_CLASS_ID);
    if (skinBlock != skincontract::SKIN_PBLOCK_VERSION) {
        const ParamVersionDesc& v = skinplugin::skinPBlockVersions[skinBlock - 1];
        skin->ReplaceReference(0, CreateParameterBlock(v.desc, v.count, v.version));
    }

    INode* root = named(ip, new BoneObject(), "Root");
    INode* arm = named(ip, new BoneObject(), "Arm");
    root->AttachChild(arm, 1);
    arm->SetPositionKey(0, Point3(0, 1, 0));
    named(ip, new BipedPart(), "Biped");
    INode* dummy = named(ip, new DummyObject(), "Dummy");
    dummy->AttachChild(named(ip, new DummyObject(), "Child"), 1);
    auto* line = new SplineShape();
    line->lines.push_back({{Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0)}, false});
    named(ip, line, "Line");

    ip.SelectNode(mesh);
    ip.SelectNode(arm, 0);
    ip.SetAnimRange(Interval(0, 9600));
}

// The saved scene with the first object of each class given turned into one of a class no one
// registers (its class ID changed), the checksum made right.
std::vector<uint8_t> withUnknownClasses(std::vector<uint8_t> bytes) {
    const struct {
        SClass_ID sid;
        Class_ID id;
    } classes[] = {{OSM_CLASS_ID, quivracontract::QUIVRA_CLASS_ID},
                   {MATERIAL_CLASS_ID, stdMtlClassID},
                   {GEOMOBJECT_CLASS_ID, boxObjectClassID},
                   {PARAMETER_BLOCK_CLASS_ID, paramBlockClassID}};
    for (const auto& c : classes) {
        const uint32_t words[3] = {uint32_t(c.sid), uint32_t(c.id.PartA()), uint32_t(c.id.PartB())};
        uint8_t pattern[12];
        for (size_t i = 0; i < 12; ++i) pattern[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
        for (size_t at = 0; at + 12 <= bytes.size(); ++at)
            if (std::memcmp(&bytes[at], pattern, 12) == 0) {
                bytes[at + 11] ^= 0x5a; // the top byte of part B
                break;
            }
    }
    return withChecksum(bytes.data(), bytes.size());
}

// Copies the chunks `in` holds into `out`, the content of each data chunk through `edit` with
// the IDs of the chunks it is in (its own last).
using Edit = std::function<void(const std::vector<USHORT>& ids, std::vector<uint8_t>& content)>;
void copyChunks(ChunkLoader& in, ChunkSaver& out, std::vector<USHORT>& ids, const Edit& edit) {
    while (in.OpenChunk() == IO_OK) {
        ids.push_back(in.CurChunkID());
        out.BeginChunk(in.CurChunkID());
        if (in.CurChunkIsContainer()) {
            copyChunks(in, out, ids, edit);
        } else {
            std::vector<uint8_t> content(in.CurChunkLength());
            ULONG n = 0;
            in.Read(content.data(), ULONG(content.size()), &n);
            edit(ids, content);
            out.Write(content.data(), ULONG(content.size()), &n);
        }
        out.EndChunk();
        in.CloseChunk();
        ids.pop_back();
    }
}

// The skin's chunk as version `version` wrote it, from the current one of a skin whose stored
// items past its skin data record are empty (no vertex flags, no named sets): the items that
// version did not have left out.
std::vector<uint8_t> olderSkinChunk(const std::vector<uint8_t>& now, int32_t version) {
    using namespace engine;
    constexpr size_t options = 4 + 4 + 4 * GRADIENT_COLOR_COUNT + 4 + 4; // versions 2 on
    constexpr size_t head = 4 + 4 + options + 4 + 4;
    constexpr size_t names = NAMED_SET_COUNT * 2 * 4, tail = 4 + names;
    if (now.size() < head + tail ||
        std::any_of(now.end() - tail, now.end(), [](uint8_t b) { return b != 0; })) {
        std::fprintf(stderr, "scene_seeds: the skin's chunk is not the one expected\n");
        std::exit(1);
    }
    std::vector<uint8_t> old(4);
    std::memcpy(old.data(), &version, 4);
    old.insert(old.end(), now.begin() + 4, now.begin() + 8); // the selected bones' colour
    if (version >= 2) old.insert(old.end(), now.begin() + 8, now.begin() + 8 + options);
    if (version >= 5) old.insert(old.end(), now.begin() + 8 + options, now.begin() + head - 4);
    old.insert(old.end(), now.begin() + head, now.end() - tail); // the skin data record
    if (version >= 3) old.insert(old.end(), now.end() - tail, now.end() - names);
    if (version >= 4) old.insert(old.end(), now.end() - names, now.end());
    return old;
}

// The saved scene with the skin's chunk in an older version, the checksum made right.
std::vector<uint8_t> withSkinChunkVersion(const std::vector<uint8_t>& bytes, int32_t version) {
    ChunkLoader in(bytes);
    ChunkSaver out;
    std::vector<USHORT> ids;
    bool skin = false, edited = false;
    copyChunks(in, out, ids, [&](const std::vector<USHORT>& at, std::vector<uint8_t>& content) {
        if (at.back() == SCENEFILE_CLASS && content.size() >= 12) {
            uint32_t words[3];
            std::memcpy(words, content.data(), 12);
            skin = words[0] == WSM_CLASS_ID && words[1] == skincontract::SKIN_CLASS_ID.PartA() &&
                   words[2] == skincontract::SKIN_CLASS_ID.PartB();
        } else if (skin && at.size() >= 2 && at[at.size() - 2] == SCENEFILE_DATA &&
                   at.back() == skinplugin::SKIN_CHUNK) {
            content = olderSkinChunk(content, version);
            edited = true;
        }
    });
    if (!edited) {
        std::fprintf(stderr, "scene_seeds: no skin chunk in the scene\n");
        std::exit(1);
    }
    return withChecksum(out.Bytes().data(), out.Bytes().size());
}

bool write(const std::string& file, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scene_seeds FOLDER\n");
        return 2;
    }
    PluginLoader loader;
    std::vector<std::string> messages;
    const char* dir = std::getenv("TENDRAL_PLUGIN_DIR");
    if (loader.LoadFolder(dir ? dir : FUZZ_PLUGIN_DIR, messages) == 0) {
        std::fprintf(stderr, "scene_seeds: no plug-ins in %s\n", dir ? dir : FUZZ_PLUGIN_DIR);
        return 1;
    }
    Interface& ip = *GetCOREInterface();
    const std::string folder = argv[1];
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "scene_seeds: cannot write the seeds to %s: %s\n", folder.c_str(),
                     why.c_str());
        return 1;
    };
    // The scene as saved now, built by make.
    auto saved = [&](const std::function<void()>& make, std::vector<uint8_t>& bytes) {
        ip.ResetScene();
        make();
        SceneFileResult r = SaveSceneBytes(&ip, bytes);
        return r.ok ? std::string() : r.error;
    };
    std::vector<uint8_t> every, each;
    std::string why = saved([&] { build(ip, true); }, every);
    if (why.empty()) why = saved([&] { build(ip, false); }, each);
    if (!why.empty()) return fail(why);
    if (!write(folder + "/every-class.tdscene", every) ||
        !write(folder + "/each-class.tdscene", each) ||
        !write(folder + "/unknown-classes.tdscene", withUnknownClasses(every)))
        return fail("a write failed");
    for (int32_t v = 1; v < skinplugin::SKIN_CHUNK_VERSION; ++v)
        if (!write(folder + "/skin-chunk-v" + std::to_string(v) + ".tdscene",
                   withSkinChunkVersion(each, v)))
            return fail("a write failed");
    for (int v = 1; v < skincontract::SKIN_PBLOCK_VERSION; ++v) {
        std::vector<uint8_t> bytes;
        why = saved([&] { build(ip, false, v); }, bytes);
        if (!why.empty()) return fail(why);
        if (!write(folder + "/skin-block-v" + std::to_string(v) + ".tdscene", bytes))
            return fail("a write failed");
    }
    ip.ResetScene();
    return 0;
}
