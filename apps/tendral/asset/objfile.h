// Meshes as OBJ text: the world-space mesh of a node's evaluated object at a time, written as
// vertices and triangular faces (one "o" block per mesh, indices counting on across blocks),
// and read back.
#pragma once

#include "host/max.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tendral {

struct ObjMesh {
    std::string name;
    std::vector<Point3> verts;
    std::vector<std::array<int, 3>> faces; // 0-based vertex indices
};

// One mesh of the input within a host mesh that holds several (the meshes of one node of the
// asset, one after the other): its name and its run of vertices.
struct MeshPart {
    std::string name;
    int first = 0;
    int count = 0;
};

// How an input mesh looks, per vertex of its host mesh, for the glTF file: texture coordinates,
// vertex colours and the material of each part.
struct SurfaceMaterial {
    std::string name;
    std::array<float, 4> baseColor{1, 1, 1, 1};
    std::string texture;  // the image as the asset names it; empty: none
    std::string image;    // its bytes, when the asset holds them or the file was found
    std::string mimeType; // of image: image/png or image/jpeg
};
struct MeshSurface {
    std::vector<std::vector<float>> uvSets; // u, v per vertex each, v down from the top
    std::vector<float> colors;              // r, g, b, a per vertex; empty: none
    std::vector<SurfaceMaterial> materials; // one per part
};

// The mesh cut into its parts, each named after its part with its own vertices and the faces
// whose first corner is among them; the whole mesh when parts is empty or does not cover it.
std::vector<ObjMesh> splitParts(const ObjMesh& mesh, const std::vector<MeshPart>& parts);

// The mesh at the end of node's pipeline at t, in world space. false with the reason when the
// node's object has no triangle mesh.
bool evaluateWorldMesh(INode* node, TimeValue t, ObjMesh& out, std::string& why);

// OBJ text of the meshes; comment lines (without "# ") go first.
std::string objText(const std::vector<ObjMesh>& meshes, const std::vector<std::string>& comments);
// The same into text, whose storage is reused: frame after frame, the text costs no allocation
// (and no fresh pages) once the largest frame has been written.
void objText(std::string& text, const std::vector<ObjMesh>& meshes,
             const std::vector<std::string>& comments);

// c as std::to_chars(out, out + 15, c) writes it (the fewest digits that read back as c, fixed
// or with an exponent, whichever is shorter), byte for byte; faster for 0.001 <= |c| < 100 000.
// It may write up to FLOAT_TEXT_ROOM characters from out, past the end it returns.
constexpr size_t FLOAT_TEXT_ROOM = 24;
char* writeShortestFloat(char* out, float c);

// Reads the "o", "g", "v" and "f" lines of an OBJ file: vertices are numbered across the file,
// and each "o" or "g" block is a mesh of its faces and the vertices they use (in the file's
// order), plus those read inside it that no face uses. Corners may be "v/vt/vn" (only v is
// read), faces of more than three corners are fanned, negative indices count back. false with
// the reason, naming the file and the line.
bool readObj(const std::string& path, std::vector<ObjMesh>& meshes, std::string& why);

} // namespace tendral
