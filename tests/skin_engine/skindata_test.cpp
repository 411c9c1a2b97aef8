// Skin data records: defaults, resizing, state bytes, settings copy, box matrices, removal of a
// bone, the influence table layout, and the stored form in both formats.
#include "engine/skindata.h"
#include "engine/skinstate.h"
#include "engine/storedio.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace foundation;
using namespace engine;

using namespace fixtures;

namespace {

// Makes a distinct non-null pointer from a small number, such as address 32 for id 2. No node
// lives there, so it serves only where pointers are stored and compared; a test whose code calls
// into the node needs a real one. Id 0 would give null.
INode* fakeNode(uintptr_t id) {
    return reinterpret_cast<INode*>(id * 16);
}

// An eps of 0 asks for exact equality, which the tests use for values that must be copied or
// stored unchanged. On a failure the message gives the row and column.
void expectAffineNear(const Affine34& a, const Affine34& b, float eps) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << r << "," << c;
}

// Growing must not disturb the records already there, and shrinking must keep the leading ones.
// The values set on bones 0 and 1 differ from the defaults, so a record rebuilt during the resize
// would show.
TEST(SkinData, ResizeBonesKeepsSurvivorsAndGivesNewOnesDefaults) {
    SkinData d;
    ASSERT_TRUE(d.resizeBones(2));
    d.bones[0]->falloff = 0.25f;
    d.bones[0]->strength = 3.0f;
    d.bones[1]->savedColor = 0x123456;
    ASSERT_TRUE(d.resizeBones(4));
    EXPECT_EQ(d.boneCount(), 4);
    EXPECT_EQ(d.bones[0]->falloff, 0.25f);
    EXPECT_EQ(d.bones[0]->strength, 3.0f);
    EXPECT_EQ(d.bones[1]->savedColor, 0x123456u);
    const BoneRecord& fresh = *d.bones[3];
    EXPECT_EQ(fresh.falloff, 1.0f);
    EXPECT_EQ(fresh.strength, 1.0f);
    EXPECT_EQ(fresh.savedColor, 0x00FF0000u);
    // The default box is tiny rather than empty: a half-size of zero would leave the box matrix
    // without an inverse. The value equals SkinState's default minimumWidth.
    EXPECT_EQ(fresh.bindHalfSize, P(1e-8f, 1e-8f, 1e-8f));
    EXPECT_TRUE(toMatrix3(fresh.boneBindTM).IsIdentity());
    EXPECT_EQ(fresh.vertexStateCount(), 0);
    ASSERT_TRUE(d.resizeBones(1));
    EXPECT_EQ(d.boneCount(), 1);
    EXPECT_EQ(d.bones[0]->falloff, 0.25f);
    ASSERT_TRUE(d.resizeBones(0));
    EXPECT_EQ(d.boneCount(), 0);
    // An index past the end yields null instead of an out-of-range access, and callers may test
    // the result as TestSkin::SetReference does.
    EXPECT_EQ(d.bone(0), nullptr);
}

// A state byte holds two things: bit 7 says the vertex is included, and bits 0 to 6 hold a forced
// percentage. A missing byte reads as 0x80, included with nothing forced, so the array needs to
// reach only as far as the last vertex that was written.
TEST(SkinData, StateBytesReadIncludedBeyondTheArrayAndGrowWithIncludedBytes) {
    BoneRecord b;
    EXPECT_EQ(vertexState(b, 5), 0x80);
    EXPECT_TRUE(setForcedWeight(b, 3, 0xC5)); // only bits 0..6 are taken
    // Writing index 3 of an empty array creates bytes 0 to 3, with the skipped ones filled with
    // 0x80.
    ASSERT_EQ(b.vertexStateCount(), 4);
    EXPECT_EQ(b.vertexStates[0], 0x80);
    // 0xC5 without its top bit is 0x45, or 69 percent. Joined with the included bit of the
    // padding, the byte is 0xC5.
    EXPECT_EQ(b.vertexStates[3], 0x80 | 0x45);
    EXPECT_TRUE(setVertexIncluded(b, 3, false));
    EXPECT_EQ(b.vertexStates[3], 0x45); // the forced weight stays
    EXPECT_FALSE(isIncluded(b, 3));     // excluded whatever bits 0..6 hold
    EXPECT_TRUE(setVertexIncluded(b, 3, true));
    EXPECT_EQ(forcedPercent(b, 3), 0x45);
    EXPECT_TRUE(setForcedWeight(b, 1, 0));
    EXPECT_TRUE(isIncluded(b, 1)); // forced 0 with bit 7: included, computed
    EXPECT_EQ(forcedPercent(b, 1), 0);
    // A negative index is refused by the return value, whereas one past the end grows the array.
    EXPECT_FALSE(setVertexIncluded(b, -1, true));
}

TEST(SkinData, ResizeVertexStatesKeepsBytesAndPadsWithIncluded) {
    SkinData d;
    d.resizeBones(2);
    // Excluding vertex 1 leaves bone 0 with the two bytes 0x80 and 0x00 while bone 1 still has
    // none, so the next resize has to pad arrays of different lengths.
    setVertexIncluded(*d.bones[0], 1, false);
    d.resizeVertexStates(4);
    EXPECT_EQ(d.bones[0]->vertexStates, (std::vector<uint8_t>{0x80, 0x00, 0x80, 0x80}));
    EXPECT_EQ(d.bones[1]->vertexStates, (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80}));
    // Shrinking drops the tail for good, so the excluded state of vertex 1 is lost here.
    d.resizeVertexStates(1);
    EXPECT_EQ(d.bones[0]->vertexStates, (std::vector<uint8_t>{0x80}));
    d.resizeVertexStates(0);
    EXPECT_EQ(d.bones[0]->vertexStateCount(), 0);
}

// Both arguments are expected counts, and zero or less means that the count is not checked. So
// (-1, 5) tests the vertices alone, while (3, 0) fails because the skin has two bones.
TEST(SkinData, IsBoundNeedsBonesVerticesMatchingCountsAndABindTime) {
    SkinData d;
    EXPECT_FALSE(d.isBound(0, 0));
    d.resizeBones(2);
    d.resizeVertices(5);
    EXPECT_FALSE(d.isBound(0, 0)); // no bind time
    // Time 0 is a legitimate bind time, which is why the unbound state needs its own value,
    // UNBOUND_TIME, and cannot be tested as zero.
    d.bindTime = 0;
    struct Case {
        int nBones, nVerts;
        bool bound;
    } cases[] = {{0, 0, true}, {2, 5, true}, {-1, 5, true}, {3, 0, false}, {2, 4, false}};
    for (const Case& c : cases)
        EXPECT_EQ(d.isBound(c.nBones, c.nVerts), c.bound) << c.nBones << " " << c.nVerts;
    // Only the bound state is withdrawn. Code that reads the positions afterwards must ask isBound
    // and not judge by the vertex count.
    d.unbind();
    EXPECT_FALSE(d.isBound(2, 5));
    EXPECT_EQ(d.vertexCount(), 5); // unbinding keeps the contents
}

// Bones 1 and 2 share a node, and the lower index wins. Null and unknown nodes both give -1, so
// the result must be checked before it is used as an index.
TEST(SkinData, IndexOfNodeFindsTheFirstMatch) {
    SkinData d;
    EXPECT_EQ(d.indexOfNode(fakeNode(1)), -1);
    d.resizeBones(3);
    d.bones[0]->node = fakeNode(1);
    d.bones[1]->node = fakeNode(2);
    d.bones[2]->node = fakeNode(2);
    EXPECT_EQ(d.indexOfNode(fakeNode(2)), 1);
    EXPECT_EQ(d.indexOfNode(nullptr), -1);
    EXPECT_EQ(d.indexOfNode(fakeNode(9)), -1);
}

// The target starts with a node and a longer state array so that leftovers would show. After the
// copy its node is null, not the old one and not the source's, and the five state bytes are
// replaced by the source's three.
TEST(SkinData, CopySettingsCopiesAllButNodeAndCurrentBox) {
    BoneRecord from;
    from.node = fakeNode(3);
    from.flags = 0x80000005u;
    from.kind = BONE_LINK;
    from.savedColor = 0x00ABCDEF;
    from.falloff = 0.5f;
    from.falloffDistance = 7.0f;
    from.strength = 2.0f;
    from.bindFrame = frameZ(0.3f, P(1, 2, 3));
    from.bindHalfSize = P(4, 5, 6);
    from.boneBindTM = toMatrix4x3(TransMatrix(P(9, 8, 7)));
    from.currentFrame = frameAt(P(-1, -1, -1));
    from.vertexStates = {0x80, 0x05, 0x90};
    BoneRecord to;
    to.node = fakeNode(4);
    to.vertexStates = {1, 2, 3, 4, 5};
    // Taken before the copy because the source's current frame is set elsewhere; comparing with it
    // afterwards shows that the target's own frame stayed.
    const Affine34 currentBefore = to.currentFrame;
    copyBoneSettings(from, to);
    EXPECT_EQ(to.node, nullptr);
    EXPECT_EQ(to.flags, from.flags);
    EXPECT_EQ(to.kind, BONE_LINK);
    EXPECT_EQ(to.savedColor, 0x00ABCDEFu);
    EXPECT_EQ(to.falloff, 0.5f);
    EXPECT_EQ(to.falloffDistance, 7.0f);
    EXPECT_EQ(to.strength, 2.0f);
    expectAffineNear(to.bindFrame, from.bindFrame, 0.0f);
    EXPECT_EQ(to.bindHalfSize, from.bindHalfSize);
    EXPECT_TRUE(toMatrix3(to.boneBindTM) == toMatrix3(from.boneBindTM));
    EXPECT_EQ(to.vertexStates, from.vertexStates);
    expectAffineNear(to.currentFrame, currentBefore, 0.0f);
}

// Deformation by boxes goes through a unit cube: the inverse of the bind box takes a world point
// to cube coordinates, and the current box matrix takes those back to the world. The two boxes
// differ in rotation, position and size, so a mistake in any of the three moves the corner.
TEST(SkinData, BoxMatricesMapTheBindBoxSurfaceOntoTheCurrentBoxSurface) {
    SkinData d;
    std::vector<std::unique_ptr<BoneRecord>> bones;
    bones.push_back(makeBone(frameZ(0.7f, P(1, -2, 3)), P(2, 0.5f, 4)));
    bindSkin(d, std::move(bones), {P(0, 0, 0)});
    BoneRecord& b = *d.bones[0];
    // The current box is changed after bindSkin, so the matrices have to be rebuilt before they
    // are used.
    b.currentFrame = frameZ(-0.4f, P(10, 0, 0));
    b.currentHalfSize = P(1, 1, 1);
    ASSERT_TRUE(d.rebuildBoxMatrices(true, true));
    ASSERT_EQ(d.boxMatrixCount(), 1);
    // Corner (+x, -y, +z) of the bind box goes to the same corner of the current box.
    Vec3 corner, unit, out, expected;
    // The local corner (2, -0.5, 4) divided by the half-sizes (2, 0.5, 4) gives (1, -1, 1) in the
    // cube, whatever the frame's rotation and position.
    transformPoint(b.bindFrame, P(2, -0.5f, 4), corner);
    transformPoint(d.bindBoxInverses[0], corner, unit);
    EXPECT_NEAR(unit.x, 1, 1e-5);
    EXPECT_NEAR(unit.y, -1, 1e-5);
    EXPECT_NEAR(unit.z, 1, 1e-5);
    transformPoint(d.currentBoxMatrices[0], unit, out);
    // With half-sizes of 1 the cube coordinates are also the local coordinates in the current box,
    // so the expected point needs only the frame.
    transformPoint(b.currentFrame, P(1, -1, 1), expected);
    EXPECT_NEAR(out.x, expected.x, 1e-5);
    EXPECT_NEAR(out.y, expected.y, 1e-5);
    EXPECT_NEAR(out.z, expected.z, 1e-5);
}

// Three unit boxes stand at x = 0, 1 and 2, so the translation in an inverse tells which bone it
// belongs to: 0, -1 or -2.
TEST(SkinData, RemoveBoneByNodeClosesTheGapAndKeepsTheBinding) {
    SkinState s;
    SkinData& d = *s.skinData;
    std::vector<std::unique_ptr<BoneRecord>> bones;
    for (int i = 0; i < 3; ++i) {
        bones.push_back(makeBone(frameAt(P(float(i), 0, 0)), P(1, 1, 1)));
        bones.back()->node = fakeNode(uintptr_t(i + 1));
    }
    bindSkin(d, std::move(bones), {P(0, 0, 0), P(1, 0, 0)});
    // The table is laid out for three bones and two vertices. Removing a bone makes that layout
    // stale, so it must be dropped, while a node that is not a bone must leave it alone.
    s.influenceTable = InfluenceTable::create(3, 2);
    EXPECT_FALSE(removeBoneByNode(s, fakeNode(7)));
    EXPECT_NE(s.influenceTable, nullptr);
    ASSERT_TRUE(removeBoneByNode(s, fakeNode(2)));
    EXPECT_EQ(s.influenceTable, nullptr);
    ASSERT_EQ(d.boneCount(), 2);
    EXPECT_EQ(d.bones[1]->node, fakeNode(3));
    EXPECT_EQ(d.boxMatrixCount(), 2);
    EXPECT_NEAR(d.bindBoxInverses[1].m[0][3], -2.0f, 1e-6); // the former third bone's inverse
    EXPECT_TRUE(d.isBound(0, 0));
    // Removing the last bone ends the bound state without a call to unbind, since a skin with no
    // bones never counts as bound.
    removeBoneByNode(s, fakeNode(1));
    removeBoneByNode(s, fakeNode(3));
    EXPECT_EQ(d.boneCount(), 0);
    EXPECT_FALSE(d.isBound(0, 0));
}

// Unbound, the array gets three words; bound, it gets one word per vertex. Going from three to
// five keeps the word at index 2 and zeroes the new ones.
TEST(SkinState, VertexFlagsAreSizedToTheBindingOrToThreeWords) {
    SkinState s;
    EXPECT_TRUE(prepareVertexFlags(s));
    EXPECT_EQ(s.vertexFlagCount(), 3);
    s.vertexFlags[2] = 0x80000001u;
    std::vector<std::unique_ptr<BoneRecord>> bones;
    bones.push_back(makeBone(frameAt(P(0, 0, 0)), P(1, 1, 1)));
    bindSkin(*s.skinData, std::move(bones), std::vector<Point3>(5));
    EXPECT_TRUE(prepareVertexFlags(s));
    EXPECT_EQ(s.vertexFlags, (std::vector<uint32_t>{0, 0, 0x80000001u, 0, 0}));
    s.skinData->resizeVertices(2); // a bound skin of fewer than 3 vertices cannot be used
    EXPECT_FALSE(prepareVertexFlags(s));
}

// The threshold is the percentage divided by 100 only strictly between 0 and 100. Hence 50 gives
// 0.5, but 100 gives 0 rather than 1, the same as the out-of-range 250 and -3.
TEST(SkinState, DefaultsAndDeformThreshold) {
    SkinState s;
    EXPECT_EQ(s.tolerancePercent, 1);
    EXPECT_EQ(s.minimumWidth, 1e-8f);
    EXPECT_EQ(s.oldBoundingBoxBiped, 1);
    EXPECT_EQ(s.selectedBonesColor, 0x0000FFu);
    EXPECT_EQ(s.gradientColors[0], 0xFF0000u);
    EXPECT_EQ(s.gradientColors[5], 0x0000FFu);
    ASSERT_NE(s.skinData, nullptr);
    EXPECT_EQ(s.skinData->bindTime, UNBOUND_TIME);
    EXPECT_EQ(deformThreshold(50), 0.5f);
    EXPECT_EQ(deformThreshold(0), 0.0f);
    EXPECT_EQ(deformThreshold(100), 0.0f);
    EXPECT_EQ(deformThreshold(250), 0.0f);
    EXPECT_EQ(deformThreshold(-3), 0.0f);
}

// For three bones and five vertices the buffer takes 108 bytes: an 8-byte header, 15 weights from
// offset 8, five colours from offset 68 and five flags from offset 88. All parts are 4-byte words.
TEST(InfluenceTable, OneBufferWithHeaderWeightsColoursAndFlags) {
    auto t = InfluenceTable::create(3, 5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->byteSize(), size_t((3 + 2) * 5 * 4 + 8));
    const auto* base = static_cast<const uint8_t*>(t->data());
    int32_t header[2];
    std::memcpy(header, base, 8);
    EXPECT_EQ(header[0], 3);
    EXPECT_EQ(header[1], 5);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(t->weights()), base + 8);
    // A row holds the weights of one vertex for all bones, so row 2 starts 2 x 3 words past the
    // header, at offset 32.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(t->row(2)), base + 8 + 2 * 3 * 4);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(t->colors()), base + 8 + 15 * 4);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(t->deformed()), base + 8 + 20 * 4);
    // Everything after the header starts at zero; ASSERT stops at the first wrong byte instead of
    // reporting up to a hundred.
    for (size_t i = 8; i < t->byteSize(); ++i) ASSERT_EQ(base[i], 0) << i;
    EXPECT_TRUE(t->matches(3, 5));
    EXPECT_FALSE(t->matches(3, 4));
    // A zero count gives null, so callers have to check the result of create.
    EXPECT_EQ(InfluenceTable::create(0, 5), nullptr);
}

// ---- Stored form
// ---------------------------------------------------------------------------------

constexpr USHORT TEST_CHUNK = 0x2750;

// Gives the stored fields values unlike the defaults, so that a field skipped by the writer or the
// reader shows up in the round trip. The state arrays, of three bytes and none for four vertices,
// check that each is stored with its own length.
SkinData sampleData() {
    SkinData d;
    std::vector<std::unique_ptr<BoneRecord>> bones;
    bones.push_back(makeBone(frameZ(0.5f, P(1, 2, 3)), P(4, 5, 6), 2.5f, 1.5f));
    bones.push_back(makeBone(frameAt(P(-1, 0, 0)), P(1e-8f, 2, 3)));
    bones[0]->flags = 0x80000003u;
    bones[0]->kind = BONE_BIPED;
    bones[0]->savedColor = 0x00102030;
    bones[0]->falloff = 0.75f;
    bones[0]->boneBindTM = toMatrix4x3(RotateZMatrix(0.25f) * TransMatrix(P(1, 1, 1)));
    bones[0]->vertexStates = {0x80, 0x00, 0x9E}; // shorter than the vertex count
    bones[1]->vertexStates = {};
    bindSkin(d, std::move(bones), {P(1, 2, 3), P(-4, 5, -6), P(0, 0, 0), P(7, 8, 9)});
    // Set after bindSkin, which leaves the skin bound with a bind time of its own.
    d.bindTime = 4800;
    d.bindNodeTM = toMatrix4x3(TransMatrix(P(3, 2, 1)));
    d.bindObjectTM = toMatrix4x3(RotateXMatrix(1.0f));
    return d;
}

// The writer expects an open chunk. The chunk header adds six bytes in front of the data, a 2-byte
// ID and a 4-byte length, and the offsets in the tests below count from the start of that header.
std::vector<uint8_t> saveInChunk(const SkinData& d) {
    ChunkSaver s;
    s.BeginChunk(TEST_CHUNK);
    EXPECT_EQ(saveSkinData(d, &s), IO_OK);
    s.EndChunk();
    return s.Bytes();
}

// Opens the chunk first, so loadSkinData starts at the first byte after the header. The result is
// returned unchecked because some tests expect a failure.
IOResult loadFromChunk(const std::vector<uint8_t>& bytes, SkinData& d) {
    ChunkLoader l(bytes);
    EXPECT_EQ(l.OpenChunk(), IO_OK);
    return loadSkinData(d, &l);
}

// Compares only what the stored form holds. The node and the current box are left out, since the
// loader does not read them from the stream.
void expectBoneEqual(const BoneRecord& a, const BoneRecord& b) {
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.savedColor, b.savedColor);
    EXPECT_EQ(a.falloff, b.falloff);
    EXPECT_EQ(a.falloffDistance, b.falloffDistance);
    EXPECT_EQ(a.strength, b.strength);
    expectAffineNear(a.bindFrame, b.bindFrame, 0.0f);
    EXPECT_EQ(a.bindHalfSize, b.bindHalfSize);
    EXPECT_TRUE(toMatrix3(a.boneBindTM) == toMatrix3(b.boneBindTM));
    EXPECT_EQ(a.boneBindTM.flags, b.boneBindTM.flags);
    EXPECT_EQ(a.vertexStates, b.vertexStates);
}

TEST(StoredForm, RoundTripKeepsEveryStoredField) {
    const SkinData d = sampleData();
    const std::vector<uint8_t> bytes = saveInChunk(d);
    // 6 header + 4 + 4 + 2 bones + 4 + 4 x 12 + 4 + 52 + 52
    const size_t bone0 = 4 + 24 + 48 + 12 + 52 + 4 + 3, bone1 = 4 + 24 + 48 + 12 + 52 + 4;
    // Bone 0 takes 147 bytes and bone 1 takes 144, the difference being its three state bytes; the
    // whole chunk comes to 465. Each 52-byte transform is twelve floats and a flags word.
    EXPECT_EQ(bytes.size(), 6 + 8 + bone0 + bone1 + 4 + 48 + 4 + 104);
    int32_t format;
    std::memcpy(&format, bytes.data() + 6, 4);
    EXPECT_EQ(format, 100001);
    // The bone count lies at offset 10, so the first bone starts at 14, and it opens with a format
    // word of its own.
    std::memcpy(&format, bytes.data() + 14, 4);
    EXPECT_EQ(format, 10001);

    SkinData back;
    ASSERT_EQ(loadFromChunk(bytes, back), IO_OK);
    ASSERT_EQ(back.boneCount(), 2);
    for (int i = 0; i < 2; ++i) expectBoneEqual(*back.bones[size_t(i)], *d.bones[size_t(i)]);
    EXPECT_EQ(back.bindPositions, d.bindPositions);
    // The stored size has room for one set of positions only, so the loader has to size this array
    // from the vertex count.
    EXPECT_EQ(back.stackPositions.size(), 4u);
    EXPECT_EQ(back.bindTime, 4800);
    EXPECT_TRUE(toMatrix3(back.bindNodeTM) == toMatrix3(d.bindNodeTM));
    EXPECT_TRUE(toMatrix3(back.bindObjectTM) == toMatrix3(d.bindObjectTM));
    // A bound result is ready for the next evaluation.
    ASSERT_EQ(back.boxMatrixCount(), 2);
    // The inverses are not stored but rebuilt by the loader, hence the small tolerance. The
    // current frame starts as the stored bind frame and so matches exactly.
    expectAffineNear(back.bindBoxInverses[0], d.bindBoxInverses[0], 1e-6f);
    expectAffineNear(back.bones[0]->currentFrame, d.bones[0]->bindFrame, 0.0f);
}

// Older scenes: no format words, no boneBindTM, no bind-time transforms.
std::vector<uint8_t> oldForm() {
    // Written out by hand, because the writer produces only the newer form. The first word is the
    // bone count, 1, where the newer form has 100001.
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    auto i32 = [&](int32_t v) { put(&v, 4); };
    auto f32 = [&](float v) { put(&v, 4); };
    i32(1);                           // bone count
    i32(int32_t(0x80000002u));        // flags: selected (negative as int32), set 1
    i32(BONE_GEOMETRY);               // kind
    i32(0x00445566);                  // saved colour
    f32(0.5f), f32(3.0f), f32(1.25f); // falloff, distance, strength
    // Three rows of four, with the translation in the last column, so the loaded m[2][3] must be
    // 7.
    const float frame[12] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
    put(frame, sizeof frame);
    f32(1), f32(2), f32(3); // half-size
    i32(2);                 // state count
    out.push_back(0x00), out.push_back(0x8A);
    i32(2); // vertex count
    f32(1), f32(1), f32(1), f32(2), f32(2), f32(2);
    i32(160); // bind time
    return out;
}

TEST(StoredForm, OlderFormWithoutFormatWordsLoads) {
    ChunkSaver s;
    s.BeginChunk(TEST_CHUNK);
    std::vector<uint8_t> body = oldForm();
    ULONG n;
    // The body goes in as one raw block; the chunk functions supply only the header around it.
    s.Write(body.data(), ULONG(body.size()), &n);
    s.EndChunk();
    SkinData d;
    ASSERT_EQ(loadFromChunk(s.Bytes(), d), IO_OK);
    ASSERT_EQ(d.boneCount(), 1);
    const BoneRecord& b = *d.bones[0];
    EXPECT_EQ(b.flags, 0x80000002u);
    EXPECT_EQ(b.savedColor, 0x00445566u);
    EXPECT_EQ(b.strength, 1.25f);
    EXPECT_EQ(b.bindFrame.m[2][3], 7.0f);
    EXPECT_EQ(b.bindHalfSize, P(1, 2, 3));
    // What the older form lacks must get a defined value: identity for the bone's bind transform,
    // and zero flags for the node and object transforms.
    EXPECT_TRUE(toMatrix3(b.boneBindTM).IsIdentity());
    EXPECT_EQ(b.vertexStates, (std::vector<uint8_t>{0x00, 0x8A}));
    EXPECT_EQ(d.vertexCount(), 2);
    EXPECT_EQ(d.bindPositions[1], P(2, 2, 2));
    EXPECT_EQ(d.bindTime, 160);
    EXPECT_EQ(d.bindNodeTM.flags, 0u);
    EXPECT_EQ(d.bindObjectTM.flags, 0u);
    EXPECT_TRUE(d.isBound(1, 2));
}

TEST(StoredForm, TruncatedStreamFailsKeepingWhatWasRead) {
    const std::vector<uint8_t> full = saveInChunk(sampleData());
    // Cut inside the vertex positions: the chunk's stated length is patched to match.
    std::vector<uint8_t> cut(full.begin(), full.end() - 104 - 4 - 20);
    // The stated length includes the six header bytes and lies after the 2-byte ID. Unpatched, it
    // would claim more bytes than the buffer holds. Of 465 bytes 337 remain, so the positions,
    // which start at 309, break off 4 bytes into the third point.
    uint32_t length = uint32_t(cut.size());
    std::memcpy(cut.data() + 2, &length, 4);
    SkinData d;
    // A failed load does not clear the skin: both bones stay readable. The bind time comes after
    // the cut and was never reached, so the skin stays unbound and callers cannot mistake it for a
    // usable one.
    EXPECT_EQ(loadFromChunk(cut, d), IO_ERROR);
    EXPECT_EQ(d.boneCount(), 2);
    EXPECT_EQ(d.bones[0]->savedColor, 0x00102030u);
    EXPECT_FALSE(d.isBound(0, 0));
}

TEST(StoredForm, DamagedCountFailsWithoutClaimingItsMemory) {
    SkinData d = sampleData();
    // Leaves a single bone, so that the state count to be damaged is at a fixed place, byte 154.
    d.bones.resize(1);
    std::vector<uint8_t> bytes = saveInChunk(d);
    // The state count of bone 0 says two billion bytes follow.
    const size_t countAt = 6 + 8 + 4 + 24 + 48 + 12 + 52;
    int32_t huge = 2000000000;
    std::memcpy(bytes.data() + countAt, &huge, 4);
    SkinData back;
    EXPECT_EQ(loadFromChunk(bytes, back), IO_ERROR);
    ASSERT_EQ(back.boneCount(), 1);
    // The error alone is not enough: the array must not have been sized from the count before the
    // bytes were known to exist. One megabyte is a generous bound for a chunk of a few hundred
    // bytes.
    EXPECT_LT(back.bones[0]->vertexStates.capacity(), size_t(1) << 20);
}

TEST(StoredForm, WriteErrorIsReturnedAtOnce) {
    const SkinData d = sampleData();
    // 0 makes the very first write fail, and the larger numbers let the failure fall further into
    // the data, so the result of a later write must be passed on too.
    for (int failAt : {0, 1, 5, 20}) {
        ChunkSaver s;
        s.BeginChunk(TEST_CHUNK);
        s.FailAfterWrites(failAt);
        EXPECT_EQ(saveSkinData(d, &s), IO_ERROR) << failAt;
    }
}

} // namespace
