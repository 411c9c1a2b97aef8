// Seeds for the scene target, made by the code that saves scenes, so that they follow the file
// as it changes: one scene holds every class a saved scene can hold (the host's built-in
// objects, both materials, the derived objects, parameter blocks, and each plug-in's
// modifier: the skin, Blend, Quivra), with a selection and keys; a second holds each class on
// its own node, so that a mutation of one object's record leaves the others loadable; a third
// is the first with an object of each kind (modifier, material, object, parameter block) of a
// class no plug-in registers, which the loader keeps as its stand-in.
// Usage: scene_seeds FOLDER (the plug-ins from TENDRAL_PLUGIN_DIR or the build's folder).
#include "blendcontract/contract.h"
#include "checksum.h"
#include "host/interface.h"
#include "host/plugins.h"
#include "host/scenefile.h"
#include "quivracontract/contract.h"
#include "skincontract/contract.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

INode* named(Interface& ip, Object* obj, const char* name) {
    INode* n = ip.CreateObjectNode(obj);
    n->SetName(name);
    return n;
}

void addModifier(Interface& ip, INode* node, SClass_ID sid, const Class_ID& id) {
    auto* mod = static_cast<Modifier*>(ip.CreateInstance(sid, id));
    if (!mod) {
        std::fprintf(stderr, "scene_seeds: class %08lx:%08lx is not loaded\n",
                     static_cast<unsigned long>(id.PartA()),
                     static_cast<unsigned long>(id.PartB()));
        std::exit(1);
    }
    ip.AddModifier(*node, *mod);
}

TriObject* boxMesh() {
    TriObject* tri = CreateNewTriObject();
    BuildBoxMesh(tri->GetMesh(), 1.0f, 1.0f, 1.0f);
    return tri;
}

// Every class, on nodes of their own or all on a few (`shared`).
void build(Interface& ip, bool shared) {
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
    addModifier(ip, skinned, WSM_CLASS_ID, skincontract::SKIN_CLASS_ID);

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
    for (bool shared : {true, false}) {
        ip.ResetScene();
        build(ip, shared);
        std::vector<uint8_t> bytes;
        SceneFileResult r = SaveSceneBytes(&ip, bytes);
        if (!r.ok ||
            !write(folder + (shared ? "/every-class.tdscene" : "/each-class.tdscene"), bytes) ||
            (shared && !write(folder + "/unknown-classes.tdscene", withUnknownClasses(bytes)))) {
            std::fprintf(stderr, "scene_seeds: cannot write the seeds to %s%s%s\n", folder.c_str(),
                         r.ok ? "" : ": ", r.error.c_str());
            return 1;
        }
    }
    ip.ResetScene();
    return 0;
}
