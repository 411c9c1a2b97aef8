// The Blend working mesh: creation, normals, winding and the boundary test.
#include "blend/blendmesh.h"

#include "testmeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace blend;

using namespace blendtest;

namespace {

TEST(CreateBlendMesh, ZeroesArraysOfTheGivenSizes) {
    auto mesh = createBlendMesh(4, 2);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertexCount, 4);
    EXPECT_EQ(mesh->faceCount, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh->positions[i], Vec3(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh->faces[i], 0);
    EXPECT_FALSE(mesh->normals);
}

TEST(CreateBlendMesh, ACountOfZeroOrLessGivesAnEmptyMesh) {
    const struct { int32_t vertices, faces; } cases[] = {{0, 5}, {5, 0}, {-1, 5}, {5, -3}, {0, 0}};
    for (auto c : cases) {
        auto mesh = createBlendMesh(c.vertices, c.faces);
        ASSERT_TRUE(mesh) << c.vertices << " " << c.faces;
        EXPECT_EQ(mesh->vertexCount, 0);
        EXPECT_EQ(mesh->faceCount, 0);
        EXPECT_FALSE(mesh->positions);
        EXPECT_FALSE(mesh->faces);
    }
}

TEST(CreateBlendMesh, RefusesMoreFacesThanTheCountsHold) {
    EXPECT_FALSE(createBlendMesh(3, BLEND_MAX_FACES + 1));
}

TEST(DestroyBlendMesh, ClearsTheCallersPointer) {
    auto mesh = createBlendMesh(3, 1);
    destroyBlendMesh(mesh);
    EXPECT_FALSE(mesh);
    destroyBlendMesh(mesh); // a second time is harmless
}

TEST(FaceNormal, IsTheUnitNormalOfTheWinding) {
    // A large triangle in the plane x + y = 1, wound so that its normal leans toward +x +y.
    auto mesh = makeMesh({{1, 0, 0}, {0, 1, 0}, {0, 1, 5}}, {{0, 1, 2}});
    Vec3 n = faceNormal(*mesh, 0);
    const float s = float(std::sqrt(0.5));
    EXPECT_NEAR(n.x, s, 1e-6f);
    EXPECT_NEAR(n.y, s, 1e-6f);
    EXPECT_NEAR(n.z, 0.0f, 1e-6f);
}

TEST(FaceNormal, IsZeroForADegenerateOrInvalidFace) {
    // Face 0 has a repeated corner, face 1 an index past the vertices; 2 does not exist.
    auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 1}, {0, 1, 3}});
    for (int face : {0, 1, 2, -1}) EXPECT_EQ(faceNormal(*mesh, face), Vec3(0.0f, 0.0f, 0.0f));
}

TEST(ComputeVertexNormals, EachFaceCountsOnceWhateverItsArea) {
    // A tiny face in the floor and a huge one in a wall share the edge 0-1: their shared vertices
    // get the 45-degree normal, the other two the normal of their own face.
    auto mesh =
        makeMesh({{0, 0, 0}, {1, 0, 0}, {0.0f, -0.01f, 0.0f}, {0, 0, 100}}, {{0, 2, 1}, {0, 1, 3}});
    ASSERT_TRUE(computeVertexNormals(*mesh));
    ASSERT_TRUE(mesh->normals);
    const float s = float(std::sqrt(0.5));
    for (int v : {0, 1}) {
        EXPECT_NEAR(mesh->normals[v].x, 0.0f, 1e-6f);
        EXPECT_NEAR(mesh->normals[v].y, -s, 1e-6f);
        EXPECT_NEAR(mesh->normals[v].z, s, 1e-6f);
    }
    EXPECT_NEAR(mesh->normals[2].z, 1.0f, 1e-6f);
    EXPECT_NEAR(mesh->normals[3].y, -1.0f, 1e-6f);
}

TEST(ComputeVertexNormals, AVertexWithoutFacesOrWithCancellingFacesGetsZero) {
    // Vertex 3 has no face; faces 0 and 1 are the same triangle wound both ways.
    auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}, {0, 2, 1}});
    ASSERT_TRUE(computeVertexNormals(*mesh));
    for (int v = 0; v < 4; ++v) EXPECT_EQ(mesh->normals[v], Vec3(0.0f, 0.0f, 0.0f)) << v;
}

TEST(ComputeVertexNormals, NeedsThreeVerticesAndAFace) {
    auto twoVertices = makeMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 1}});
    auto noFaces = createBlendMesh(3, 0);
    for (BlendMesh* mesh : {twoVertices.get(), noFaces.get()}) {
        EXPECT_FALSE(computeVertexNormals(*mesh));
        EXPECT_FALSE(mesh->normals);
    }
}

TEST(FlipFaceWinding, SwapsTheFirstTwoCornersAndTwiceRestores) {
    auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    flipFaceWinding(*mesh);
    const int32_t flipped[] = {1, 0, 2, 3, 1, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh->faces[i], flipped[i]);
    EXPECT_NEAR(faceNormal(*mesh, 0).z, -1.0f, 1e-6f);
    flipFaceWinding(*mesh);
    const int32_t original[] = {0, 1, 2, 1, 3, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh->faces[i], original[i]);
}

// ---- Boundary --------------------------------------------------------------------------------

std::vector<uint8_t> maskBytes(const uint8_t* mask, int32_t n) {
    return std::vector<uint8_t>(mask, mask + n);
}

TEST(ClearBoundaryVertices, FindsExactlyTheOpenBorder) {
    // Each case: a mesh and which vertices lie on its open border.
    auto grid = makeFlatGrid(4, 3);
    auto cylinder = makeOpenCylinder(6, 3);
    auto box = makeBox();
    auto fan = makeFan(8, Vec3(0.0f, 0.0f, 1.0f));
    struct Case {
        const char* name;
        BlendMesh* mesh;
        std::function<bool(int32_t)> border;
    } cases[] = {
        {"grid: its outer ring", grid.get(), [](int32_t v) { return onGridBorder(v, 4, 3); }},
        {"open cylinder: first and last rings", cylinder.get(),
         [](int32_t v) { return v < 6 || v >= 12; }},
        {"box: none", box.get(), [](int32_t) { return false; }},
        {"fan: the rim, not the apex", fan.get(), [](int32_t v) { return v != 0; }},
    };
    for (auto& c : cases) {
        std::unique_ptr<uint8_t[]> mask;
        uint8_t* result = clearBoundaryVertices(*c.mesh, mask);
        ASSERT_TRUE(mask) << c.name;
        EXPECT_EQ(result, mask.get());
        for (int32_t v = 0; v < c.mesh->vertexCount; ++v)
            EXPECT_EQ(mask[v], c.border(v) ? 0 : 1) << c.name << ", vertex " << v;
    }
}

TEST(ClearBoundaryVertices, ClearsOnlyAllowedBorderBytes) {
    // 3x3 grid: the centre (byte 7) is inner and keeps its byte, allowed border bytes are
    // cleared, excluded ones stay 0.
    auto mesh = makeFlatGrid(3, 3);
    std::unique_ptr<uint8_t[]> mask(new uint8_t[9]{1, 0, 1, 0, 7, 0, 1, 0, 2});
    uint8_t* given = mask.get();
    EXPECT_EQ(clearBoundaryVertices(*mesh, mask), given);
    EXPECT_EQ(maskBytes(mask.get(), 9), (std::vector<uint8_t>{0, 0, 0, 0, 7, 0, 0, 0, 0}));
}

TEST(ClearBoundaryVertices, IgnoresFacesWithIndicesOutsideTheMesh) {
    // The box with one more face pointing past its vertices: still no border.
    auto box = makeBox();
    auto mesh = createBlendMesh(8, 13);
    std::memcpy(mesh->positions.get(), box->positions.get(), sizeof(Vec3) * 8);
    std::memcpy(mesh->faces.get(), box->faces.get(), sizeof(int32_t) * 36);
    const int32_t bad[3] = {0, 8, -1};
    std::memcpy(&mesh->faces[36], bad, sizeof bad);
    std::unique_ptr<uint8_t[]> mask;
    clearBoundaryVertices(*mesh, mask);
    EXPECT_EQ(maskBytes(mask.get(), 8), std::vector<uint8_t>(8, 1));
}

} // namespace
