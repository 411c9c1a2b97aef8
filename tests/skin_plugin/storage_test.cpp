// The modifier's scene chunk: what a new modifier writes, a bound skin going to the chunk and
// back, chunks of the older versions, and chunks that must fail to load.
#include "bytes.h"
#include "inprocess.h"

#include "engine/storedform.h"
#include "host/scenefile.h"
#include "skinplugin/binding.h"

#include <cstring>

using namespace foundation;
using namespace engine;
using namespace skinplugin;

namespace skintest {
namespace {

// A failed save is recorded with EXPECT, so the test goes on and the caller still receives what
// the saver holds at that point.
std::vector<uint8_t> saveChunk(SkinModifier& mod) {
    ChunkSaver saver;
    EXPECT_EQ(mod.Save(&saver), IO_OK);
    return saver.Bytes();
}

// The result goes back unchecked because some callers need IO_OK and the bad-chunk test needs
// IO_ERROR.
IOResult loadChunk(SkinModifier& mod, const std::vector<uint8_t>& bytes) {
    ChunkLoader loader(bytes);
    return mod.Load(&loader);
}

// The gradient colours a new modifier is expected to write, in chunk order; the first test reads
// them back one by one.
const uint32_t GRADIENT[6] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0080FF, 0x0000FF};

using Storage = SkinTest;

TEST_F(Storage, NewModifierWritesVersionSixWithTheDefaults) {
    SkinModifier mod;
    std::vector<uint8_t> bytes = saveChunk(mod);
    // The id and the length that follows it take 2 + 4 = 6 bytes. With fewer, the memcpy and the
    // first read below would run past the data.
    ASSERT_GE(bytes.size(), 6u);
    uint16_t id;
    std::memcpy(&id, bytes.data(), 2);
    EXPECT_EQ(id, SKIN_CHUNK);
    // Reading starts at offset 2, behind the id already copied out, so the next word is the chunk
    // length. That length counts the six header bytes too, which is why it must equal the size of
    // the whole buffer.
    Reader r{bytes, 2};
    EXPECT_EQ(r.u32(), bytes.size()); // one chunk, nothing after it
    EXPECT_EQ(r.i32(), 6);
    EXPECT_EQ(r.u32(), 0x0000FFu); // selected bones
    EXPECT_EQ(r.u32(), 0xAFAFAFu); // background
    EXPECT_EQ(r.u32(), 0xFFFFFFu); // excluded
    for (uint32_t c : GRADIENT) EXPECT_EQ(r.u32(), c);
    EXPECT_EQ(r.f32(), 1e-8f);
    EXPECT_EQ(r.i32(), 1); // tolerance
    EXPECT_EQ(r.i32(), 0); // "old" bounding box
    EXPECT_EQ(r.i32(), 1); // "old" bounding box for biped bones
    // The empty skin data record: format, no bones, no vertices, not bound, two matrices.
    EXPECT_EQ(r.i32(), 100001);
    EXPECT_EQ(r.i32(), 0);
    EXPECT_EQ(r.i32(), 0);
    EXPECT_EQ(r.u32(), 0x80000000u);
    // The two matrices take 52 bytes each, 104 together. Their contents are passed over here, but
    // the skip keeps the later reads aligned.
    r.skip(2 * 52);
    // A count of zero means that no flag words follow, so the next word is already the first set
    // name marker.
    EXPECT_EQ(r.i32(), 0); // vertex flags
    // There are two markers per named set, one for the vertex set and one for the bone set. A zero
    // marker has no text behind it, so the markers lie back to back.
    for (int k = 0; k < 62; ++k) EXPECT_EQ(r.i32(), 0) << "set name marker " << k;
    // Anything appended to the format without being read above leaves bytes over and fails here.
    EXPECT_EQ(r.left(), 0u);
}

// The options get values other than the defaults, so a field that is not saved or not loaded shows
// up as its default. The second save at the end compares whole byte strings and so covers fields
// that are not checked one by one.
TEST_F(Storage, BoundSkinComesBackWhole) {
    Scene scene;
    SkinModifier* mod = boundScene(scene);
    SkinState& s = mod->state;
    s.selectedBonesColor = 0x00FF00;
    s.backgroundColor = 0x102030;
    s.excludedColor = 0x405060;
    s.gradientColors[3] = 0x123456;
    s.minimumWidth = 0.25f;
    s.tolerancePercent = 7;
    s.oldBoundingBox = 1;
    s.oldBoundingBoxBiped = 0;
    // The flags must have one word per bound vertex before entry 3 is written; the ASSERT stops
    // the test if the resize fails, before the index could go out of range.
    ASSERT_TRUE(resizeVertexFlags(s, s.skinData->vertexCount()));
    s.vertexFlags[3] = SELECTED_FLAG | 0x5;
    // The trailing parentheses zero the whole buffer, so the characters behind the name's
    // terminator are defined as well.
    s.vertexSetNames[2].reset(new char[SET_NAME_SIZE]());
    std::strcpy(s.vertexSetNames[2].get(), "Elbow ring");
    s.boneSetNames[30].reset(new char[SET_NAME_SIZE]());
    std::strcpy(s.boneSetNames[30].get(), "Arm");
    s.skinData->bone(1)->strength = 2.5f;
    setForcedWeight(*s.skinData->bone(2), 4, 40);

    std::vector<uint8_t> bytes = saveChunk(*mod);
    SkinModifier loaded;
    ASSERT_EQ(loadChunk(loaded, bytes), IO_OK);
    SkinState& t = loaded.state;
    EXPECT_EQ(t.selectedBonesColor, 0x00FF00u);
    EXPECT_EQ(t.backgroundColor, 0x102030u);
    EXPECT_EQ(t.excludedColor, 0x405060u);
    EXPECT_EQ(t.gradientColors, s.gradientColors);
    EXPECT_EQ(t.minimumWidth, 0.25f);
    EXPECT_EQ(t.tolerancePercent, 7);
    EXPECT_EQ(t.oldBoundingBox, 1);
    EXPECT_EQ(t.oldBoundingBoxBiped, 0);
    EXPECT_EQ(t.vertexFlags, s.vertexFlags);
    ASSERT_TRUE(t.vertexSetNames[2]);
    EXPECT_STREQ(t.vertexSetNames[2].get(), "Elbow ring");
    ASSERT_TRUE(t.boneSetNames[30]);
    EXPECT_STREQ(t.boneSetNames[30].get(), "Arm");
    // A slot without a name stays null after loading. This catches a name read into the wrong
    // slot, or a vertex set name taken for a bone set name.
    for (int k = 0; k < NAMED_SET_COUNT; ++k) {
        EXPECT_EQ(bool(t.vertexSetNames[k]), k == 2) << k;
        EXPECT_EQ(bool(t.boneSetNames[k]), k == 30) << k;
    }
    // The bones come back as records whose nodes the host's references fill in.
    EXPECT_EQ(loaded.NumRefs(), 4);
    ASSERT_TRUE(t.skinData->isBound(3, TUBE_RINGS * TUBE_SIDES));
    EXPECT_EQ(t.skinData->bindTime, 0);
    EXPECT_EQ(t.skinData->bindPositions, s.skinData->bindPositions);
    EXPECT_EQ(t.skinData->bone(1)->strength, 2.5f);
    EXPECT_EQ(forcedPercent(*t.skinData->bone(2), 4), 40);
    EXPECT_EQ(t.skinData->bone(0)->node, nullptr);
    EXPECT_TRUE(toMatrix3(t.skinData->bindNodeTM).Equals(toMatrix3(s.skinData->bindNodeTM), 0.0f));
    // Saving the loaded one gives the same bytes.
    EXPECT_EQ(saveChunk(loaded), bytes);
}

// A skin data record in the oldest form: no format words, no bind-time matrices; one bone.
Bytes oldSkinRecord() {
    Bytes b;
    b.i32(1); // bone count
    // The last of the three floats is the strength, which the version 1 test expects back as 1.5.
    b.u32(SELECTED_FLAG).i32(BONE_GEOMETRY).u32(0x00AA00).f32(0.5f).f32(3.0f).f32(1.5f);
    const float frame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6};
    for (float f : frame) b.f32(f);
    b.f32(2).f32(3).f32(4); // bind half size
    // The length is passed explicitly because the second byte is zero, where a string function
    // would stop. There is one state byte per vertex, matching the vertex count of 3 written next.
    b.i32(3).raw("\x80\x00\x95", 3);
    b.i32(3); // vertex count
    // Nine floats make three bind positions of three coordinates each.
    for (int v = 0; v < 9; ++v) b.f32(float(v));
    b.i32(160); // bind time
    return b;
}

TEST_F(Storage, VersionOneHoldsTheColourAndTheSkinOnly) {
    Bytes b;
    b.i32(1).u32(0x123456);
    Bytes rec = oldSkinRecord();
    // The record's bytes are appended bare, since the skin data lies inline in the modifier's
    // chunk and has no header of its own.
    b.raw(rec.b.data(), rec.b.size());
    SkinModifier mod;
    ASSERT_EQ(loadChunk(mod, b.chunk(SKIN_CHUNK)), IO_OK);
    SkinState& s = mod.state;
    EXPECT_EQ(s.selectedBonesColor, 0x123456u);
    // A version 1 chunk goes straight from the one colour to the skin data, so the other options
    // must still have the values of a new modifier.
    EXPECT_EQ(s.backgroundColor, 0xAFAFAFu);
    EXPECT_EQ(s.minimumWidth, 1e-8f);
    EXPECT_EQ(s.tolerancePercent, 1);
    EXPECT_EQ(s.oldBoundingBoxBiped, 1);
    EXPECT_TRUE(s.vertexFlags.empty());
    ASSERT_EQ(s.skinData->boneCount(), 1);
    const BoneRecord& bone = *s.skinData->bone(0);
    EXPECT_EQ(bone.flags, SELECTED_FLAG);
    EXPECT_EQ(bone.savedColor, 0x00AA00u);
    EXPECT_EQ(bone.strength, 1.5f);
    EXPECT_EQ(bone.vertexStates, (std::vector<uint8_t>{0x80, 0x00, 0x95}));
    // The old record has no bind-time matrix for the bone, so the loaded bone has the identity.
    EXPECT_TRUE(toMatrix3(bone.boneBindTM).IsIdentity());
    EXPECT_TRUE(s.skinData->isBound(1, 3));
    EXPECT_EQ(s.skinData->bindTime, 160);
    // The modifier has one reference more than it has bones: one bone gives 2, three give 4 and an
    // empty skin gives 1. Reference 0 is the parameter block.
    EXPECT_EQ(mod.NumRefs(), 2);
}

// The items of versions 2 to 4 before and after an empty skin data record.
Bytes versionFourChunk(int32_t version) {
    // The version is a parameter so that the bad-chunk cases can reuse the same body under version
    // 7, and under version 3 with its tail replaced.
    Bytes b;
    b.i32(version).u32(0x0000EE).u32(0x111111).u32(0x222222);
    for (int k = 0; k < 6; ++k) b.u32(0x330000u + uint32_t(k));
    b.f32(0.5f).i32(12);
    b.i32(SKIN_DATA_FORMAT).i32(0).i32(0).u32(0x80000000u).matrix(Matrix3()).matrix(Matrix3());
    // Two flag words follow the count. The count is independent of the skin record, which has no
    // vertices here.
    b.i32(2).u32(SELECTED_FLAG).u32(0x3);
    // The names alternate, vertex set k and then bone set k. A nonzero marker is the byte length
    // of the text that follows it.
    for (int k = 0; k < NAMED_SET_COUNT; ++k) {
        if (k == 1)
            b.i32(256).text("Shoulder", 256);
        else
            b.i32(0);
        if (k == 5)
            b.i32(256).text("Fingers", 256);
        else
            b.i32(0);
    }
    return b;
}

TEST_F(Storage, VersionFourLeavesTheBoundingBoxSwitchesAtTheirDefaults) {
    SkinModifier mod;
    mod.state.oldBoundingBox = 0;
    ASSERT_EQ(loadChunk(mod, versionFourChunk(4).chunk(SKIN_CHUNK)), IO_OK);
    SkinState& s = mod.state;
    EXPECT_EQ(s.selectedBonesColor, 0x0000EEu);
    EXPECT_EQ(s.backgroundColor, 0x111111u);
    EXPECT_EQ(s.excludedColor, 0x222222u);
    EXPECT_EQ(s.gradientColors[5], 0x330005u);
    EXPECT_EQ(s.minimumWidth, 0.5f);
    EXPECT_EQ(s.tolerancePercent, 12);
    EXPECT_EQ(s.oldBoundingBox, 0);
    EXPECT_EQ(s.oldBoundingBoxBiped, 1);
    EXPECT_EQ(s.vertexFlags, (std::vector<uint32_t>{SELECTED_FLAG, 0x3}));
    ASSERT_TRUE(s.vertexSetNames[1]);
    EXPECT_STREQ(s.vertexSetNames[1].get(), "Shoulder");
    ASSERT_TRUE(s.boneSetNames[5]);
    EXPECT_STREQ(s.boneSetNames[5].get(), "Fingers");
    EXPECT_FALSE(s.vertexSetNames[0]);
    EXPECT_EQ(s.skinData->boneCount(), 0);
}

TEST_F(Storage, ChunksOfOtherIdsArePassedOver) {
    Bytes other;
    other.i32(99);
    // The foreign chunk is placed first, so the loader has to step over it to reach the skin chunk
    // appended below.
    std::vector<uint8_t> bytes = other.chunk(0x1234);
    Bytes b;
    b.i32(1).u32(0x654321);
    Bytes rec = oldSkinRecord();
    b.raw(rec.b.data(), rec.b.size());
    std::vector<uint8_t> skin = b.chunk(SKIN_CHUNK);
    bytes.insert(bytes.end(), skin.begin(), skin.end());
    SkinModifier mod;
    ASSERT_EQ(loadChunk(mod, bytes), IO_OK);
    EXPECT_EQ(mod.state.selectedBonesColor, 0x654321u);
    EXPECT_EQ(mod.state.skinData->boneCount(), 1);
}

// One failing input; the text goes into the trace so that a failure tells which case it belongs
// to.
struct BadChunk {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t colourAfter; // what the options hold after the failed load
};

std::vector<BadChunk> badChunks() {
    std::vector<BadChunk> cases;
    Bytes v0;
    v0.i32(0).u32(0x111111);
    // The chunk holds 0x111111, yet the default colour is expected: the version is refused before
    // an option is stored.
    cases.push_back({"version 0", v0.chunk(SKIN_CHUNK), 0x0000FF});
    Bytes v7 = versionFourChunk(7);
    cases.push_back({"version 7", v7.chunk(SKIN_CHUNK), 0x0000FF});
    // Cut inside the first bone record: the colour was read before the failure.
    Bytes cut;
    cut.i32(1).u32(0x777777);
    Bytes rec = oldSkinRecord();
    // The bone count and the bone's first six words take 4 + 24 = 28 bytes, so a cut at 30 falls
    // two bytes into the first float of the frame.
    cut.raw(rec.b.data(), 30);
    cases.push_back({"cut in a bone record", cut.chunk(SKIN_CHUNK), 0x777777});
    // A vertex flag count the chunk cannot hold.
    Bytes many = versionFourChunk(3);
    // This drops the tail from the flag count on: two four-byte markers per set, the two 256-byte
    // names, and 12 bytes for the count and its two words.
    many.b.resize(many.b.size() - size_t(NAMED_SET_COUNT) * 8 - 2 * 256 - 12);
    // The new count asks for 268,435,456 words, 1 GiB, with no bytes behind it. The loader has to
    // fail rather than trust the number.
    many.i32(0x10000000);
    cases.push_back({"too many vertex flags", many.chunk(SKIN_CHUNK), 0x0000EE});
    return cases;
}

TEST_F(Storage, BadChunksFailWithAnEmptySkinAndTheOptionsReadSoFar) {
    for (const BadChunk& c : badChunks()) {
        SCOPED_TRACE(c.what);
        SkinModifier mod;
        // Whatever skin the object had before is not kept half-read.
        mod.state.skinData->resizeBones(2);
        EXPECT_EQ(loadChunk(mod, c.bytes), IO_ERROR);
        EXPECT_EQ(mod.state.skinData->boneCount(), 0);
        // The emptied skin does have zero bones and zero vertices, so this tells whether it also
        // counts as unbound.
        EXPECT_FALSE(mod.state.skinData->isBound(0, 0));
        EXPECT_EQ(mod.NumRefs(), 1);
        // A failed load does not roll the options back; what was read before the error stays.
        EXPECT_EQ(mod.state.selectedBonesColor, c.colourAfter);
    }
}

TEST_F(Storage, TheFirstWriteErrorIsReturned) {
    Scene scene;
    SkinModifier* mod = boundScene(scene);
    size_t good = saveChunk(*mod).size();
    ASSERT_GT(good, 100u);
    // The limits move the failure from the start of the save to points further inside it.
    for (int n : {0, 1, 5, 12, 40}) {
        ChunkSaver saver;
        saver.FailAfterWrites(n);
        EXPECT_EQ(mod->Save(&saver), IO_ERROR) << n;
        // Chunks that were open when the write failed must be closed again on the way out.
        EXPECT_EQ(saver.OpenDepth(), 0) << n;
    }
}

TEST_F(Storage, AVersionThreeParameterBlockKeepsInertiaAndOscillation) {
    Scene scene = buildScene(ip);
    SkinModifier* mod = applySkin(scene.tube);
    // The block as a scene of that time held it: version 3, Inertia and Oscillation only.
    const ParamVersionDesc& v3 = skinPBlockVersions[2];
    IParamBlock* old = CreateParameterBlock(v3.desc, v3.count, v3.version);
    // The arguments are the parameter's index, the time and the value. Indices 0 and 1 are
    // positions in the old layout; after loading, the values are read through the current PB_
    // constants instead.
    old->SetValue(0, 0, 1);
    old->SetValue(1, 0, 1);
    ASSERT_EQ(mod->ReplaceReference(0, old), REF_SUCCEED);

    std::vector<uint8_t> file;
    // This needs a whole scene file because the parameter block is a reference of the modifier and
    // is not part of its own chunk.
    ASSERT_TRUE(SaveSceneBytes(ip, file).ok);
    SceneFileResult loaded = LoadSceneBytes(ip, file.data(), file.size());
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // The node and its modifier are looked up again, so the checks run on the loaded objects and
    // not on the ones built above.
    INode* tube = ip->GetINodeByName("Tube");
    ASSERT_NE(tube, nullptr);
    IDerivedObject* wsm = tube->GetWSMDerivedObject();
    ASSERT_NE(wsm, nullptr);
    auto* back = dynamic_cast<SkinModifier*>(wsm->GetModifier(0));
    ASSERT_NE(back, nullptr);
    IParamBlock* pb = back->state.pblock;
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->GetVersion(), DWORD(SKIN_PBLOCK_VERSION));
    EXPECT_EQ(pb->GetInt(PB_INERTIA), 1);
    EXPECT_EQ(pb->GetInt(PB_OSCILLATION), 1);
    // The old block had no such parameter, so this value can come only from the change to the
    // current version.
    EXPECT_EQ(pb->GetInt(PB_USESTACK), 1);
}

} // namespace
} // namespace skintest
