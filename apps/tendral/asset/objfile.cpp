#include "objfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tendral {

bool evaluateWorldMesh(INode* node, TimeValue t, ObjMesh& out, std::string& why) {
    out = ObjMesh();
    out.name = node->GetName();
    const ObjectState& os = node->EvalWorldState(t);
    Object* obj = os.obj;
    if (!obj || !obj->CanConvertToType(triObjectClassID)) {
        why = std::string("node '") + node->GetName() + "' has no triangle mesh";
        return false;
    }
    auto* tri = static_cast<TriObject*>(obj->ConvertToType(t, triObjectClassID));
    if (!tri) {
        why = std::string("node '") + node->GetName() + "' has no triangle mesh";
        return false;
    }
    // After world-space modifiers the points are in world space already and this is the
    // identity; otherwise it places the object.
    Matrix3 tm = node->GetObjTMAfterWSM(t);
    const Mesh& mesh = tri->GetMesh();
    out.verts.resize(size_t(mesh.getNumVerts()));
    for (int i = 0; i < mesh.getNumVerts(); ++i) out.verts[size_t(i)] = mesh.getVert(i) * tm;
    out.faces.resize(size_t(mesh.getNumFaces()));
    for (int i = 0; i < mesh.getNumFaces(); ++i)
        for (int k = 0; k < 3; ++k) out.faces[size_t(i)][size_t(k)] = int(mesh.faces[i].v[k]);
    if (tri != obj) tri->DeleteThis();
    return true;
}

std::string objText(const std::vector<ObjMesh>& meshes, const std::vector<std::string>& comments) {
    size_t size = 0;
    for (const ObjMesh& m : meshes) size += 40 * m.verts.size() + 24 * m.faces.size() + 64;
    std::string s;
    s.reserve(size);
    for (const std::string& c : comments) s += "# " + c + "\n";
    // Coordinates in the fewest digits that read back as the same float (std::to_chars).
    char line[128];
    long base = 1;
    for (const ObjMesh& m : meshes) {
        s += "o " + m.name + "\n";
        for (const Point3& p : m.verts) {
            char* e = line;
            *e++ = 'v';
            for (float c : {p.x, p.y, p.z}) {
                *e++ = ' ';
                e = std::to_chars(e, line + sizeof line, c).ptr;
            }
            *e++ = '\n';
            s.append(line, e);
        }
        for (const auto& f : m.faces) {
            char* e = line;
            *e++ = 'f';
            for (int c : f) {
                *e++ = ' ';
                e = std::to_chars(e, line + sizeof line, base + c).ptr;
            }
            *e++ = '\n';
            s.append(line, e);
        }
        base += long(m.verts.size());
    }
    return s;
}

bool readObj(const std::string& path, std::vector<ObjMesh>& meshes, std::string& why) {
    meshes.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        why = "cannot read '" + path + "'";
        return false;
    }
    // Lines end in LF, CR LF or a CR alone (as older tools write them).
    std::string text(std::istreambuf_iterator<char>(file), {});
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        text[kept++] = text[i] == '\r' ? '\n' : text[i];
    }
    text.resize(kept);
    std::istringstream in(text);
    // Vertices are the file's, numbered across it; a mesh is an "o" or "g" block of faces.
    struct Block {
        std::string name;
        std::vector<size_t> read;                 // vertices read while the block was current
        std::vector<std::array<size_t, 3>> faces; // global vertex numbers
    };
    std::vector<Block> blocks;
    std::vector<Point3> all;
    auto current = [&]() -> Block& {
        if (blocks.empty()) blocks.emplace_back();
        return blocks.back();
    };
    std::string line;
    int lineNo = 0;
    auto bad = [&](const char* what) {
        why = "'" + path + "' line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag) || tag[0] == '#') continue;
        if (tag == "o" || tag == "g") {
            std::string name;
            std::getline(ls >> std::ws, name);
            // A group line right after its object's line names no mesh of its own.
            if (tag == "g" && !blocks.empty() && blocks.back().read.empty() &&
                blocks.back().faces.empty())
                continue;
            blocks.emplace_back();
            blocks.back().name = name;
        } else if (tag == "v") {
            double x, y, z;
            if (!(ls >> x >> y >> z)) return bad("bad vertex");
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                return bad("a vertex coordinate is not a finite number");
            current().read.push_back(all.size());
            all.emplace_back(float(x), float(y), float(z));
        } else if (tag == "f") {
            std::vector<size_t> corners;
            std::string word;
            while (ls >> word && word[0] != '#') { // a comment ends the corners
                // "v", "v/vt", "v//vn" or "v/vt/vn": the vertex comes first.
                char* end = nullptr;
                long idx = std::strtol(word.c_str(), &end, 10);
                long global = idx < 0 ? long(all.size()) + idx : idx - 1;
                if (end == word.c_str() || (*end && *end != '/') || idx == 0 || global < 0 ||
                    global >= long(all.size()))
                    return bad("face index out of range");
                corners.push_back(size_t(global));
            }
            if (corners.size() < 3) return bad("face of fewer than 3 corners");
            for (size_t k = 1; k + 1 < corners.size(); ++k)
                current().faces.push_back({corners[0], corners[k], corners[k + 1]});
        }
    }
    // Each mesh holds the vertices its faces use, in the file's order, and those read within it
    // that no face uses.
    std::vector<bool> used(all.size(), false);
    for (const Block& b : blocks)
        for (const auto& f : b.faces)
            for (size_t v : f) used[v] = true;
    for (const Block& b : blocks) {
        std::vector<size_t> verts;
        for (const auto& f : b.faces) verts.insert(verts.end(), f.begin(), f.end());
        for (size_t v : b.read)
            if (!used[v]) verts.push_back(v);
        std::sort(verts.begin(), verts.end());
        verts.erase(std::unique(verts.begin(), verts.end()), verts.end());
        if (verts.empty()) continue; // a block of nothing
        ObjMesh m;
        m.name = b.name;
        for (size_t v : verts) m.verts.push_back(all[v]);
        auto local = [&](size_t v) {
            return int(std::lower_bound(verts.begin(), verts.end(), v) - verts.begin());
        };
        for (const auto& f : b.faces) m.faces.push_back({local(f[0]), local(f[1]), local(f[2])});
        meshes.push_back(std::move(m));
    }
    return true;
}

} // namespace tendral
