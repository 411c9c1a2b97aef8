// The scene file (layout in scenefile.h).
//
// Saving numbers the scene's nodes first, then walks the references from each node depth
// first, numbering every other maker at its first encounter; each maker's own Save writes into
// a stream of its own, which is copied into the file.
//
// Loading runs in two halves so that a bad file never touches the open scene:
//   1. check the file's structure and checksum and read every record; create every object
//      that is not a node and load it (a modifier stack after its references are set, so that
//      its modifiers can read their local data); restore the references among those objects;
//      try each node's data on a scratch node. Any failure deletes what was made and reports.
//   2. reset the scene, make and load the nodes, restore the references that involve nodes,
//      the selection and the time settings, then run the post-load callbacks.
// Every record is read through one stream object, as the nodes' own post-load linking expects
// of a load.
#include "host/scenefile.h"

#include "missingclass.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace {

constexpr char SCENE_MAGIC[8] = {'T', 'N', 'D', 'S', 'C', 'E', 'N', 'E'};
// Node references: 0 the object, 1 the material.
constexpr int NODE_REF_OBJECT = 0;
constexpr int NODE_REF_MTL = 1;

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

// The stream every object's Load is given: it reads one record's bytes at a time (so no
// object can read outside its own) and hands the post-load callbacks to the whole load.
class SceneLoad : public ILoad, public RawChunkReader {
public:
    explicit SceneLoad(ILoad* into) : sink(into) {}
    void Begin(const RawBytes& raw) {
        current = std::make_unique<ChunkLoader>(raw.bytes.data(), raw.bytes.size());
    }
    IOResult OpenChunk() override { return current->OpenChunk(); }
    USHORT CurChunkID() override { return current->CurChunkID(); }
    ULONG CurChunkLength() override { return current->CurChunkLength(); }
    IOResult CloseChunk() override { return current->CloseChunk(); }
    IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override {
        return current->Read(buf, nbytes, nread);
    }
    IOResult ReadCStringChunk(char** buf) override { return current->ReadCStringChunk(buf); }
    void RegisterPostLoadCallback(PostLoadCallback* cb) override {
        sink->RegisterPostLoadCallback(cb);
    }
    bool ReadRest(RawBytes& out) override { return getRest(*current, out); }

private:
    ILoad* sink;
    std::unique_ptr<ChunkLoader> current = std::make_unique<ChunkLoader>(nullptr, 0);
};

// ---- Saving -------------------------------------------------------------------------------------

bool isNode(ReferenceMaker* m) {
    return m && m->SuperClassID() == BASENODE_CLASS_ID && dynamic_cast<INode*>(m);
}

class SceneWriter {
public:
    explicit SceneWriter(Interface* host) : ip(host) {}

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
            if (t && idx < 0)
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

        s.EndChunk();
        return std::string();
    }

    Interface* ip;
    std::vector<ReferenceMaker*> list;
    std::unordered_map<ReferenceMaker*, int> index;
    std::vector<std::string> warnings;
};

// ---- Loading ------------------------------------------------------------------------------------

struct ObjectRecord {
    SClass_ID sid = 0;
    Class_ID cid;
    TSTR className;
    RawBytes data;
    std::vector<int32_t> refs;
    bool hasNode = false;
    ULONG handle = 0;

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
    SceneReader(Interface* host, const uint8_t* bytes, size_t count)
        : ip(host), data(bytes), size(count) {}
    ~SceneReader() { discard(); }

    SceneFileResult run() {
        std::string why = parse();
        if (why.empty()) why = makeObjects();
        if (why.empty()) why = loadObjects();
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
        if (size == 0) return "is empty";
        if (!CheckChunkTree(data, size, &why)) return "is damaged or cut short: " + why;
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
            default:
                break; // a later format's addition
            }
            l.CloseChunk();
        }
        if (!sawClass) return "has no class";
        if (rec.isNode() && !rec.hasNode) return "is a node without its node record";
        return std::string();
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
        }
        for (int32_t s : scene.selection)
            if (s < 0 || s >= count || !scene.objects[size_t(s)].isNode())
                return "is damaged: its selection names an object that is not a node";
        return std::string();
    }

    std::string describe(size_t k) const {
        const ObjectRecord& rec = scene.objects[k];
        return "object " + std::to_string(k) + " of class " +
               classText(rec.className, rec.sid, rec.cid);
    }

    // ---- First half: objects
    std::string makeObjects() {
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            ObjectRecord& rec = scene.objects[k];
            if (rec.isNode()) continue;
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
                return "could not be loaded: " + describe(k) + " could not be created";
            }
        }
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            const ObjectRecord& rec = scene.objects[k];
            for (int32_t r : rec.refs)
                if (r >= 0 && !scene.objects[size_t(r)].isNode() && !targetOf(r))
                    return "is damaged: " + describe(k) +
                           " references an object that cannot be referenced";
        }
        return std::string();
    }

    ReferenceTarget* targetOf(int32_t idx) {
        if (idx < 0) return nullptr;
        ReferenceMaker* m = scene.objects[size_t(idx)].made;
        return m && m->IsRefTarget() ? static_cast<ReferenceTarget*>(m) : nullptr;
    }

    static bool isStack(ReferenceMaker* m) { return dynamic_cast<IDerivedObject*>(m) != nullptr; }

    // References of object k to other objects (not to nodes: those come with the scene).
    std::string connect(size_t k) {
        ObjectRecord& rec = scene.objects[k];
        for (size_t i = 0; i < rec.refs.size(); ++i) {
            int32_t r = rec.refs[i];
            if (r >= 0 && scene.objects[size_t(r)].isNode()) continue;
            ReferenceTarget* t = targetOf(r);
            // A reference saved as none clears what the new object made for itself.
            if (!t && (int(i) >= rec.made->NumRefs() || !rec.made->GetReference(int(i)))) continue;
            if (!restore(rec.made, int(i), t))
                return "could not be loaded: reference " + std::to_string(i) + " of " +
                       describe(k) + " could not be restored";
        }
        return std::string();
    }

    // Whether `to` can be reached from `from` through references.
    static bool reaches(ReferenceMaker* from, ReferenceMaker* to, std::set<ReferenceMaker*>& seen) {
        if (from == to) return true;
        if (!seen.insert(from).second) return false;
        for (int i = 0, n = from->NumRefs(); i < n; ++i) {
            ReferenceTarget* r = from->GetReference(i);
            if (r && reaches(r, to, seen)) return true;
        }
        return false;
    }

    // Points reference i of m at t. A maker whose reference count grows as its references are
    // set (a modifier stack before its Load) takes the reference directly, with its dependent
    // entry, as the reference machinery would.
    static bool restore(ReferenceMaker* m, int i, ReferenceTarget* t) {
        if (i < m->NumRefs()) return m->ReplaceReference(i, t) == REF_SUCCEED;
        if (!t) return true;
        std::set<ReferenceMaker*> seen;
        if (reaches(t, m, seen)) return false;
        m->SetReference(i, t);
        if (i >= m->NumRefs() || m->GetReference(i) != t) return false;
        t->AddDependent(m);
        return true;
    }

    std::string load(size_t k) {
        ObjectRecord& rec = scene.objects[k];
        if (GetMissingClassData(rec.made)) return std::string(); // keeps its bytes as they are
        sceneLoad.Begin(rec.data);
        if (rec.made->Load(&sceneLoad) == IO_ERROR)
            return "could not be loaded: " + describe(k) + " is damaged";
        return std::string();
    }

    std::string loadObjects() {
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            if (scene.objects[k].isNode() || isStack(scene.objects[k].made)) continue;
            std::string why = load(k);
            if (!why.empty()) return why;
        }
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            if (scene.objects[k].isNode() || !isStack(scene.objects[k].made)) continue;
            std::string why = connect(k);
            if (why.empty()) why = load(k);
            if (!why.empty()) return why;
        }
        return std::string();
    }

    std::string connectObjects() {
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            if (scene.objects[k].isNode() || isStack(scene.objects[k].made)) continue;
            std::string why = connect(k);
            if (!why.empty()) return why;
        }
        return std::string();
    }

    // A node's references must fit and its data must load; the data is tried on a node
    // outside the scene.
    std::string tryNodes() {
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            ObjectRecord& rec = scene.objects[k];
            if (!rec.isNode()) continue;
            for (size_t i = 0; i < rec.refs.size(); ++i) {
                int32_t r = rec.refs[i];
                if (r < 0) continue;
                bool fits = i == NODE_REF_OBJECT ? dynamic_cast<Object*>(targetOf(r)) != nullptr
                            : i == NODE_REF_MTL  ? dynamic_cast<Mtl*>(targetOf(r)) != nullptr
                                                 : true;
                if (!fits)
                    return "is damaged: reference " + std::to_string(i) + " of node " +
                           std::to_string(k) + " does not fit";
            }
            INode* scratch = new INode();
            trialLoad.Begin(rec.data);
            IOResult res = scratch->Load(&trialLoad);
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

        for (ObjectRecord& rec : scene.objects) {
            if (!rec.isNode()) continue;
            rec.node = ip->CreateEmptyNode();
            sceneLoad.Begin(rec.data);
            rec.node->Load(&sceneLoad); // tried before: it loads
            rec.node->SetHandle(rec.handle);
        }
        // The references that involve nodes.
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            ObjectRecord& rec = scene.objects[k];
            ReferenceMaker* m = rec.isNode() ? rec.node : rec.made;
            if (!m) continue;
            for (size_t i = 0; i < rec.refs.size(); ++i) {
                int32_t r = rec.refs[i];
                if (r < 0) continue;
                ObjectRecord& target = scene.objects[size_t(r)];
                if (!rec.isNode() && !target.isNode()) continue; // restored in the first half
                ReferenceTarget* t = target.isNode() ? target.node : targetOf(r);
                if (!restore(m, int(i), t))
                    warnings.push_back("reference " + std::to_string(i) + " of " + describe(k) +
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
    ChunkLoader callbacks{nullptr, 0};      // the load's post-load callbacks
    ChunkLoader trialCallbacks{nullptr, 0}; // those of the scratch nodes, never run
    SceneLoad sceneLoad{&callbacks};
    SceneLoad trialLoad{&trialCallbacks};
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
