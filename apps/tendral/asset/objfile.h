// Meshes as OBJ text: the world-space mesh of a node's evaluated object at a time, written as
// vertices and triangular faces (one "o" block per mesh, indices counting on across blocks),
// and read back.
#pragma once

#include "host/max.h"

#include <array>
#include <string>
#include <vector>

namespace tendral {

struct ObjMesh {
    std::string name;
    std::vector<Point3> verts;
    std::vector<std::array<int, 3>> faces; // 0-based vertex indices
};

// The mesh at the end of node's pipeline at t, in world space. false with the reason when the
// node's object has no triangle mesh.
bool evaluateWorldMesh(INode* node, TimeValue t, ObjMesh& out, std::string& why);

// OBJ text of the meshes; comment lines (without "# ") go first.
std::string objText(const std::vector<ObjMesh>& meshes, const std::vector<std::string>& comments);
// The same into text, whose storage is reused: frame after frame, the text costs no allocation
// (and no fresh pages) once the largest frame has been written.
void objText(std::string& text, const std::vector<ObjMesh>& meshes,
             const std::vector<std::string>& comments);

// Reads the "o", "g", "v" and "f" lines of an OBJ file: vertices are numbered across the file,
// and each "o" or "g" block is a mesh of its faces and the vertices they use (in the file's
// order), plus those read inside it that no face uses. Corners may be "v/vt/vn" (only v is
// read), faces of more than three corners are fanned, negative indices count back. false with
// the reason, naming the file and the line.
bool readObj(const std::string& path, std::vector<ObjMesh>& meshes, std::string& why);

} // namespace tendral
