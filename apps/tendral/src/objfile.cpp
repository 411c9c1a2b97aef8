/*
 * Evaluates scene nodes into world-space triangle meshes and converts lists of such meshes to and
 * from Wavefront OBJ text. The faces of an ObjMesh hold indices from 0 into its own vertices,
 * while OBJ text numbers vertices from 1 through the whole file, so objText adds a running base
 * and readObj takes it off again. Failures come back as false with a message in why.
 */
#include "objfile.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
    // ConvertToType may hand back obj itself or a new object that belongs to this function, so
    // only a different one is deleted. This has to follow the loops above, because mesh refers
    // into tri.
    if (tri != obj) tri->DeleteThis();
    return true;
}

std::string objText(const std::vector<ObjMesh>& meshes, const std::vector<std::string>& comments) {
    size_t size = 0;
    // Only an estimate to save reallocations; longer text still fits because the string grows. A
    // mesh of 8 vertices and 12 faces reserves 320 + 288 + 64 = 672 bytes.
    for (const ObjMesh& m : meshes) size += 40 * m.verts.size() + 24 * m.faces.size() + 64;
    std::string s;
    s.reserve(size);
    for (const std::string& c : comments) s += "# " + c + "\n";
    // Coordinates in the fewest digits that read back as the same float (std::to_chars).
    char line[128];
    // The file-wide number of the current mesh's vertex 0. After a first mesh of 8 vertices it is
    // 9, so corner 0 of the second mesh is written as 9.
    long base = 1;
    for (const ObjMesh& m : meshes) {
        s += "o " + m.name + "\n";
        for (const Point3& p : m.verts) {
            char* e = line;
            *e++ = 'v';
            for (float c : {p.x, p.y, p.z}) {
                *e++ = ' ';
                // std::to_chars writes no terminating null; e marks the end of the text, which is
                // why the append below takes a range.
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

// After a failure meshes holds what was read before the bad line, so use it only when the result
// is true.
bool readObj(const std::string& path, std::vector<ObjMesh>& meshes, std::string& why) {
    meshes.clear();
    std::ifstream in(path);
    if (!in) {
        why = "cannot read '" + path + "'";
        return false;
    }
    std::vector<Point3> all;
    size_t meshStart = 0; // first global vertex of the current mesh
    std::string line;
    int lineNo = 0;
    // Vertices may come before any "o" or "g" line; they then go into a mesh without a name.
    auto current = [&]() -> ObjMesh& {
        if (meshes.empty()) meshes.emplace_back();
        return meshes.back();
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag) || tag[0] == '#') continue;
        if (tag == "o" || tag == "g") {
            std::string name;
            std::getline(ls >> std::ws, name);
            // A "g" before the current mesh has any vertices starts no new mesh, so the name from
            // a preceding "o" is kept.
            if (tag == "g" && !meshes.empty() && meshes.back().verts.empty()) continue;
            meshes.emplace_back();
            meshes.back().name = name;
            meshStart = all.size();
        } else if (tag == "v") {
            double x, y, z;
            if (!(ls >> x >> y >> z)) {
                why = "'" + path + "' line " + std::to_string(lineNo) + ": bad vertex";
                return false;
            }
            all.emplace_back(x, y, z);
            current().verts.push_back(all.back());
        } else if (tag == "f") {
            std::vector<int> corners;
            std::string word;
            while (ls >> word) {
                long idx = std::strtol(word.c_str(), nullptr, 10);
                // strtol stops at the first slash, so "5/2/1" gives 5, and a word that is no
                // number gives 0, rejected below. Negative indices count back from the latest
                // vertex: with 8 read, -1 becomes 7, just as 8 does.
                long global = idx < 0 ? long(all.size()) + idx : idx - 1;
                // A face may use only vertices read since its own mesh began, because its stored
                // corners are relative to meshStart.
                if (idx == 0 || global < long(meshStart) || global >= long(all.size())) {
                    why = "'" + path + "' line " + std::to_string(lineNo) +
                          ": face index out of range";
                    return false;
                }
                corners.push_back(int(global - long(meshStart)));
            }
            if (corners.size() < 3) {
                why = "'" + path + "' line " + std::to_string(lineNo) +
                      ": face of fewer than 3 corners";
                return false;
            }
            // Splits a polygon into a fan around its first corner: corners 0 1 2 3 give 0 1 2 and
            // 0 2 3.
            for (size_t k = 1; k + 1 < corners.size(); ++k)
                current().faces.push_back({corners[0], corners[k], corners[k + 1]});
        }
    }
    return true;
}

} // namespace tendral
