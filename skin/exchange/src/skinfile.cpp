// The skin data file: writing the bones' settings, and reading them back in two phases. The
// first phase checks the header and that the file holds every record it announces, so that a
// file that is cut short or names impossible counts is refused before the modifier changes; the
// second replaces the bones record by record and binds again.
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

// Reads exactly `count` bytes; false for fewer (end of file or a read error).
bool readExactly(int fd, void* buffer, size_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        unsigned chunk = unsigned(count > (1u << 30) ? (1u << 30) : count);
        int got = ReadIfOpen(fd, p, chunk);
        if (got <= 0) return false;
        p += got;
        count -= size_t(got);
    }
    return true;
}

bool readInt32(int fd, int32_t& out) {
    uint8_t b[4];
    if (!readExactly(fd, b, 4)) return false;
    out = getInt32(b);
    return true;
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

// Whether the file of `length` bytes holds the n records that follow its header: each record's
// fixed part and the state bytes its count announces. A negative count ends the check (the
// record is refused when it is read). Leaves the position after the header.
bool recordsFit(int fd, int64_t length, int32_t n) {
    int64_t pos = SKIN_FILE_HEADER_BYTES;
    if ((length - pos) / SKIN_FILE_RECORD_BYTES < n) return false;
    bool fits = true;
    for (int32_t i = 0; i < n && fits; ++i) {
        if (length - pos < SKIN_FILE_RECORD_BYTES) {
            fits = false;
            break;
        }
        int32_t k = 0;
        if (::lseek(fd, off_t(pos + SKIN_FILE_RECORD_BYTES - 4), SEEK_SET) < 0 ||
            !readInt32(fd, k)) {
            fits = false;
            break;
        }
        if (k < 0) break;
        if (int64_t(k) > length - pos - SKIN_FILE_RECORD_BYTES) fits = false;
        pos += SKIN_FILE_RECORD_BYTES + int64_t(k);
    }
    if (::lseek(fd, SKIN_FILE_HEADER_BYTES, SEEK_SET) < 0) return false;
    return fits;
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

// What the import's second phase read for one bone before the references are made.
struct ReadBone {
    INode* node = nullptr;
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

int ImportSkinDataFile(SkinModifier& mod) {
    SkinState& s = mod.state;
    int result = 1;
    int fd = -1;
    std::unique_ptr<char[]> path(new (std::nothrow) char[PATH_BYTES]);

    // Phase 1: choose and check; nothing changes yet.
    const Filter filter(skinText(IDS_FILTER_TND_OPEN), "*.tnd");
    if (!path) {
        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
    } else if (PickFileToOpen(skinHost.mainWindow, path.get(), filter.text,
                              skinText(IDS_SELECT_FILE_TO_READ))) {
        long length = 0;
        fd = OpenForReadF(&length, "%s", path.get());
        int32_t version = 0, n = 0;
        if (fd == -1) {
            skinMessage(MB_ICONEXCLAMATION, IDS_CANT_OPEN_INPUT, path.get());
        } else if (!readInt32(fd, version)) {
            skinMessage(MB_ICONEXCLAMATION, IDS_INPUT_ERROR, path.get());
        } else if (version != SKIN_FILE_VERSION) {
            skinMessage(MB_ICONEXCLAMATION, IDS_UNKNOWN_FILE_VERSION, path.get());
        } else if (!readInt32(fd, n) || n < 1 || !recordsFit(fd, length, n)) {
            skinMessage(MB_ICONEXCLAMATION, IDS_INPUT_ERROR, path.get());
        } else {
            // Phase 2: the old bones go; from here a failure leaves no bones.
            if (!s.skinData) s.skinData = std::make_unique<SkinData>();
            SkinData& data = *s.skinData;
            data.unbind();
            // The old bone nodes get their own colours back before they are let go (a node
            // named again then reads its true colour below).
            restoreBoneNodes(s);
            for (int i = data.boneCount(); i >= 1; --i) mod.DeleteReference(i);
            s.freeInfluenceTable();

            bool ok = data.resizeBones(n);
            std::vector<ReadBone> read;
            if (!ok) {
                skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
            } else {
                try {
                    read.resize(size_t(n));
                } catch (const std::bad_alloc&) {
                    skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
                    ok = false;
                }
            }
            INode* bound = skinEdit.editModifier == &s ? skinEdit.boundNode : nullptr;
            for (int i = 0; i < n && ok; ++i) {
                // A position the old list left empty gets a new default record.
                if (!data.bones[size_t(i)]) {
                    try {
                        data.bones[size_t(i)] = std::make_unique<BoneRecord>();
                    } catch (const std::bad_alloc&) {
                        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
                        ok = false;
                        break;
                    }
                }
                BoneRecord& r = *data.bones[size_t(i)];
                char field[SKIN_FILE_NAME_BYTES];
                if (!readExactly(fd, field, sizeof field)) {
                    skinMessage(MB_ICONEXCLAMATION, IDS_INPUT_ERROR, path.get());
                    ok = false;
                    break;
                }
                // The name ends at the first zero, at the latest after 255 characters.
                char name[SKIN_FILE_NAME_BYTES];
                const size_t nameLength = strnlen(field, SKIN_FILE_NAME_BYTES - 1);
                std::memcpy(name, field, nameLength);
                name[nameLength] = 0;
                INode* node = hostInterface()->GetINodeByName(name);
                BoneKind kind = node && node != bound ? classifyBone(node) : BONE_NONE;
                if (kind == BONE_NONE) {
                    skinMessage(MB_ICONEXCLAMATION, IDS_WRONG_BONE, name);
                    ok = false;
                    break;
                }
                // The record's node comes with its reference once the whole file is read.
                read[size_t(i)].node = node;
                r.kind = kind;
                r.savedColor = node->GetWireColor();
                uint8_t values[8];
                int32_t k = 0;
                if (!readExactly(fd, values, sizeof values) || !readInt32(fd, k) || k < 0) {
                    skinMessage(MB_ICONEXCLAMATION, IDS_INPUT_ERROR, path.get());
                    ok = false;
                    break;
                }
                r.falloff = getFloat(values);
                r.strength = getFloat(values + 4);
                try {
                    r.vertexStates.assign(size_t(k), VERTEX_STATE_DEFAULT);
                    r.vertexStates.shrink_to_fit();
                } catch (const std::bad_alloc&) {
                    skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
                    ok = false;
                    break;
                }
                if (k > 0 && !readExactly(fd, r.vertexStates.data(), size_t(k))) {
                    skinMessage(MB_ICONEXCLAMATION, IDS_INPUT_ERROR, path.get());
                    ok = false;
                    break;
                }
            }
            CloseIfOpen(&fd);
            if (ok) {
                for (int i = 0; i < n && ok; ++i)
                    ok = mod.MakeRefByID(FOREVER, i + 1, read[size_t(i)].node) == REF_SUCCEED;
                if (!ok) {
                    // Only a reference loop refuses a node; such a node cannot be a bone.
                    for (int i = data.boneCount(); i >= 1; --i) mod.DeleteReference(i);
                    skinMessage(MB_ICONEXCLAMATION, IDS_WRONG_BONE, "");
                }
            }
            if (ok) {
                rebind(mod);
            } else {
                data.resizeBones(0);
                result = 0;
            }
        }
    }

    CloseIfOpen(&fd);
    mod.touch();
    showAllBones(s);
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
