// The scene file (layout in scenefile.h).
//
// Saving numbers the scene's nodes first, then walks the references from each node depth
// first, numbering every other maker at its first encounter; each maker's own Save writes into
// a stream of its own, which is copied into the file.
//
// Loading runs in two halves so that a bad file never touches the open scene:
//   1. check the file's structure, checksum and header ranges and read every record; make every
//      object that a node reaches, the nodes themselves outside the scene; load each (a modifier
//      stack after its references are set, so that its modifiers can read their local data);
//      restore every reference; then check the graph as made: each reference holds what the
//      file names (a maker refuses the wrong class for a slot), no modifier stack has an empty
//      slot, no reference closes a loop, node handles and parents name nodes of the file. Any
//      failure deletes what was made and reports in one line.
//   2. reset the scene, hand it the nodes, restore the selection and the time settings, then
//      run the post-load callbacks.
// Every record is read through one stream object, as the nodes' own post-load linking expects
// of a load.
#include "host/scenefile.h"

#include "missingclass.h"

#include <algorithm>
#include <array>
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
// Times and ticks per frame a scene may have: a frame is at most a second long, and no time
// is so far out that the frame arithmetic of the scene's users could overflow.
constexpr int32_t MAX_TICKS_PER_FRAME = TIME_TICKSPERSEC;
constexpr int32_t MAX_SCENE_TIME = 1 << 30;

// The CRC-32 of zlib, eight bytes a step (table k: a byte followed by k zero bytes), so that a
// scene of a large rig's hundreds of megabytes is checked at memory speed.
uint32_t crc32(const uint8_t* p, size_t n) {
    static const auto table = [] {
        std::array<std::array<uint32_t, 256>, 8> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (size_t k = 1; k < 8; ++k) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                 uint32_t(p[3]) << 24);
        c = table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^
            table[4][lo >> 24] ^ table[3][p[4]] ^ table[2][p[5]] ^ table[1][p[6]] ^ table[0][p[7]];
    }
    for (; n > 0; ++p, --n) c = table[0][(c ^ *p) & 0xFF] ^ (c >> 8);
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
        out = s.TakeBytes();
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
    bool reachable = false;         // from a node, through the references the file lists
    ReferenceMaker* made = nullptr; // made in the first half (a node outside the scene)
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
        if (why.empty()) markReachable();
        if (why.empty()) why = makeObjects();
        if (why.empty()) why = loadObjects();
        if (why.empty()) why = checkGraph();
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
        if (scene.ticksPerFrame <= 0 || scene.ticksPerFrame > MAX_TICKS_PER_FRAME)
            return "is damaged: bad ticks per frame " + std::to_string(scene.ticksPerFrame);
        auto inRange = [](int32_t t) { return t >= -MAX_SCENE_TIME && t <= MAX_SCENE_TIME; };
        if (!inRange(scene.rangeStart) || !inRange(scene.rangeEnd) ||
            scene.rangeStart > scene.rangeEnd)
            return "is damaged: bad animation range " + std::to_string(scene.rangeStart) + " to " +
                   std::to_string(scene.rangeEnd);
        if (!inRange(scene.time)) return "is damaged: bad current time";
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
        std::set<ULONG> handles;
        for (int k = 0; k < count; ++k) {
            const ObjectRecord& rec = scene.objects[size_t(k)];
            if (rec.isNode() && (rec.handle == 0 || !handles.insert(rec.handle).second))
                return "is damaged: node " + std::to_string(k) + " has handle " +
                       std::to_string(rec.handle) + ", which is " +
                       (rec.handle == 0 ? "the root's" : "another node's");
        }
        return std::string();
    }

    std::string describe(size_t k) const {
        const ObjectRecord& rec = scene.objects[k];
        return "object " + std::to_string(k) + " of class " +
               classText(rec.className, rec.sid, rec.cid);
    }

    // ---- First half: the whole graph, outside the scene
    // Objects that no node reaches through references are not part of the scene (the writer
    // never writes them): they are left out rather than made and freed again.
    void markReachable() {
        std::vector<size_t> pending;
        for (size_t k = 0; k < scene.objects.size(); ++k)
            if (scene.objects[k].isNode()) {
                scene.objects[k].reachable = true;
                pending.push_back(k);
            }
        while (!pending.empty()) {
            const ObjectRecord& rec = scene.objects[pending.back()];
            pending.pop_back();
            for (int32_t r : rec.refs) {
                if (r < 0 || scene.objects[size_t(r)].reachable) continue;
                scene.objects[size_t(r)].reachable = true;
                pending.push_back(size_t(r));
            }
        }
        size_t unreached = 0;
        for (const ObjectRecord& rec : scene.objects) unreached += rec.reachable ? 0 : 1;
        if (unreached > 0)
            warnings.push_back(std::to_string(unreached) +
                               (unreached == 1 ? " object that nothing references was"
                                               : " objects that nothing references were") +
                               " left out");
    }

    std::string makeObjects() {
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            ObjectRecord& rec = scene.objects[k];
            if (!rec.reachable) continue;
            if (rec.isNode()) {
                // Made outside the scene; the scene takes it when the whole file has loaded.
                auto* node = new INode();
                node->SetHandle(rec.handle);
                rec.made = node;
                continue;
            }
            ClassDesc* cd = ClassDirectory::Instance().Find(rec.sid, rec.cid);
            if (!cd) {
                // The host's own plumbing is never a stand-in: the scene relies on its class.
                if (rec.sid == GEN_DERIVOB_CLASS_ID)
                    return "is damaged: " + describe(k) + " is not a modifier stack class";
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
            if (!rec.made) continue;
            for (int32_t r : rec.refs)
                if (r >= 0 && !targetOf(r))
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

    // The references of object k, each to the object the file names (or none).
    std::string connect(size_t k) {
        ObjectRecord& rec = scene.objects[k];
        for (size_t i = 0; i < rec.refs.size(); ++i) {
            ReferenceTarget* t = targetOf(rec.refs[i]);
            // A reference saved as none clears what the new object made for itself.
            if (!t && (int(i) >= rec.made->NumRefs() || !rec.made->GetReference(int(i)))) continue;
            if (restore(rec.made, int(i), t)) continue;
            std::set<ReferenceMaker*> seen;
            std::string why = !t ? " cannot be cleared"
                              : reaches(t, rec.made, seen)
                                  ? " closes a loop"
                                  : " cannot point at " + describe(size_t(rec.refs[i]));
            return "is damaged: reference " + std::to_string(i) + " of " + describe(k) + why;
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

    // Points reference i of m at t; false for a loop or a target the maker does not take. A
    // maker whose reference count grows as its references are set (a modifier stack before its
    // Load) takes the reference directly, with its dependent entry, as the reference machinery
    // would.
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
            return "could not be loaded: " +
                   (rec.isNode() ? "the data of node " + std::to_string(k) : describe(k)) +
                   " is damaged";
        return std::string();
    }

    // Every object's data, then its references: a modifier stack gets its references before
    // its data, so that its modifiers can read their local data.
    std::string loadObjects() {
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            ReferenceMaker* m = scene.objects[k].made;
            if (!m || isStack(m)) continue;
            std::string why = load(k);
            if (!why.empty()) return why;
        }
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            ReferenceMaker* m = scene.objects[k].made;
            if (!m || !isStack(m)) continue;
            std::string why = connect(k);
            if (why.empty()) why = load(k);
            if (!why.empty()) return why;
        }
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            ReferenceMaker* m = scene.objects[k].made;
            if (!m || isStack(m)) continue;
            std::string why = connect(k);
            if (!why.empty()) return why;
        }
        return std::string();
    }

    // The graph as loaded is the one the file describes, and one the scene can rely on: every
    // reference holds what the file names (so the right class in each slot and nothing made
    // elsewhere), a modifier stack has its object and a modifier in every slot, and no
    // reference closes a loop. Node handles and parents name nodes of this file.
    std::string checkGraph() {
        std::set<ReferenceMaker*> made;
        for (const ObjectRecord& rec : scene.objects)
            if (rec.made) made.insert(rec.made);
        for (size_t k = 0; k < scene.objects.size(); ++k) {
            const ObjectRecord& rec = scene.objects[k];
            ReferenceMaker* m = rec.made;
            if (!m) continue;
            const int n = m->NumRefs();
            for (int i = 0; i < n; ++i) {
                ReferenceTarget* t = m->GetReference(i);
                ReferenceTarget* want =
                    size_t(i) < rec.refs.size() ? targetOf(rec.refs[size_t(i)]) : nullptr;
                if (t != want || (t && !made.count(t)))
                    return "is damaged: reference " + std::to_string(i) + " of " + describe(k) +
                           " is not the one the file names";
            }
            if (size_t(n) < rec.refs.size())
                for (size_t i = size_t(n); i < rec.refs.size(); ++i)
                    if (rec.refs[i] >= 0)
                        return "is damaged: " + describe(k) + " has no reference " +
                               std::to_string(i);
            if (auto* stack = dynamic_cast<IDerivedObject*>(m)) {
                if (!stack->GetObjRef()) return "is damaged: " + describe(k) + " has no object";
                for (int i = 0; i < stack->NumModifiers(); ++i)
                    if (!stack->GetModifier(i))
                        return "is damaged: " + describe(k) + " has no modifier in slot " +
                               std::to_string(i);
            }
        }
        // Depth first over the references: a reference to a maker still on the path closes a
        // loop.
        std::map<ReferenceMaker*, int> state; // 1 on the path, 2 done
        for (ReferenceMaker* root : made) {
            if (state[root]) continue;
            std::vector<std::pair<ReferenceMaker*, int>> path{{root, 0}};
            state[root] = 1;
            while (!path.empty()) {
                auto& [m, next] = path.back();
                if (next >= m->NumRefs()) {
                    state[m] = 2;
                    path.pop_back();
                    continue;
                }
                ReferenceTarget* t = m->GetReference(next++);
                if (!t) continue;
                int& s = state[t];
                if (s == 1) return "is damaged: its references close a loop";
                if (s == 0) {
                    s = 1;
                    path.emplace_back(t, 0);
                }
            }
        }
        std::string why = CheckLoadedNodeLinks(&sceneLoad);
        return why.empty() ? why : "is damaged: " + why;
    }

    // ---- Second half: the scene
    void replaceScene() {
        ip->ResetScene();
        SetTicksPerFrame(scene.ticksPerFrame);
        ip->SetAnimRange(Interval(scene.rangeStart, scene.rangeEnd));
        ip->SetTime(scene.time, FALSE);
        for (ObjectRecord& rec : scene.objects)
            if (rec.isNode() && rec.made) ip->AddLoadedNode(static_cast<INode*>(rec.made));
        ip->ClearNodeSelection(FALSE);
        for (int32_t s : scene.selection)
            ip->SelectNode(static_cast<INode*>(scene.objects[size_t(s)].made), 0);

        for (const auto& [cls, n] : missing)
            warnings.push_back("class " + cls + " is not loaded: " + std::to_string(n) +
                               (n == 1 ? " object" : " objects") + " kept as saved");
        // The scene owns everything now; the callbacks (which link the nodes to their parents)
        // may replace some of it.
        for (ObjectRecord& rec : scene.objects) rec.made = nullptr;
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
    ChunkLoader callbacks{nullptr, 0}; // the load's post-load callbacks
    SceneLoad sceneLoad{&callbacks};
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
