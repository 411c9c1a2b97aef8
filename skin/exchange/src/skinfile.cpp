// The skin data file: writing the bones' settings, and reading them back in two steps. The
// whole file is read and parsed into plain records first, checking every count and value, so
// that a damaged file is refused before the modifier changes; then the records are applied:
// the old bones go, the named nodes become the bones and the mesh is bound again.
#include "exchange/skinfile.h"

#include "exchange/textexport.h"

#include "engine/bonebox.h"
#include "foundation/filehelpers.h"
#include "foundation/uihelpers.h"
#include "host/interface.h"
#include "skinplugin/binding.h"
#include "skinplugin/bonedisplay.h"
#include "skinplugin/plugin.h"
#include "skinplugin/skinmod.h"
#include "skinplugin/text.h"
#include "skinres/resource.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace exchange {

using namespace foundation;
using namespace engine;
using namespace skinplugin;

namespace {

constexpr size_t PATH_BYTES = 1024;

Interface* hostInterface() {
    return skinHost.ip ? skinHost.ip : GetCOREInterface();
}

// Little-endian fields, whatever the machine's byte order.
void putInt32(std::vector<uint8_t>& out, int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(u >> (8 * i)));
}
void putFloat(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putInt32(out, int32_t(u));
}
int32_t getInt32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}
float getFloat(const uint8_t* p) {
    uint32_t u = uint32_t(getInt32(p));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The whole file; false for a read error. `length` is what the file held when it was opened.
bool readWhole(int fd, long length, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(size_t(std::clamp(length, 0L, 1L << 24)));
    uint8_t buffer[1 << 14];
    for (;;) {
        int got = ReadIfOpen(fd, buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) return true;
        out.insert(out.end(), buffer, buffer + got);
    }
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        size_t left = bytes.size() - done;
        unsigned chunk = unsigned(left > (1u << 30) ? (1u << 30) : left);
        int put = WriteIfOpen(fd, bytes.data() + done, chunk);
        if (put <= 0) return false;
        done += size_t(put);
    }
    return true;
}

// A file dialog's filter of one description and one pattern: each ends in a zero, and the list
// in one more. A description too long for the buffer is cut.
struct Filter {
    char text[256];
    Filter(const char* description, const char* pattern) {
        const size_t p = std::strlen(pattern);
        const size_t d = std::min(std::strlen(description), sizeof text - p - 3);
        std::memcpy(text, description, d);
        text[d] = 0;
        std::memcpy(text + d + 1, pattern, p);
        text[d + 1 + p] = 0;
        text[d + 2 + p] = 0;
    }
};

} // namespace

int ExportSkinDataFile(SkinModifier& mod, const char* path) {
    SkinState& s = mod.state;
    const int n = s.skinData ? s.skinData->boneCount() : 0;
    if (n < 1) {
        skinMessage(MB_ICONEXCLAMATION, IDS_NO_BONES);
        return 0;
    }
    if (!path) path = "";
    int fd = CreateForWriteF("%s", path);
    if (fd == -1) {
        skinMessage(MB_ICONEXCLAMATION, IDS_CANT_OPEN_OUTPUT, path);
        return 0;
    }
    int result = 1;
    try {
        std::vector<uint8_t> bytes;
        putInt32(bytes, SKIN_FILE_VERSION);
        putInt32(bytes, n);
        bool written = writeAll(fd, bytes);
        for (int i = 0; i < n && written; ++i) {
            const BoneRecord* bone = s.skinData->bone(i);
            if (!bone || !bone->node) {
                skinMessage(MB_ICONEXCLAMATION, IDS_BONES_NOT_FOUND);
                result = 0;
                break;
            }
            // The name field: at most 255 characters and a zero, the rest zero.
            bytes.assign(SKIN_FILE_NAME_BYTES, 0);
            const char* name = bone->node->GetName();
            std::memcpy(bytes.data(), name, strnlen(name, SKIN_FILE_NAME_BYTES - 1));
            putFloat(bytes, bone->falloff);
            putFloat(bytes, bone->strength);
            putInt32(bytes, bone->vertexStateCount());
            bytes.insert(bytes.end(), bone->vertexStates.begin(), bone->vertexStates.end());
            written = writeAll(fd, bytes);
        }
        if (!written) {
            skinMessage(MB_ICONEXCLAMATION, IDS_WRITE_ERROR, path);
            result = 0;
        }
    } catch (const std::bad_alloc&) {
        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
        result = 0;
    }
    if (::close(fd) != 0 && result) {
        skinMessage(MB_ICONEXCLAMATION, IDS_WRITE_ERROR, path);
        result = 0;
    }
    return result;
}

SkinFileParse ParseSkinDataFile(const uint8_t* data, size_t size, std::vector<SkinFileBone>& bones,
                                std::string* why) {
    bones.clear();
    auto refuse = [&](const std::string& reason) {
        if (why) *why = reason;
        return SkinFileParse::INPUT_ERROR;
    };
    if (!data || size < 4) return refuse("the file is shorter than its header");
    if (getInt32(data) != SKIN_FILE_VERSION) return SkinFileParse::UNKNOWN_VERSION;
    if (size < SKIN_FILE_HEADER_BYTES) return refuse("the file is shorter than its header");
    const int32_t n = getInt32(data + 4);
    // Every record takes its fixed part at least: a count the file cannot hold is refused
    // before anything is allocated for it.
    if (n < 1) return refuse("the bone count is " + std::to_string(n));
    if ((size - SKIN_FILE_HEADER_BYTES) / SKIN_FILE_RECORD_BYTES < size_t(n))
        return refuse("the file is too short for its " + std::to_string(n) + " bones");
    auto accepted = [](float v, float most) { return v >= SKIN_FILE_MIN_VALUE && v <= most; };
    try {
        std::vector<SkinFileBone> read(static_cast<size_t>(n));
        std::set<std::string> names;
        size_t pos = SKIN_FILE_HEADER_BYTES;
        for (size_t i = 0; i < read.size(); ++i) {
            SkinFileBone& bone = read[i];
            const std::string which = "bone " + std::to_string(i + 1);
            if (size - pos < size_t(SKIN_FILE_RECORD_BYTES))
                return refuse("the file ends inside " + which);
            const char* field = reinterpret_cast<const char*>(data + pos);
            bone.name.assign(field, strnlen(field, SKIN_FILE_NAME_BYTES - 1));
            bone.falloff = getFloat(data + pos + SKIN_FILE_NAME_BYTES);
            bone.strength = getFloat(data + pos + SKIN_FILE_NAME_BYTES + 4);
            const int32_t k = getInt32(data + pos + SKIN_FILE_NAME_BYTES + 8);
            pos += SKIN_FILE_RECORD_BYTES;
            // A node can be one bone only.
            if (!names.insert(bone.name).second)
                return refuse(which + " names '" + bone.name + "' again");
            // NaN fails both comparisons.
            if (!accepted(bone.falloff, SKIN_FILE_MAX_FALLOFF))
                return refuse(which + ": its falloff is out of range");
            if (!accepted(bone.strength, SKIN_FILE_MAX_STRENGTH))
                return refuse(which + ": its strength is out of range");
            if (k < 0 || size_t(k) > size - pos)
                return refuse(which + ": its count of vertex states does not fit the file");
            bone.vertexStates.assign(data + pos, data + pos + k);
            pos += size_t(k);
            for (uint8_t state : bone.vertexStates)
                if ((state & FORCED_WEIGHT_MASK) > SKIN_FILE_MAX_FORCED_WEIGHT)
                    return refuse(which + ": a forced weight is above 100 %");
        }
        bones = std::move(read);
    } catch (const std::bad_alloc&) {
        return SkinFileParse::NO_MEMORY;
    }
    return SkinFileParse::OK;
}

namespace {

// The file chosen, read and parsed; false after a message when it cannot be used.
bool readSkinFile(const char* path, std::vector<SkinFileBone>& bones) {
    long length = 0;
    int fd = OpenForReadF(&length, "%s", path);
    if (fd == -1) {
        skinMessage(MB_ICONEXCLAMATION, IDS_CANT_OPEN_INPUT, path);
        return false;
    }
    std::vector<uint8_t> bytes;
    SkinFileParse parsed = SkinFileParse::INPUT_ERROR;
    std::string why = "it cannot be read";
    try {
        if (readWhole(fd, length, bytes))
            parsed = ParseSkinDataFile(bytes.data(), bytes.size(), bones, &why);
    } catch (const std::bad_alloc&) {
        parsed = SkinFileParse::NO_MEMORY;
    }
    CloseIfOpen(&fd);
    switch (parsed) {
    case SkinFileParse::OK:
        return true;
    case SkinFileParse::UNKNOWN_VERSION:
        skinMessage(MB_ICONEXCLAMATION, IDS_UNKNOWN_FILE_VERSION, path);
        return false;
    case SkinFileParse::NO_MEMORY:
        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
        return false;
    case SkinFileParse::INPUT_ERROR:
        break;
    }
    // The file's name, with what is wrong with it.
    skinMessage(MB_ICONEXCLAMATION, IDS_INPUT_ERROR, (std::string(path) + ": " + why).c_str());
    return false;
}

// Replaces the modifier's bones by those of the file and binds again: 1 when every bone was
// found, 0 (after a message, no bones left) otherwise.
int applySkinFile(SkinModifier& mod, const std::vector<SkinFileBone>& file) {
    SkinState& s = mod.state;
    const int n = int(file.size());
    if (!s.skinData) s.skinData = std::make_unique<SkinData>();
    SkinData& data = *s.skinData;
    data.unbind();
    // The old bone nodes get their own colours back before they are let go (a node named again
    // then reads its true colour below).
    restoreBoneNodes(s);
    for (int i = data.boneCount(); i >= 1; --i) mod.DeleteReference(i);
    s.freeInfluenceTable();

    bool ok = data.resizeBones(n);
    bool noMemory = !ok;
    std::vector<INode*> nodes;
    try {
        if (ok) nodes.resize(size_t(n));
        INode* bound = skinEdit.editModifier == &s ? skinEdit.boundNode : nullptr;
        for (int i = 0; i < n && ok; ++i) {
            // A position the old list left empty gets a new default record.
            if (!data.bones[size_t(i)]) data.bones[size_t(i)] = std::make_unique<BoneRecord>();
            BoneRecord& r = *data.bones[size_t(i)];
            const SkinFileBone& b = file[size_t(i)];
            INode* node = hostInterface()->GetINodeByName(b.name.c_str());
            BoneKind kind = node && node != bound ? classifyBone(node) : BONE_NONE;
            if (kind == BONE_NONE) {
                skinMessage(MB_ICONEXCLAMATION, IDS_WRONG_BONE, b.name.c_str());
                ok = false;
                break;
            }
            // The record's node comes with its reference once every bone is found.
            nodes[size_t(i)] = node;
            r.kind = kind;
            r.savedColor = node->GetWireColor();
            r.falloff = b.falloff;
            r.strength = b.strength;
            r.vertexStates = b.vertexStates;
            r.vertexStates.shrink_to_fit();
        }
    } catch (const std::bad_alloc&) {
        ok = false;
        noMemory = true;
    }
    if (noMemory) skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
    if (ok) {
        for (int i = 0; i < n && ok; ++i)
            ok = mod.MakeRefByID(FOREVER, i + 1, nodes[size_t(i)]) == REF_SUCCEED;
        if (!ok) {
            // Only a reference loop refuses a node; such a node cannot be a bone.
            for (int i = data.boneCount(); i >= 1; --i) mod.DeleteReference(i);
            skinMessage(MB_ICONEXCLAMATION, IDS_WRONG_BONE, "");
        }
    }
    if (!ok) {
        data.resizeBones(0);
        return 0;
    }
    rebind(mod);
    return 1;
}

} // namespace

int ImportSkinDataFile(SkinModifier& mod) {
    int result = 1;
    std::unique_ptr<char[]> path(new (std::nothrow) char[PATH_BYTES]);
    const Filter filter(skinText(IDS_FILTER_TND_OPEN), "*.tnd");
    std::vector<SkinFileBone> bones;
    if (!path) {
        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
    } else if (PickFileToOpen(skinHost.mainWindow, path.get(), filter.text,
                              skinText(IDS_SELECT_FILE_TO_READ)) &&
               readSkinFile(path.get(), bones)) {
        result = applySkinFile(mod, bones);
    }
    mod.touch();
    showAllBones(mod.state);
    return result;
}

int ShowExportMenu(SkinModifier& mod, HWND owner) {
    static const int entries[] = {
        IDS_MENU_TND_FILE, IDS_MENU_STRUCTURE, IDS_MENU_ANIMATION, -1, IDS_CANCEL, 0};
    struct Choice {
        UINT filter;
        const char* pattern;
        const char* extension;
    };
    static const Choice choices[3] = {{IDS_FILTER_TND_SAVE, "*.tnd", "tnd"},
                                      {IDS_FILTER_STRUCTURE, "*.txt", "txt"},
                                      {IDS_FILTER_ANIMATION, "*.txt", "txt"}};

    if (!owner) owner = skinEdit.parametersWindow;
    const int chosen = PopupMenuAtCursor(owner, entries, nullptr);
    if (chosen < 1 || chosen > 3) return 0;
    const Choice& c = choices[chosen - 1];

    std::unique_ptr<char[]> path(new (std::nothrow) char[PATH_BYTES]);
    if (!path) {
        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
        return 0;
    }
    const Filter filter(skinText(c.filter), c.pattern);
    if (!PickFileToSave(skinHost.mainWindow, path.get(), filter.text, c.extension,
                        skinText(IDS_SELECT_FILE_TO_SAVE)))
        return 0;
    switch (chosen) {
    case 1:
        return ExportSkinDataFile(mod, path.get());
    case 2:
        return ExportStructureText(mod, path.get());
    default:
        return ExportAnimationText(mod, path.get());
    }
}

} // namespace exchange
