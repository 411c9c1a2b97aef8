// The scene file (layout in scenefile.h).
//
// Saving numbers the scene's nodes first, then walks the references from each node depth
// first, numbering every other maker at its first encounter; each maker's own Save writes into
// a stream of its own, which is copied into the file.
//
// Loading runs in two halves so that a bad file never touches the open scene:
//   1. check the file's structure and checksum, read every record, create every object that
//      is not a node, call its Load, restore the references among those objects (modifier
//      stacks through their own interface, with their modifier contexts), and try each node's
//      data on a scratch node. Any failure deletes what was made and reports.
//   2. reset the scene, make the nodes, restore hierarchy, node references and references to
//      nodes, the selection and the time settings, then run the post-load callbacks.
#include "host/scenefile.h"

#include "missingclass.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <unordered_map>

namespace {

constexpr char SCENE_MAGIC[8] = {'T', 'N', 'D', 'S', 'C', 'E', 'N', 'E'};
// Node references: 0 the object, 1 the material, 2 the parent.
constexpr int NODE_REF_OBJECT = 0;
constexpr int NODE_REF_MTL = 1;
constexpr int NODE_REF_PARENT = 2;

uint32_t crc32(const uint8_t* p, size_t n) {
    static uint32_t table[256];
    static bool built = false;
    if (!built) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        built = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string hex(ULONG v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", unsigned(v));
    return buf;
}

std::string classText(const TSTR& name, SClass_ID sid, const Class_ID& cid) {
    return "\"" + name + "\" (super class " + hex(sid) + ", class " + hex(cid.PartA()) + ", " +
           hex(cid.PartB()) + ")";
}

SceneFileResult failure(const std::string& why) {
    SceneFileResult r;
    r.error = why;
    for (char& c : r.error)
        if (c == '\n' || c == '\r') c = ' ';
    return r;
}

// ---- Writing helpers --------------------------------------------------------------------------

template <class T> IOResult put(ISave& s, const T& v) {
    ULONG n = 0;
    IOResult r = s.Write(&v, sizeof v, &n);
    return r == IO_OK && n == sizeof v ? IO_OK : IO_ERROR;
}

// ---- Reading helpers --------------------------------------------------------------------------

template <class T> bool get(ILoad& l, T& v) {
    ULONG n = 0;
    return l.Read(&v, sizeof v, &n) == IO_OK && n == sizeof v;
}

bool getRest(ChunkLoader& l, RawBytes& out) {
    out.chunks = l.CurChunkIsContainer();
    out.bytes.resize(l.Remaining());
    ULONG n = 0;
    return l.Read(out.bytes.data(), ULONG(out.bytes.size()), &n) == IO_OK;
}

// A stream over one record's bytes whose post-load callbacks go to the whole load.
class RecordLoader : public ChunkLoader {
public:
    RecordLoader(const RawBytes& raw, ILoad* sink)
        : ChunkLoader(raw.bytes.data(), raw.bytes.size()), sink(sink) {}
    void RegisterPostLoadCallback(PostLoadCallback* cb) override {
        sink->RegisterPostLoadCallback(cb);
    }

private:
    ILoad* sink;
};

// ---- Saving -------------------------------------------------------------------------------------

bool isNode(ReferenceMaker* m) {
    return m && m->SuperClassID() == BASENODE_CLASS_ID && dynamic_cast<INode*>(m);
}

class SceneWriter {
public:
    explicit SceneWriter(Interface* ip) : ip(ip) {}

    SceneFileResult run(std::vector<uint8_t>& out) {
        INodeTab nodes;
        ip->GetAllNodes(nodes);
        for (int i = 0; i < nodes.Count(); ++i) number(nodes[i]);
        for (int i = 0; i < nodes.Count(); ++i) walk(nodes[i]);

        ChunkSaver s;
        s.BeginChunk(SCENEFILE_SCENE);
        s.BeginChunk(SCENEFILE_HEADER);
        s.Write(SCENE_MAGIC, sizeof SCENE_MAGIC, nullptr);
        put(s, SCENEFILE_VERSION);
        put(s, int32_t(GetTicksPerFrame()));
        Interval range = ip->GetAnimRange();
        put(s, int32_t(range.Start()));
        put(s, int32_t(range.End()));
        put(s, int32_t(ip->GetTime()));
        put(s, uint32_t(list.size()));
        s.EndChunk();

        s.BeginChunk(SCENEFILE_OBJECTS);
        for (ReferenceMaker* m : list) {
            std::string why = writeObject(s, m);
            if (!why.empty()) return failure(why);
        }
        s.EndChunk();

        s.BeginChunk(SCENEFILE_SELECTION);
        std::vector<int32_t> selected;
        for (int i = 0; i < ip->GetSelNodeCount(); ++i) {
            int idx = indexOf(ip->GetSelNode(i));
            if (idx >= 0) selected.push_back(idx);
        }
        put(s, uint32_t(selected.size()));
        for (int32_t idx : selected) put(s, idx);
        s.EndChunk();
        s.EndChunk();

        uint32_t check = crc32(s.Bytes().data(), s.Bytes().size());
        s.BeginChunk(SCENEFILE_CHECK);
        put(s, check);
        s.EndChunk();
        if (!s.Good() || s.OpenDepth() != 0) return failure("the scene could not be written");
        out = s.Bytes();
        SceneFileResult r;
        r.ok = true;
        r.warnings = std::move(warnings);
        return r;
    }

private:
    void number(ReferenceMaker* m) {
        if (index.emplace(m, int(list.size())).second) list.push_back(m);
    }

    // Numbers what m references, depth first. Nodes were all numbered up front: a reference
    // to a node outside the scene is not followed (it is saved as none).
    void walk(ReferenceMaker* m) {
        int n = m->NumRefs();
        for (int i = 0; i < n; ++i) {
            ReferenceTarget* t = m->GetReference(i);
            if (!t || isNode(t) || index.count(t)) continue;
            number(t);
            walk(t);
        }
    }

    int indexOf(ReferenceMaker* m) const {
        auto it = index.find(m);
        return it == index.end() ? -1 : it->second;
    }

    TSTR classNameOf(ReferenceMaker* m) {
        TSTR name;
        if (IsMissingClassObject(m, &name)) return name;
        if (ClassDesc* cd = ClassDirectory::Instance().Find(m->SuperClassID(), m->ClassID()))
            if (cd->ClassName()) return cd->ClassName();
        m->GetClassName(name);
        return name;
    }

    // Copies a separately written stream into s as the content of the open chunk.
    static IOResult splice(ChunkSaver& s, const ChunkSaver& part) {
        const std::vector<uint8_t>& b = part.Bytes();
        if (b.empty()) return IO_OK;
        if (part.HasLooseData()) return s.Write(b.data(), ULONG(b.size()), nullptr);
        return s.WriteChunks(b.data(), ULONG(b.size()));
    }

    std::string writeObject(ChunkSaver& s, ReferenceMaker* m) {
        TSTR name = classNameOf(m);
        std::string what = "object " + std::to_string(indexOf(m)) + " of class " +
                           classText(name, m->SuperClassID(), m->ClassID());
        s.BeginChunk(SCENEFILE_OBJECT);

        s.BeginChunk(SCENEFILE_CLASS);
        put(s, uint32_t(m->SuperClassID()));
        put(s, uint32_t(m->ClassID().PartA()));
        put(s, uint32_t(m->ClassID().PartB()));
        s.WriteCString(name.c_str());
        s.EndChunk();

        ChunkSaver own;
        if (m->Save(&own) != IO_OK || !own.Good()) return "saving " + what + " failed";
        if (own.OpenDepth() != 0) return "saving " + what + " left chunks open";
        s.BeginChunk(SCENEFILE_DATA);
        splice(s, own);
        s.EndChunk();

        s.BeginChunk(SCENEFILE_REFS);
        int n = m->NumRefs();
        put(s, uint32_t(n > 0 ? n : 0));
        for (int i = 0; i < n; ++i) {
            ReferenceTarget* t = m->GetReference(i);
            int idx = t ? indexOf(t) : -1;
            if (t && idx < 0 && !(isNode(m) && i == NODE_REF_PARENT))
                warnings.push_back("reference " + std::to_string(i) + " of " + what +
                                   " points outside the scene and was saved as none");
            put(s, int32_t(idx));
        }
        s.EndChunk();

        if (auto* node = isNode(m) ? static_cast<INode*>(m) : nullptr) {
            s.BeginChunk(SCENEFILE_NODE);
            put(s, uint32_t(node->GetHandle()));
            s.EndChunk();
        }

        if (auto* stack = dynamic_cast<IDerivedObject*>(m)) {
            s.BeginChunk(SCENEFILE_MODCONTEXTS);
            for (int i = 0; i < stack->NumModifiers(); ++i) {
                std::string why =
                    writeModContext(s, stack->GetModifier(i), stack->GetModContext(i));
                if (!why.empty())
                    return why + " (modifier " + std::to_string(i) + " of " + what + ")";
            }
            s.EndChunk();
        }
        s.EndChunk();
        return std::string();
    }

    std::string writeModContext(ChunkSaver& s, Modifier* mod, ModContext* mc) {
        s.BeginChunk(SCENEFILE_MODCONTEXT);
        if (mc && mc->tm) {
            s.BeginChunk(SCENEFILE_MC_TM);
            s.Write(mc->tm->GetAddr(), 12 * sizeof(float), nullptr);
            put(s, uint32_t(mc->tm->GetIdentFlags()));
            s.EndChunk();
        }
        if (mc && mc->box) {
            s.BeginChunk(SCENEFILE_MC_BOX);
            const float corners[6] = {mc->box->pmin.x, mc->box->pmin.y, mc->box->pmin.z,
                                      mc->box->pmax.x, mc->box->pmax.y, mc->box->pmax.z};
            s.Write(corners, sizeof corners, nullptr);
            s.EndChunk();
        }
        if (mc && mc->localData && mod) {
            ChunkSaver own;
            if (mod->SaveLocalData(&own, mc->localData) != IO_OK || !own.Good() ||
                own.OpenDepth() != 0)
                return "saving the local data failed";
            s.BeginChunk(SCENEFILE_MC_LOCAL);
            splice(s, own);
            s.EndChunk();
        }
        s.EndChunk();
        return std::string();
    }

    Interface* ip;
    std::vector<ReferenceMaker*> list;
    std::unordered_map<ReferenceMaker*, int> index;
    std::vector<std::string> warnings;
};

// ---- Loading ------------------------------------------------------------------------------------

struct ModContextRecord {
    bool hasTM = false, hasBox = false, hasLocal = false;
    Matrix3 tm;
    Box3 box;
    RawBytes local;
};

struct ObjectRecord {
    SClass_ID sid = 0;
    Class_ID cid;
    TSTR className;
    RawBytes data;
    std::vector<int32_t> refs;
    bool hasNode = false;
    ULONG handle = 0;
    bool hasModContexts = false;
    std::vector<ModContextRecord> modContexts;

    bool isNode() const { return sid == BASENODE_CLASS_ID; }
    ReferenceMaker* made = nullptr; // objects: made in the first half
    INode* node = nullptr;          // nodes: made in the second half
};

struct SceneRecord {
    int32_t ticksPerFrame = 160;
    int32_t rangeStart = 0, rangeEnd = 0, time = 0;
    std::vector<ObjectRecord> objects;
    std::vector<int32_t> selection;
};

class SceneReader {
public:
    SceneReader(Interface* ip, const uint8_t* data, size_t size) : ip(ip), data(data), size(size) {}
    ~SceneReader() { discard(); }

    SceneFileResult run() {
        std::string why = parse();
        if (why.empty()) why = makeObjects();
        if (why.empty()) why = connectObjects();
        if (why.empty()) why = tryNodes();
        if (!why.empty()) return failure("the scene file " + why);
        replaceScene();
        SceneFileResult r;
        r.ok = true;
        r.warnings = std::move(warnings);
        return r;
    }

private:
    // ---- Reading the records
    std::string parse() {
        std::string why;
        if (!CheckChunkTree(data, size, &why)) return "is damaged: " + why;
        ChunkLoader l(data, size);
        if (l.OpenChunk() != IO_OK || l.CurChunkID() != SCENEFILE_SCENE)
            return "is not a Tendral scene file";
        size_t sceneSize = CHUNK_HEADER_SIZE + l.CurChunkLength();
        bool sawHeader = false, sawObjects = false;
        while (l.OpenChunk() == IO_OK) {
            USHORT id = l.CurChunkID();
            if (id == SCENEFILE_HEADER) {
                why = parseHeader(l);
                sawHeader = true;
            } else if (id == SCENEFILE_OBJECTS) {
                if (!sawHeader) return "is damaged: objects before the header";
                why = parseObjects(l);
                sawObjects = true;
            } else if (id == SCENEFILE_SELECTION) {
                why = parseSelection(l);
            }
            if (!why.empty()) return why;
            l.CloseChunk();
        }
        l.CloseChunk();
        uint32_t check = 0;
        if (l.OpenChunk() != IO_OK || l.CurChunkID() != SCENEFILE_CHECK || !get(l, check))
            return "is damaged: its checksum is missing";
        if (check != crc32(data, sceneSize)) return "is damaged: its checksum does not match";
        l.CloseChunk();
        if (l.Remaining() != 0) return "is damaged: bytes follow its end";
        if (!sawHeader || !sawObjects) return "is damaged: it has no objects";
        if (scene.objects.size() != expectedCount)
            return "is damaged: it holds " + std::to_string(scene.objects.size()) +
                   " objects but says " + std::to_string(expectedCount);
        return checkIndices();
    }

    std::string parseHeader(ChunkLoader& l) {
        char magic[sizeof SCENE_MAGIC];
        uint32_t version = 0, count = 0;
        if (l.Read(magic, sizeof magic, nullptr) != IO_OK ||
            std::memcmp(magic, SCENE_MAGIC, sizeof magic) != 0)
            return "is not a Tendral scene file";
        if (!get(l, version) || !get(l, scene.ticksPerFrame) || !get(l, scene.rangeStart) ||
            !get(l, scene.rangeEnd) || !get(l, scene.time) || !get(l, count))
            return "is damaged: its header is short";
        if (version > SCENEFILE_VERSION)
            return "has format version " + std::to_string(version) + ", newer than this host's " +
                   std::to_string(SCENEFILE_VERSION);
        if (scene.ticksPerFrame <= 0) return "is damaged: bad ticks per frame";
        expectedCount = count;
        return std::string();
    }

    std::string parseObjects(ChunkLoader& l) {
        while (l.OpenChunk() == IO_OK) {
            if (l.CurChunkID() == SCENEFILE_OBJECT) {
                scene.objects.emplace_back();
                std::string why = parseObject(l, scene.objects.back());
                if (!why.empty())
                    return "is damaged: object " + std::to_string(scene.objects.size() - 1) + " " +
                           why;
            }
            l.CloseChunk();
        }
        return std::string();
    }

    std::string parseObject(ChunkLoader& l, ObjectRecord& rec) {
        bool sawClass = false;
        while (l.OpenChunk() == IO_OK) {
            switch (l.CurChunkID()) {
            case SCENEFILE_CLASS: {
                uint32_t sid = 0, a = 0, b = 0;
                char* name = nullptr;
                if (!get(l, sid) || !get(l, a) || !get(l, b) || l.ReadCStringChunk(&name) != IO_OK)
                    return "has a short class record";
                rec.sid = sid;
                rec.cid = Class_ID(a, b);
                rec.className = name ? name : "";
                sawClass = true;
                break;
            }
            case SCENEFILE_DATA:
                if (!getRest(l, rec.data)) return "has unreadable data";
                break;
            case SCENEFILE_REFS: {
                uint32_t n = 0;
                if (!get(l, n) || l.Remaining() != size_t(n) * 4) return "has a bad reference list";
                rec.refs.resize(n);
                for (int32_t& r : rec.refs) get(l, r);
                break;
            }
            case SCENEFILE_NODE: {
                uint32_t h = 0;
                if (!get(l, h)) return "has a short node record";
                rec.hasNode = true;
                rec.handle = h;
                break;
            }
            case SCENEFILE_MODCONTEXTS: {
                rec.hasModContexts = true;
                while (l.OpenChunk() == IO_OK) {
                    if (l.CurChunkID() == SCENEFILE_MODCONTEXT) {
                        rec.modContexts.emplace_back();
                        if (!parseModContext(l, rec.modContexts.back()))
                            return "has a damaged modifier context";
                    }
                    l.CloseChunk();
                }
                break;
            }
            default:
                break; // a later format's addition
            }
            l.CloseChunk();
        }
        if (!sawClass) return "has no class";
        if (rec.isNode() && !rec.hasNode) return "is a node without its node record";
        return std::string();
    }

    static bool parseModContext(ChunkLoader& l, ModContextRecord& mc) {
        while (l.OpenChunk() == IO_OK) {
            switch (l.CurChunkID()) {
            case SCENEFILE_MC_TM: {
                float rows[4][3];
                uint32_t flags = 0;
                if (l.Read(rows, sizeof rows, nullptr) != IO_OK || !get(l, flags)) return false;
                mc.tm = Matrix3(rows);
                mc.tm.SetIdentFlags(flags);
                mc.hasTM = true;
                break;
            }
            case SCENEFILE_MC_BOX: {
                float c[6];
                if (l.Read(c, sizeof c, nullptr) != IO_OK) return false;
                mc.box = Box3(Point3(c[0], c[1], c[2]), Point3(c[3], c[4], c[5]));
                mc.hasBox = true;
                break;
            }
            case SCENEFILE_MC_LOCAL:
                if (!getRest(l, mc.local)) return false;
                mc.hasLocal = true;
                break;
            default:
                break;
            }
            l.CloseChunk();
        }
        return true;
    }

    std::string parseSelection(ChunkLoader& l) {
        uint32_t n = 0;
        if (!get(l, n) || l.Remaining() != size_t(n) * 4) return "is damaged: bad selection list";
        scene.selection.resize(n);
        for (int32_t& i : scene.selection) get(l, i);
        return std::string();
    }

    std::string checkIndices() {
        const int count = int(scene.objects.size());
        for (int k = 0; k < count; ++k) {
            const ObjectRecord& rec = scene.objects[size_t(k)];
            for (int32_t r : rec.refs)
                if (r < -1 || r >= count || r == k)
                    return "is damaged: object " + std::to_string(k) + " has a bad reference";
            if (rec.isNode()) {
                if (rec.refs.size() > size_t(NODE_REF_PARENT)) {
                    int32_t p = rec.refs[NODE_REF_PARENT];
                    if (p >= 0 && !scene.objects[size_t(p)].isNode())
                        return "is damaged: node " + std::to_string(k) +
                               " has a parent that is not a node";
                }
            }
        }
        // Parent chains must end.
        for (int k = 0; k < count; ++k) {
            int steps = 0;
            for (int p = parentOf(k); p >= 0; p = parentOf(p))
                if (++steps > count) return "is damaged: its node hierarchy has a loop";
        }
        for (int32_t s : scene.selection)
            if (s < 0 || s >= count || !scene.objects[size_t(s)].isNode())
                return "is damaged: its selection names an object that is not a node";
        return std::string();
    }

    int parentOf(int k) const {
        const ObjectRecord& rec = scene.objects[size_t(k)];
        if (!rec.isNode() || rec.refs.size() <= size_t(NODE_REF_PARENT)) return -1;
        return rec.refs[NODE_REF_PARENT];
    }

    // ---- First half: objects
    std::string makeObjects() {
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            ObjectRecord& rec = scene.objects[k];
            if (rec.isNode()) continue;
            std::string what = "object " + std::to_string(k) + " of class " +
                               classText(rec.className, rec.sid, rec.cid);
            ClassDesc* cd = ClassDirectory::Instance().Find(rec.sid, rec.cid);
            if (!cd) {
                rec.made = CreateMissingClassObject(rec.sid, rec.cid, rec.className, rec.data,
                                                    int(rec.refs.size()));
                missing[classText(rec.className, rec.sid, rec.cid)]++;
                continue;
            }
            auto* a = static_cast<Animatable*>(cd->Create(TRUE));
            rec.made = dynamic_cast<ReferenceMaker*>(a);
            if (!rec.made) {
                if (a) a->DeleteThis();
                return "could not be loaded: " + what + " could not be created";
            }
            RecordLoader l(rec.data, &callbacks);
            if (rec.made->Load(&l) == IO_ERROR)
                return "could not be loaded: " + what + " is damaged";
        }
        return std::string();
    }

    ReferenceTarget* targetOf(int32_t idx) {
        if (idx < 0) return nullptr;
        ReferenceMaker* m = scene.objects[size_t(idx)].made;
        return m && m->IsRefTarget() ? static_cast<ReferenceTarget*>(m) : nullptr;
    }

    std::string connectObjects() {
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            ObjectRecord& rec = scene.objects[k];
            if (rec.isNode()) continue;
            std::string what = "object " + std::to_string(k) + " of class " +
                               classText(rec.className, rec.sid, rec.cid);
            for (int32_t r : rec.refs)
                if (r >= 0 && !scene.objects[size_t(r)].isNode() && !targetOf(r))
                    return "is damaged: " + what +
                           " references an object that cannot be referenced";
            if (auto* stack = dynamic_cast<IDerivedObject*>(rec.made)) {
                std::string why = connectStack(stack, rec);
                if (!why.empty()) return why + " (" + what + ")";
                continue;
            }
            for (size_t i = 0; i < rec.refs.size(); ++i) {
                int32_t r = rec.refs[i];
                if (r >= 0 && scene.objects[size_t(r)].isNode()) continue; // the nodes come later
                ReferenceTarget* t = targetOf(r);
                if (!t && (int(i) >= rec.made->NumRefs() || !rec.made->GetReference(int(i))))
                    continue;
                if (rec.made->ReplaceReference(int(i), t) != REF_SUCCEED)
                    return "could not be loaded: reference " + std::to_string(i) + " of " + what +
                           " could not be restored";
            }
        }
        return std::string();
    }

    std::string connectStack(IDerivedObject* stack, ObjectRecord& rec) {
        if (rec.refs.empty()) return "is damaged: a modifier stack has no object reference";
        Object* base = dynamic_cast<Object*>(targetOf(rec.refs[0]));
        if (rec.refs[0] >= 0 && !base)
            return "is damaged: a modifier stack's object is not an object";
        const size_t mods = rec.refs.size() - 1;
        if (rec.modContexts.size() != mods)
            return "is damaged: a modifier stack's contexts do not match its modifiers";
        if (base) stack->ReferenceObject(base);
        // From the bottom up, each on top of the ones before.
        for (size_t i = mods; i-- > 0;) {
            int32_t r = rec.refs[i + 1];
            if (r < 0) continue;
            auto* mod = dynamic_cast<Modifier*>(targetOf(r));
            if (!mod) return "is damaged: a modifier stack holds something that is not a modifier";
            const ModContextRecord& mcr = rec.modContexts[i];
            LocalModData* local = nullptr;
            if (mcr.hasLocal) {
                if (GetMissingClassData(mod)) {
                    auto* raw = new RawLocalModData();
                    raw->raw = mcr.local;
                    local = raw;
                } else {
                    RecordLoader l(mcr.local, &callbacks);
                    if (mod->LoadLocalData(&l, &local) == IO_ERROR) {
                        delete local;
                        return "could not be loaded: a modifier's local data is damaged";
                    }
                }
            }
            Matrix3 tm = mcr.tm;
            Box3 box = mcr.box;
            auto* mc =
                new ModContext(mcr.hasTM ? &tm : nullptr, mcr.hasBox ? &box : nullptr, local);
            stack->AddModifier(mod, mc, 0);
        }
        return std::string();
    }

    // A node's data must load too; it is tried on a node outside the scene.
    std::string tryNodes() {
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            ObjectRecord& rec = scene.objects[k];
            if (!rec.isNode()) continue;
            for (size_t i = 0; i < rec.refs.size(); ++i) {
                int32_t r = rec.refs[i];
                if (r < 0) continue;
                bool ok = i == NODE_REF_OBJECT   ? dynamic_cast<Object*>(targetOf(r)) != nullptr
                          : i == NODE_REF_MTL    ? dynamic_cast<Mtl*>(targetOf(r)) != nullptr
                          : i == NODE_REF_PARENT ? scene.objects[size_t(r)].isNode()
                                                 : false;
                if (!ok)
                    return "is damaged: node " + std::to_string(k) + " has a bad reference " +
                           std::to_string(i);
            }
            ChunkLoader ignored(nullptr, 0);
            RecordLoader l(rec.data, &ignored);
            INode* scratch = new INode();
            IOResult res = scratch->Load(&l);
            scratch->DeleteThis();
            if (res == IO_ERROR)
                return "could not be loaded: the data of node " + std::to_string(k) + " is damaged";
        }
        return std::string();
    }

    // ---- Second half: the scene
    void replaceScene() {
        ip->ResetScene();
        SetTicksPerFrame(scene.ticksPerFrame);
        ip->SetAnimRange(Interval(scene.rangeStart, scene.rangeEnd));
        ip->SetTime(scene.time, FALSE);

        std::vector<ObjectRecord*> nodes;
        for (ObjectRecord& rec : scene.objects)
            if (rec.isNode()) nodes.push_back(&rec);
        for (ObjectRecord* rec : nodes) {
            rec->node = ip->CreateEmptyNode();
            RecordLoader l(rec->data, &callbacks);
            rec->node->Load(&l); // tried before: it loads
            rec->node->SetHandle(rec->handle);
        }
        for (ObjectRecord* rec : nodes) {
            if (rec->refs.size() <= size_t(NODE_REF_PARENT)) continue;
            int32_t p = rec->refs[NODE_REF_PARENT];
            if (p >= 0) scene.objects[size_t(p)].node->AttachChild(rec->node, 0);
        }
        // Everything else that references a node, and the nodes' own references.
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            ObjectRecord& rec = scene.objects[k];
            ReferenceMaker* m = rec.isNode() ? rec.node : rec.made;
            if (!m || dynamic_cast<IDerivedObject*>(m)) continue;
            for (size_t i = 0; i < rec.refs.size(); ++i) {
                int32_t r = rec.refs[i];
                if (r < 0) continue;
                if (rec.isNode() && i == NODE_REF_PARENT) continue;
                ObjectRecord& target = scene.objects[size_t(r)];
                if (!rec.isNode() && !target.isNode()) continue; // restored in the first half
                ReferenceTarget* t = target.isNode() ? target.node : targetOf(r);
                if (m->ReplaceReference(int(i), t) != REF_SUCCEED)
                    warnings.push_back("reference " + std::to_string(i) + " of object " +
                                       std::to_string(k) + " of class " +
                                       classText(rec.className, rec.sid, rec.cid) +
                                       " could not be restored");
            }
        }
        ip->ClearNodeSelection(FALSE);
        for (int32_t s : scene.selection) ip->SelectNode(scene.objects[size_t(s)].node, 0);

        for (const auto& [cls, n] : missing)
            warnings.push_back("class " + cls + " is not loaded: " + std::to_string(n) +
                               (n == 1 ? " object" : " objects") + " kept as saved");

        // What nothing references now is not part of the scene (a reference that failed): it
        // goes, and what only it referenced with it.
        std::vector<ReferenceMaker*> orphans;
        for (ObjectRecord& rec : scene.objects) {
            ReferenceMaker* m = rec.made;
            rec.made = nullptr;
            if (m && (!m->IsRefTarget() || !static_cast<ReferenceTarget*>(m)->HasDependents()))
                orphans.push_back(m);
        }
        for (ReferenceMaker* m : orphans) m->DeleteMe();
        callbacks.RunPostLoad();
    }

    // After a failure: the objects made so far go, without the reference machinery freeing any
    // of them twice.
    void discard() {
        std::set<ReferenceMaker*> made;
        for (ObjectRecord& rec : scene.objects)
            if (rec.made) made.insert(rec.made);
        for (ReferenceMaker* m : made) {
            for (int i = m->NumRefs() - 1; i >= 0; --i) {
                ReferenceTarget* t = m->GetReference(i);
                if (!t) continue;
                if (made.count(t)) {
                    m->SetReference(i, nullptr);
                    t->RemoveDependent(m);
                } else {
                    m->DeleteReference(i);
                }
            }
        }
        for (ReferenceMaker* m : made) m->DeleteThis();
        for (ObjectRecord& rec : scene.objects) rec.made = nullptr;
    }

    Interface* ip;
    const uint8_t* data;
    size_t size;
    SceneRecord scene;
    size_t expectedCount = 0;
    ChunkLoader callbacks{nullptr, 0};
    std::map<std::string, int> missing;
    std::vector<std::string> warnings;
};

} // namespace

SceneFileResult SaveSceneBytes(Interface* ip, std::vector<uint8_t>& out) {
    if (!ip) return failure("there is no scene to save");
    return SceneWriter(ip).run(out);
}

SceneFileResult LoadSceneBytes(Interface* ip, const uint8_t* data, size_t size) {
    if (!ip) return failure("there is no scene to load into");
    return SceneReader(ip, data, size).run();
}

SceneFileResult SaveSceneFile(Interface* ip, const std::string& path) {
    std::vector<uint8_t> bytes;
    SceneFileResult r = SaveSceneBytes(ip, bytes);
    if (!r.ok) {
        r.error = path + ": " + r.error;
        return r;
    }
    const std::string temp = path + ".saving";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return failure("cannot write " + path + ": " + std::strerror(errno));
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int err = written ? 0 : errno;
    if (std::fclose(f) != 0 && written) {
        written = false;
        err = errno;
    }
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        if (written) err = errno;
        std::remove(temp.c_str());
        return failure("cannot write " + path + ": " + std::strerror(err));
    }
    return r;
}

SceneFileResult LoadSceneFile(Interface* ip, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return failure("cannot open " + path + ": " + std::strerror(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) return failure("cannot read " + path);
    SceneFileResult r = LoadSceneBytes(ip, bytes.data(), bytes.size());
    if (!r.ok) r.error = path + ": " + r.error;
    return r;
}
