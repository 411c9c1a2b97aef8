// The property interface on the three-bone tube: counts, the table's address, bone
// information and boxes, falloff and strength, selections and the state bytes.
#include "inprocess.h"

#include "host/node.h"
#include "skinplugin/property.h"

#include <cstring>

using namespace engine;
using namespace skinplugin;

using namespace skintest;

namespace {

// Holds the scene and the modifier the property calls go to. The modifier is null at first, so a
// test has to assign it, bound or unbound, before using the helpers.
class Property : public SkinTest {
protected:
    // A record filled with a garbage byte, so that an unwritten field shows.
    static SkinQueryRecord garbage() {
        // The filler also leaves the name field without a terminator, which one of the name tests
        // relies on.
        SkinQueryRecord r;
        std::memset(&r, 0xA5, sizeof r);
        return r;
    }
    int call(ULONG code, SkinQueryRecord& r) { return skinSetProperty(mod, code, &r); }
    // Writes the four arguments over the first four 32-bit words of the record, in the order bone,
    // vertex, inclusion, weight. A bone and vertex of -1 address the selected pairs instead of a
    // single one.
    int states(int b, int v, int i, int w) {
        SkinQueryRecord r = garbage();
        const int32_t words[4] = {b, v, i, w};
        std::memcpy(&r, words, sizeof words);
        return call(SKINPROP_SET_STATE, r);
    }
    BoneRecord& bone(int i) { return *mod->state.skinData->bone(i); }

    Scene scene;
    SkinModifier* mod = nullptr;
};

TEST_F(Property, UnboundSkinGivesCountsOfZeroAndRefusesTheRest) {
    Scene s = buildScene(ip);
    mod = applySkin(s.tube);
    SkinQueryRecord r = garbage();
    // The count queries answer through the return value alone, so they can be called without a
    // record.
    EXPECT_EQ(skinSetProperty(mod, SKINPROP_BONE_COUNT, nullptr), 0);
    EXPECT_EQ(skinSetProperty(mod, SKINPROP_VERTEX_COUNT, nullptr), 0);
    EXPECT_EQ(call(SKINPROP_INFLUENCE_TABLE, r), 0);
    EXPECT_EQ(r.first, int32_t(0xA5A5A5A5)); // not written
}

TEST_F(Property, CountsTableAddressAndUnknownCodes) {
    mod = boundScene(scene);
    EXPECT_EQ(skinSetProperty(mod, SKINPROP_BONE_COUNT, nullptr), 3);
    EXPECT_EQ(skinSetProperty(mod, SKINPROP_VERTEX_COUNT, nullptr), TUBE_RINGS * TUBE_SIDES);
    // The table is dropped first so that the query has to build it again; otherwise the test could
    // pass on a table left from binding.
    mod->state.freeInfluenceTable();
    SkinQueryRecord r = garbage();
    ASSERT_EQ(call(SKINPROP_INFLUENCE_TABLE, r), 1); // recomputes the missing table
    ASSERT_TRUE(mod->state.influenceTable);
    const void* address = nullptr;
    // The address lies raw at the start of the record, across integer fields, so it is copied out
    // as bytes and not read through a field.
    std::memcpy(&address, &r, sizeof address);
    EXPECT_EQ(address, mod->state.influenceTable->data());
    // The table begins with the number of bones.
    EXPECT_EQ(static_cast<const int32_t*>(address)[0], 3);
    EXPECT_EQ(r.boneName[0], char(0xA5)); // only the first two words

    EXPECT_EQ(skinSetProperty(mod, SKINPROP_CHANGED, nullptr), 0);
    // The change notice drops the table, so an address handed out earlier is no longer valid and
    // has to be asked for again.
    EXPECT_FALSE(mod->state.influenceTable);
    // Codes that are not handled return 0 and must leave the record as it was.
    for (ULONG code : {0x100FDu, 0x1010Eu, 0x1012Fu, 0x10130u}) {
        SkinQueryRecord q = garbage();
        EXPECT_EQ(call(code, q), 0) << std::hex << code;
        EXPECT_EQ(q.first, int32_t(0xA5A5A5A5));
    }
}

TEST_F(Property, BoneInformationByIndexAndByName) {
    mod = boundScene(scene);
    bone(1).falloff = 0.25f;
    bone(1).strength = 2.0f;
    bone(1).flags |= SELECTED_FLAG;
    SkinQueryRecord r = garbage();
    // Here the bone index goes in through the second word; in the query by name below, the same
    // word carries the index found.
    r.second = 1;
    ASSERT_EQ(call(SKINPROP_BONE_INFO, r), 1);
    EXPECT_STREQ(r.boneName, "BoneB");
    EXPECT_EQ(ip->GetINodeByHandle(r.boneNode), scene.bones[1]);
    // The falloff is kept as a fraction and reported in percent, so 0.25 becomes 25.
    EXPECT_FLOAT_EQ(r.falloffPercent, 25.0f);
    EXPECT_FLOAT_EQ(r.strength, 2.0f);
    // The field carries the flag bit itself and not 1, so a caller should compare it with zero.
    EXPECT_EQ(uint32_t(r.boneSelected), 0x80000000u);

    r = garbage();
    std::strcpy(r.boneName, "BoneC");
    ASSERT_EQ(call(SKINPROP_BONE_BY_NAME, r), 1);
    EXPECT_EQ(r.second, 2);
    EXPECT_EQ(r.boneSelected, 0);

    // A name nobody has, a name filling the whole field, a bad index: all zero the record.
    SkinQueryRecord zero;
    std::memset(&zero, 0, sizeof zero);
    r = garbage();
    // "Bone" is the beginning of the bones' names, so a match on a prefix would wrongly find one.
    std::strcpy(r.boneName, "Bone");
    EXPECT_EQ(call(SKINPROP_BONE_BY_NAME, r), 0);
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
    r = garbage();
    // The name field is full of filler with no terminator, so the lookup must not read past the
    // end of the field.
    EXPECT_EQ(call(SKINPROP_BONE_BY_NAME, r), 0);
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
    r = garbage();
    // With three bones the valid indices are 0 to 2, so 3 is the first one out of range.
    r.second = 3;
    EXPECT_EQ(call(SKINPROP_BONE_INFO, r), 0);
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
}

TEST_F(Property, BindBoxAsIsAndCurrentBoxAtATime) {
    mod = boundScene(scene);
    BoneRecord& b = bone(1);
    SkinQueryRecord r = garbage();
    // The first word is the time and the second the bone. The special bind time asks for the box
    // stored at binding.
    r.first = SKINPROP_BIND_TIME;
    r.second = 1;
    b.currentHalfSize = Point3(7, 7, 7); // a bind-box query leaves the current box alone
    ASSERT_EQ(call(SKINPROP_BONE_BOX, r), 1);
    EXPECT_FLOAT_EQ(b.currentHalfSize.x, 7.0f);
    // The record holds four rows of three numbers while the frame is indexed the other way round.
    // Element 9, for example, is row 3, k = 0, which is m[0][3], the x of the centre.
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(r.boxMatrix[3 * row + k], b.bindFrame.m[k][row]);
    EXPECT_FLOAT_EQ(r.boxHalfSize[0], b.bindHalfSize.x);
    EXPECT_NEAR(r.boxMatrix[9], 15.0f, 1e-4); // centre of B
    EXPECT_STREQ(r.boneName, "BoneB");

    r = garbage();
    r.first = FRAME_10;
    r.second = 2;
    ASSERT_EQ(call(SKINPROP_BONE_BOX, r), 1);
    // C turned with B about B's centre: its centre left the x axis.
    Point3 c = turnedByB(Point3(25, 0, 0));
    EXPECT_NEAR(r.boxMatrix[9], c.x, 1e-3);
    EXPECT_NEAR(r.boxMatrix[10], c.y, 1e-3);
    EXPECT_FLOAT_EQ(r.boxHalfSize[1], bone(2).currentHalfSize.y);
}

TEST_F(Property, FalloffAndStrengthIgnoreZero) {
    mod = boundScene(scene);
    BoneRecord& b = bone(0);
    SkinQueryRecord r = garbage();
    r.second = 0;
    // Zero means leave unchanged. The call still returns 1, and the falloff stays at its default
    // of 1.
    r.falloffPercent = 0.0f;
    EXPECT_EQ(call(SKINPROP_SET_FALLOFF, r), 1);
    EXPECT_FLOAT_EQ(b.falloff, 1.0f);
    r.falloffPercent = 50.0f;
    EXPECT_EQ(call(SKINPROP_SET_FALLOFF, r), 1);
    EXPECT_FLOAT_EQ(b.falloff, 0.5f);
    // Setting the percentage must also renew the distance derived from it, here half the diameter
    // of the bind box.
    EXPECT_FLOAT_EQ(b.falloffDistance, boxDiameter(b.bindBox()) * 0.5f);
    r.strength = 0.0f;
    EXPECT_EQ(call(SKINPROP_SET_STRENGTH, r), 1);
    EXPECT_FLOAT_EQ(b.strength, 1.0f);
    r.strength = 3.0f;
    EXPECT_EQ(call(SKINPROP_SET_STRENGTH, r), 1);
    EXPECT_FLOAT_EQ(b.strength, 3.0f);
    // The return value of 0 is for a bone that does not exist, not for a value that was ignored.
    r.second = 5;
    EXPECT_EQ(call(SKINPROP_SET_STRENGTH, r), 0);
}

TEST_F(Property, BoneAndVertexSelection) {
    mod = boundScene(scene);
    SkinQueryRecord r = garbage();
    r.second = 2;
    r.boneSelected = 1;
    EXPECT_EQ(call(SKINPROP_SELECT_BONE, r), 1);
    EXPECT_TRUE(bone(2).selected());
    EXPECT_EQ(scene.bones[2]->GetWireColor(), mod->state.selectedBonesColor); // panel is open

    // The calls for the whole selection return 0 even when they have worked, so the result has to
    // be checked on the bones. Bone 2 alone was selected, so the inversion leaves bones 0 and 1.
    r.first = 2; // invert
    EXPECT_EQ(call(SKINPROP_SELECT_BONES, r), 0);
    EXPECT_TRUE(bone(0).selected() && bone(1).selected() && !bone(2).selected());

    r.first = 0; // all vertices
    EXPECT_EQ(call(SKINPROP_SELECT_VERTICES, r), 0);
    // Selecting all vertices also brings the flag words to the full vertex count, which the calls
    // on single vertices below build on.
    ASSERT_EQ(mod->state.vertexFlagCount(), TUBE_RINGS * TUBE_SIDES);
    r.first = 9;
    // A zero in the second word deselects the vertex.
    r.second = 0;
    EXPECT_EQ(call(SKINPROP_SELECT_VERTEX, r), 0);
    // The record is filled with garbage again so that the zero read back must have been written by
    // the query.
    r = garbage();
    r.first = 9;
    EXPECT_EQ(call(SKINPROP_VERTEX_SELECTED, r), 0);
    EXPECT_EQ(r.second, 0);
    r.first = 10;
    EXPECT_EQ(call(SKINPROP_VERTEX_SELECTED, r), 1);
    EXPECT_EQ(r.second, 1);
    r.first = 5000; // outside the words
    EXPECT_EQ(call(SKINPROP_VERTEX_SELECTED, r), 0);
}

TEST_F(Property, StateBytesOfTheSelectedPairsOrOfOnePair) {
    mod = boundScene(scene);
    const int nv = TUBE_RINGS * TUBE_SIDES;
    bone(0).flags |= SELECTED_FLAG;
    bone(2).flags |= SELECTED_FLAG;
    mod->state.vertexFlags.assign(size_t(nv), 0);
    mod->state.vertexFlags[3] = SELECTED_FLAG;
    // The last vertex is included to catch a loop that stops one short.
    mod->state.vertexFlags[size_t(nv - 1)] = SELECTED_FLAG;

    EXPECT_EQ(states(-1, -1, 0, 0), 0);
    for (int b = 0; b < 3; ++b)
        for (int v = 0; v < nv; ++v) {
            // Two selected bones and two selected vertices give four excluded pairs. Bone 1 is not
            // selected and keeps its vertices included.
            bool excluded = b != 1 && (v == 3 || v == nv - 1);
            EXPECT_EQ(isIncluded(bone(b), v), !excluded) << b << " " << v;
        }

    EXPECT_EQ(states(2, 7, -1, 40), 0);
    EXPECT_EQ(forcedPercent(bone(2), 7), 40);
    EXPECT_TRUE(isIncluded(bone(2), 7));
    // A neighbouring vertex is checked to show that the weight went to the one pair.
    EXPECT_EQ(forcedPercent(bone(2), 6), 0);

    SkinQueryRecord r = garbage();
    r.first = 2, r.second = 7;
    // The query takes bone and vertex from the first two words and answers in the next two,
    // inclusion and then forced percent. Its return value is 0 even for a valid pair.
    EXPECT_EQ(call(SKINPROP_GET_STATE, r), 0);
    int32_t words[4];
    std::memcpy(words, &r, sizeof words);
    EXPECT_EQ(words[2], 1);
    EXPECT_EQ(words[3], 40);
    r.first = 0, r.second = nv - 1;
    call(SKINPROP_GET_STATE, r);
    std::memcpy(words, &r, sizeof words);
    EXPECT_EQ(words[2], 0);
    r.first = 3;
    call(SKINPROP_GET_STATE, r);
    std::memcpy(words, &r, sizeof words);
    // For a bone that does not exist the whole group is zeroed, including the bone and vertex
    // passed in.
    EXPECT_EQ(words[0] | words[1] | words[2] | words[3], 0);

    // Refusals change nothing.
    EXPECT_EQ(states(3, 0, 0, 0), 0);
    // Setting a state returns 0 whether it worked or was refused, so the check of the bone
    // afterwards is what tells them apart. Here nv is one past the last vertex.
    EXPECT_EQ(states(0, nv, 0, 0), 0);
    EXPECT_TRUE(isIncluded(bone(0), 0));
}

} // namespace
