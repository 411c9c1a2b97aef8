// The skin data file: the export menu and its save dialog, the bytes written, the import's two
// phases with every refusal and failure, and a round trip through the same scene.
#include "fixture.h"

#include "exchange/skinfile.h"
#include "skinplugin/binding.h"
#include "skinplugin/bonedisplay.h"

#include <filesystem>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

using namespace engine;
using namespace skinplugin;
using namespace exchange;

namespace exchangetest {
namespace {

// Checks the skin data file in both directions: bytes the export writes are compared with bytes
// built by hand, and files built by hand are given to the import. A test binds a strip to box
// bones, scripts the dialogs it expects and then calls the export or the import, since the script
// has to be in place when a dialog opens. The import is held to two phases: a file refused while
// it is checked must leave the modifier as it was, while a record that fails once the bones are
// being replaced must leave it with none. Snapshots and reference checks tell the two apart.
const std::vector<std::string> EXPORT_MENU = {"TND file", "Structure", "Animation", "-", "Cancel"};

class SkinFile : public ExchangeTest {
protected:
    // A strip of `pairs` vertex pairs along x 0..30 and three bones A, B, C over it, bound.
    SkinModifier* boundScene(int pairs = 20) {
        // With the default of 20 pairs the strip has 40 vertices, so a full bone record takes 268
        // + 40 = 308 bytes. Tests that pass 10 pairs work with 20 vertices.
        strip = ip->CreateObjectNode(makeStrip(pairs, 0.0f, 30.0f));
        strip->SetName("Strip");
        const char* names[3] = {"BoneA", "BoneB", "BoneC"};
        // Centres at x = 5, 15 and 25 with boxes 10 long cover 0..10, 10..20 and 20..30, which
        // together span the whole strip.
        for (int i = 0; i < 3; ++i) bones[i] = makeBoxBone(ip, names[i], 5.0f + 10.0f * i);
        SkinModifier* mod = applySkin(strip);
        assignAndBind(mod, {bones[0], bones[1], bones[2]});
        return mod;
    }
    // Distinct settings on every bone.
    static void setSettings(SkinData& data) {
        // For bones 0, 1 and 2 this gives falloffs 0.25, 0.75, 1.25, strengths 2.0, 1.25, 0.5,
        // excluded vertices 1, 4, 7 and weights of 10, 40, 70 % forced on vertices 0, 2, 4.
        // Settings swapped between bones therefore show up. The mesh needs at least 8 vertices, as
        // bone 2 excludes vertex 7.
        for (int i = 0; i < data.boneCount(); ++i) {
            BoneRecord& b = *data.bone(i);
            b.falloff = 0.25f + 0.5f * float(i);
            b.strength = 2.0f - 0.75f * float(i);
            setVertexIncluded(b, 3 * i + 1, false);
            setForcedWeight(b, 2 * i, 10 + 30 * i);
        }
    }
    // What the tests compare of a modifier.
    struct Snapshot {
        std::vector<INode*> nodes;
        std::vector<float> falloffs, strengths;
        std::vector<std::vector<uint8_t>> states;
        std::vector<uint32_t> flags;
        bool bound;
        TimeValue bindTime;
        // Compares member by member, floats exactly and the bind time included, so a silent
        // rebinding at another time counts as a change even if the bones and settings match.
        bool operator==(const Snapshot&) const = default;
    };
    static Snapshot snapshot(SkinModifier* mod) {
        Snapshot s;
        const SkinData& d = *mod->state.skinData;
        for (int i = 0; i < d.boneCount(); ++i) {
            const BoneRecord& b = *d.bone(i);
            s.nodes.push_back(b.node);
            // Bone i is held by reference i + 1, because reference 0 is taken by the parameter
            // block. The check runs with each snapshot so that the bone records and the reference
            // list cannot drift apart unnoticed.
            EXPECT_EQ(mod->GetReference(i + 1), b.node);
            s.falloffs.push_back(b.falloff);
            s.strengths.push_back(b.strength);
            s.states.push_back(b.vertexStates);
            s.flags.push_back(b.flags);
        }
        s.bound = d.isBound(0, 0);
        s.bindTime = d.bindTime;
        return s;
    }
    // The import with the dialog answered by `file`, and the message it shows when given
    // (captioned "Tendral").
    int importFrom(SkinModifier* mod, const std::string& file, const std::string& message = "") {
        user->expectOpenFile().title("Select file to read").answer(file);
        if (!message.empty()) user->expectMessageBox("Tendral", message, MB_ICONEXCLAMATION);
        // The result says whether the modifier is still whole, not whether the file was read. The
        // tests below get 1 for a finished import, a refused file and a cancelled dialog, and 0
        // once the old bones are gone and a record has failed.
        return ImportSkinDataFile(*mod);
    }
    static bool dependsOn(INode* node, SkinModifier* mod) {
        // Looks from the node's side, so it also finds a dependency left behind after the
        // modifier's own list has dropped the bone.
        for (ReferenceMaker* m : node->Dependents())
            if (m == mod) return true;
        return false;
    }

    INode* strip = nullptr;
    INode* bones[3] = {};
};

// The bytes of one record.
Bytes& record(Bytes& b, const std::string& name, float falloff, float strength,
              const std::vector<uint8_t>& states) {
    // The name field takes 256 bytes and the two floats and the count 4 each, 268 in all, followed
    // by one byte per vertex. The bytes are appended to b itself, and the returned reference is
    // only for chaining.
    return b.name(name).f32(falloff).f32(strength).i32(int32_t(states.size())).raw(states);
}

TEST_F(SkinFile, TwoBonesOf500VerticesMakeA1544ByteFileThroughTheMenu) {
    strip = ip->CreateObjectNode(makeStrip(250, 0.0f, 20.0f));
    strip->SetName("Strip");
    INode* a = makeBoxBone(ip, "BoneA", 5.0f);
    INode* b = makeBoxBone(ip, "BoneB", 15.0f);
    SkinModifier* mod = applySkin(strip);
    assignAndBind(mod, {a, b});
    SkinData& data = *mod->state.skinData;
    ASSERT_EQ(data.vertexCount(), 500);
    setSettings(data);

    user->expectMenu(EXPORT_MENU).choose("TND file");
    // The answer has no extension, yet the file is looked for below as skin.tnd: the chosen file
    // type has to supply the ending.
    user->expectSaveFile().title("Select file to save").answer(path("skin"));
    EXPECT_EQ(ShowExportMenu(*mod, mod->panel.parametersRollup), 1);

    std::vector<uint8_t> bytes = readFile(path("skin.tnd"));
    ASSERT_EQ(bytes.size(), 1544u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
              (std::vector<uint8_t>{0x50, 0xE1, 0x30, 0x01}));
    // Names, falloffs and strengths are written out here as literals, but the state bytes are
    // copied from the modifier. This comparison alone would not notice a wrong state encoding,
    // which is why single state bytes are checked at fixed offsets afterwards.
    Bytes expected;
    expected.i32(SKIN_FILE_VERSION).i32(2);
    record(expected, "BoneA", 0.25f, 2.0f, data.bone(0)->vertexStates);
    record(expected, "BoneB", 0.75f, 1.25f, data.bone(1)->vertexStates);
    EXPECT_EQ(bytes, expected.b);
    // Bone B's states: vertex 2 forced to 40 %, vertex 4 excluded.
    const size_t statesB = 8 + (268 + 500) + 268;
    // The states of bone B start at 8 + 768 + 268 = 1044. An included vertex has the high bit set
    // and carries a forced weight in the low seven bits, so 40 % is 0x80 | 40 = 0xA8. An excluded
    // vertex is 0x00, and an untouched one is a plain 0x80.
    EXPECT_EQ(bytes[statesB + 2], 0x80 | 40);
    EXPECT_EQ(bytes[statesB + 4], 0x00);
    EXPECT_EQ(bytes[statesB + 5], 0x80);
    // The save dialog offered the file type of the choice.
    EXPECT_NE(user->transcriptText().find("[Tendral MAX files (*.tnd) *.tnd]"), std::string::npos)
        << user->transcriptText();
}

TEST_F(SkinFile, CancellingTheMenuOrTheSaveDialogWritesNothing) {
    SkinModifier* mod = boundScene();
    struct Case {
        const char* menuChoice; // null: dismissed
        bool reachesDialog;
    } cases[] = {{nullptr, false},
                 {"Cancel", false},
                 {"TND file", true},
                 {"Structure", true},
                 {"Animation", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menuChoice ? c.menuChoice : "dismissed");
        if (c.menuChoice)
            user->expectMenu(EXPORT_MENU).choose(c.menuChoice);
        else
            user->expectMenu(EXPORT_MENU).dismiss();
        if (c.reachesDialog) user->expectSaveFile().cancel();
        EXPECT_EQ(ShowExportMenu(*mod), 0);
        // An unused step would mean that the save dialog did not open although the choice should
        // lead to it. The check sits inside the loop so that a leftover step is reported under its
        // own case and not under the next one.
        EXPECT_EQ(user->pendingSteps(), 0u);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(SkinFile, ExportFailuresShowTheirMessages) {
    SkinModifier* mod = boundScene();
    SkinModifier* empty = applySkin(ip->CreateObjectNode(makeStrip(3, 0.0f, 1.0f)));

    // The check for bones has to come before the file is opened, otherwise a refused export would
    // leave an empty file behind.
    user->expectMessageBox("Tendral", "No bones found\n\rAssign bones first", MB_ICONEXCLAMATION);
    EXPECT_EQ(ExportSkinDataFile(*empty, path("none.tnd").c_str()), 0);
    EXPECT_FALSE(fileExists(path("none.tnd")));

    const std::string missing = path("no/such/folder/skin.tnd");
    user->expectMessageBox("Tendral", "Can't open file for output\n\r" + missing,
                           MB_ICONEXCLAMATION);
    EXPECT_EQ(ExportSkinDataFile(*mod, missing.c_str()), 0);

    // This device can be opened but fails writes for lack of space, so the write error is reached
    // without filling a disk. Three bones of 40 vertices make just 8 + 3 * 308 = 932 bytes, which
    // a buffered stream may hold back until it is flushed or closed, so a failure at that point
    // has to be reported too.
    if (fileExists("/dev/full")) {
        user->expectMessageBox("Output Error", "Writing file\n\r/dev/full", MB_ICONEXCLAMATION);
        EXPECT_EQ(ExportSkinDataFile(*mod, "/dev/full"), 0);
    }
}

TEST_F(SkinFile, TheThirdOfFiveBonesWithoutANodeLeavesTheHeaderAndTwoRecords) {
    strip = ip->CreateObjectNode(makeStrip(10, 0.0f, 50.0f));
    strip->SetName("Strip");
    std::vector<INode*> nodes;
    for (int i = 0; i < 5; ++i)
        nodes.push_back(makeBoxBone(ip, "Bone" + std::to_string(i), 5.0f + 10.0f * i));
    SkinModifier* mod = applySkin(strip);
    assignAndBind(mod, {nodes[0], nodes[1], nodes[2], nodes[3], nodes[4]});
    mod->DeleteReference(3); // bone 2 loses its node
    ASSERT_EQ(mod->state.skinData->bone(2)->node, nullptr);

    user->expectMessageBox("Tendral", "Some bones not found\n\rCheck bones in the scene",
                           MB_ICONEXCLAMATION);
    // The nodes are not all checked before writing starts. The header already promises 5 bones
    // when bone 2 stops the export, and the file stays behind with 8 + 2 * 288 = 584 bytes, less
    // than the 8 + 5 * 268 = 1348 that five records need even without states.
    EXPECT_EQ(ExportSkinDataFile(*mod, path("five.tnd").c_str()), 0);
    std::vector<uint8_t> bytes = readFile(path("five.tnd"));
    EXPECT_EQ(bytes.size(), 8u + 2u * (268u + 20u));
    Bytes expected;
    expected.i32(SKIN_FILE_VERSION).i32(5);
    record(expected, "Bone0", 1.0f, 1.0f, std::vector<uint8_t>(20, 0x80));
    record(expected, "Bone1", 1.0f, 1.0f, std::vector<uint8_t>(20, 0x80));
    EXPECT_EQ(bytes, expected.b);
}

TEST_F(SkinFile, ALongNodeNameIsCutTo255Characters) {
    SkinModifier* mod = boundScene();
    bones[1]->SetName(std::string(300, 'n').c_str());
    EXPECT_EQ(ExportSkinDataFile(*mod, path("long.tnd").c_str()), 1);
    std::vector<uint8_t> bytes = readFile(path("long.tnd"));
    ASSERT_GE(bytes.size(), size_t(8 + 268 + 40 + 256));
    // Skips the header of 8 bytes and the first record of 268 + 40 bytes, which leads to the name
    // field of the second bone.
    const uint8_t* field = bytes.data() + 8 + 268 + 40;
    // The string is built up to the first zero byte, so it equals 255 letters only if the last
    // byte of the 256-byte field is a zero. Without it the falloff bytes would be read as part of
    // the name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(field)), std::string(255, 'n'));
}

TEST_F(SkinFile, ARoundTripGivesTheSameBonesBoundAgainAtTheCurrentTime) {
    SkinModifier* mod = boundScene();
    SkinData& data = *mod->state.skinData;
    setSettings(data);
    const Snapshot before = snapshot(mod);
    ASSERT_EQ(ExportSkinDataFile(*mod, path("round.tnd").c_str()), 1);

    // Everything the file carries is changed, and the bones are assigned again as C alone.
    user->expectMessageBox("Tendral",
                           "Are you sure to reassign bones?\n\rReassigning bones will invalidate "
                           "current mesh-to-bone attachment")
        .answer(IDYES);
    // Assigning C alone changes both the number of bones and their positions, so the import has to
    // rebuild the list from the names in the file and cannot merely refill the records that are
    // there.
    INodeTab only;
    only.Append(bones[2]);
    ASSERT_TRUE(assignBones(*mod, only));
    data.bone(0)->falloff = 3.0f;
    data.bone(0)->vertexStates.assign(5, 0);
    // Moves the scene to a time other than that of the first binding, so that the bind time shows
    // whether the import bound the skin anew or kept an old value.
    ip->SetTime(480);

    EXPECT_EQ(importFrom(mod, path("round.tnd")), 1);
    Snapshot after = snapshot(mod);
    // The members are compared one by one because the snapshots as a whole must differ: the bind
    // time is now 480.
    EXPECT_EQ(after.nodes, before.nodes);
    EXPECT_EQ(after.falloffs, before.falloffs);
    EXPECT_EQ(after.strengths, before.strengths);
    EXPECT_EQ(after.states, before.states);
    EXPECT_TRUE(data.isBound(3, 40));
    EXPECT_EQ(data.bindTime, 480);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(data.bone(i)->kind, BONE_GEOMETRY);
        EXPECT_TRUE(dependsOn(bones[i], mod)) << i;
        // The bind box is that of the current time (the bones do not move).
        EXPECT_NEAR(getOrigin(data.bone(i)->bindFrame).x, 5.0f + 10.0f * i, 1e-4f);
    }
    EXPECT_NE(user->transcriptText().find("[Tendral MAX files *.tnd]"), std::string::npos)
        << user->transcriptText();
}

TEST_F(SkinFile, StateBytesAreCutOrPaddedToTheBoundVertices) {
    SkinModifier* mod = boundScene(10); // 20 vertices
    // The three records try the three relations to the 20 vertices. The 25 bytes lose their last
    // five, the 18 zero bytes keep their exclusions and gain two bytes of 0x80, and the empty
    // record becomes 20 bytes of 0x80. Vertices the file says nothing about are thus included
    // without a forced weight.
    std::vector<uint8_t> longer(25), shorter(18, 0x00);
    for (size_t i = 0; i < longer.size(); ++i) longer[i] = uint8_t(0x80 | i);
    Bytes file;
    file.i32(SKIN_FILE_VERSION).i32(3);
    record(file, "BoneA", 0.5f, 1.0f, longer);
    record(file, "BoneB", 0.5f, 1.0f, shorter);
    record(file, "BoneC", 0.5f, 1.0f, {});
    writeFile(path("states.tnd"), file.b);

    EXPECT_EQ(importFrom(mod, path("states.tnd")), 1);
    const SkinData& data = *mod->state.skinData;
    ASSERT_TRUE(data.isBound(3, 20));
    EXPECT_EQ(data.bone(0)->vertexStates,
              std::vector<uint8_t>(longer.begin(), longer.begin() + 20));
    std::vector<uint8_t> padded = shorter;
    padded.resize(20, 0x80);
    EXPECT_EQ(data.bone(1)->vertexStates, padded);
    EXPECT_EQ(data.bone(2)->vertexStates, std::vector<uint8_t>(20, 0x80));
}

TEST_F(SkinFile, FewerBonesKeepTheSelectionOfTheirPositions) {
    SkinModifier* mod = boundScene();
    SkinState& s = mod->state;
    const DWORD ownColor = bones[0]->GetWireColor();
    // B was assigned with a colour of its own.
    bones[1]->SetWireColor(0x00123456);
    // The colour was changed after the assignment, so the record still holds the earlier one. Both
    // have to be set for the scene to look as if B had come in with this colour.
    s.skinData->bone(1)->savedColor = 0x00123456;
    // Selects position 0, which is A now and will be B after the import. The selection belongs to
    // the position, while the saved colour belongs to the node.
    setBoneDisplay(s, 0, true);
    ASSERT_EQ(bones[0]->GetWireColor(), s.selectedBonesColor);

    Bytes file;
    file.i32(SKIN_FILE_VERSION).i32(2);
    record(file, "BoneB", 1.0f, 1.0f, {});
    record(file, "BoneC", 1.0f, 1.0f, {});
    writeFile(path("two.tnd"), file.b);
    EXPECT_EQ(importFrom(mod, path("two.tnd")), 1);

    const SkinData& data = *s.skinData;
    ASSERT_EQ(data.boneCount(), 2);
    EXPECT_TRUE(data.bone(0)->selected());
    EXPECT_FALSE(data.bone(1)->selected());
    EXPECT_EQ(bones[1]->GetWireColor(), s.selectedBonesColor);
    // The saved colour must be B's own, neither A's, which was stored at this position before, nor
    // the selection colour B shows now. Otherwise B would get a wrong colour back when it is
    // deselected.
    EXPECT_EQ(data.bone(0)->savedColor, 0x00123456u);
    // A, a bone no more, has its own colour back and no longer depends on the modifier.
    EXPECT_EQ(bones[0]->GetWireColor(), ownColor);
    EXPECT_FALSE(dependsOn(bones[0], mod));
}

TEST_F(SkinFile, ANameFieldWithoutAZeroIsReadAs255Characters) {
    SkinModifier* mod = boundScene();
    bones[2]->SetName(std::string(255, 'N').c_str());
    Bytes file;
    // The 256 letters fill the field with no room for a zero. The reader has to stop at the
    // field's end and drop the last letter, which gives the 255-letter name of the node; reading
    // on would run into the bytes of the falloff.
    file.i32(SKIN_FILE_VERSION).i32(1).name(std::string(256, 'N')).f32(0.5f).f32(1.5f).i32(0);
    writeFile(path("full.tnd"), file.b);
    EXPECT_EQ(importFrom(mod, path("full.tnd")), 1);
    ASSERT_EQ(mod->state.skinData->boneCount(), 1);
    EXPECT_EQ(mod->state.skinData->bone(0)->node, bones[2]);
    EXPECT_EQ(mod->state.skinData->bone(0)->strength, 1.5f);
}

// Files refused before anything changes: the modifier keeps its bones, settings and binding.
TEST_F(SkinFile, RefusedFilesLeaveTheModifierUnchanged) {
    SkinModifier* mod = boundScene(10);
    setSettings(*mod->state.skinData);
    const Snapshot before = snapshot(mod);
    const std::string inputError = "Input Error\n\rReading file\n\r";
    std::vector<uint8_t> oneRecord = [] {
        Bytes b;
        return record(b, "BoneA", 1.0f, 1.0f, std::vector<uint8_t>(20, 0x80)).b;
    }();
    // Each case passes the checks before the one it aims at. One record has 288 bytes, so the file
    // with "more bones than records" has 296 where two bones need at least 8 + 2 * 268 = 544,
    // while "cut in the values" has 556 and fails only inside bone 2. The largest count,
    // 2147483647 * 268, does not fit 32 bits, so the size has to be worked out in a wider type.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string body;   // before the path
        std::string reason; // after it
    } cases[] = {
        {"other format word", Bytes().i32(19980625).i32(1).raw(oneRecord).b,
         "Unknown file version\n\r", ""},
        {"format word only", Bytes().i32(SKIN_FILE_VERSION).b, inputError,
         "the file is shorter than its header"},
        {"short count", Bytes().i32(SKIN_FILE_VERSION).raw({1, 0}).b, inputError,
         "the file is shorter than its header"},
        {"no bones", Bytes().i32(SKIN_FILE_VERSION).i32(0).b, inputError, "the bone count is 0"},
        {"negative bone count", Bytes().i32(SKIN_FILE_VERSION).i32(-3).raw(oneRecord).b, inputError,
         "the bone count is -3"},
        {"more bones than records", Bytes().i32(SKIN_FILE_VERSION).i32(2).raw(oneRecord).b,
         inputError, "the file is too short for its 2 bones"},
        {"bone count beyond any file", Bytes().i32(SKIN_FILE_VERSION).i32(0x7FFFFFFF).b, inputError,
         "the file is too short for its 2147483647 bones"},
        {"state count beyond the file",
         Bytes()
             .i32(SKIN_FILE_VERSION)
             .i32(1)
             .name("BoneA")
             .f32(1)
             .f32(1)
             .i32(1 << 30)
             .raw(std::vector<uint8_t>(20, 0x80))
             .b,
         inputError, "bone 1: its count of vertex states does not fit the file"},
        {"cut in the values",
         Bytes().i32(SKIN_FILE_VERSION).i32(2).raw(oneRecord).name("BoneB").f32(1).b, inputError,
         "the file ends inside bone 2"},
        {"a negative state count in the second record",
         Bytes().i32(SKIN_FILE_VERSION).i32(2).raw(oneRecord).name("BoneB").f32(1).f32(1).i32(-1).b,
         inputError, "bone 2: its count of vertex states does not fit the file"},
        {"a bone named twice",
         Bytes().i32(SKIN_FILE_VERSION).i32(2).raw(oneRecord).raw(oneRecord).b, inputError,
         "bone 2 names 'BoneA' again"},
    };
    // Values the panel does not accept, in the second record, and a forced weight above 100 %.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Seven values tried as falloff and as strength add 14 cases. NaN makes every ordered
    // comparison false, so a check that only asks whether a value is too small or too large would
    // let it through. The first record is valid, so the refusal must come before that record is
    // applied.
    for (float bad : {nan, inf, -inf, 0.0f, -1.0f, 1e-13f, 1e38f}) {
        for (bool falloff : {true, false}) {
            Bytes b;
            b.i32(SKIN_FILE_VERSION).i32(2).raw(oneRecord);
            record(b, "BoneB", falloff ? bad : 1.0f, falloff ? 1.0f : bad, {0x80});
            all.push_back({falloff ? "a falloff out of range" : "a strength out of range", b.b,
                           inputError,
                           falloff ? "bone 2: its falloff is out of range"
                                   : "bone 2: its strength is out of range"});
        }
    }
    {
        Bytes b;
        b.i32(SKIN_FILE_VERSION).i32(1);
        // The second state is 0x80 | 101 = 0xE5. Seven bits can hold up to 127, so the format
        // itself does not keep the weight at or below 100 %.
        record(b, "BoneA", 1.0f, 1.0f, {0x80, 0x80 | 101});
        all.push_back({"a forced weight of 101 %", b.b, inputError,
                       "bone 1: a forced weight is above 100 %"});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        const std::string file = path("refused.tnd");
        writeFile(file, c.bytes);
        EXPECT_EQ(importFrom(mod, file, c.body + file + (c.reason.empty() ? "" : ": " + c.reason)),
                  1);
        // All cases share one modifier, so a change let through by one case would also show in
        // those after it.
        EXPECT_TRUE(snapshot(mod) == before);
        EXPECT_EQ(user->pendingSteps(), 0u);
    }

    // Cancelling the dialog changes nothing either, and shows nothing.
    user->expectOpenFile().cancel();
    EXPECT_EQ(ImportSkinDataFile(*mod), 1);
    EXPECT_TRUE(snapshot(mod) == before);
}

TEST_F(SkinFile, AFileThatCannotBeOpenedLeavesTheModifierUnchanged) {
#ifdef TENDRAL_SANITIZE
    // The sanitizers' checks open descriptors of their own, so they fail when none is left.
    GTEST_SKIP() << "runs in the build without sanitizers";
#endif
    SkinModifier* mod = boundScene();
    const Snapshot before = snapshot(mod);
    const std::string file = path("closed.tnd");
    // The file holds a header for one bone and no record, so it would be refused even if it could
    // be opened, with the same result of 1. Only the message tells that opening failed.
    writeFile(file, Bytes().i32(SKIN_FILE_VERSION).i32(1).b);
    user->expectOpenFile().answer(file);
    user->expectMessageBox("Tendral", "Can't open file for input\n\r" + file, MB_ICONEXCLAMATION);

    // With no descriptor left the file exists but cannot be opened.
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    // Only the soft limit is lowered, which lets the process raise it again without special
    // rights. The small value keeps the loop that uses up the descriptors short.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    for (int fd; (fd = dup(0)) >= 0;) taken.push_back(fd);
    int result = ImportSkinDataFile(*mod);
    // The descriptors are given back and the limit restored before anything is checked, since a
    // failing check, or a later test, may need to open files itself.
    for (int fd : taken) close(fd);
    setrlimit(RLIMIT_NOFILE, &old);

    EXPECT_EQ(result, 1);
    EXPECT_TRUE(snapshot(mod) == before);
}

// Failures in a bone record: the old bones are gone and none come in.
TEST_F(SkinFile, AFailedRecordLeavesNoBones) {
    struct Case {
        const char* what;
        std::string second; // the name of the second record
        int32_t count;      // its state count
        std::string body;
    } cases[] = {
        {"a node the scene lacks", "Nobody", 0, "Wrong or missing bone\n\rNobody"},
        {"the bound node", "Strip", 0, "Wrong or missing bone\n\rStrip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scene is built anew for each case, because a failed import leaves the modifier
        // without bones and there would be nothing left to lose the second time.
        SkinModifier* mod = boundScene();
        ASSERT_TRUE(dependsOn(bones[0], mod));
        const std::string file = path("failed.tnd");
        Bytes b;
        b.i32(SKIN_FILE_VERSION).i32(2);
        record(b, "BoneA", 0.5f, 1.0f, {});
        b.name(c.second).f32(1).f32(1).i32(c.count);
        writeFile(file, b.b);
        const bool withPath = c.body.back() == '\r';
        EXPECT_EQ(importFrom(mod, file, c.body + (withPath ? file : "")), 0);
        const SkinState& s = mod->state;
        // The first record names a node that exists, but it must not stay either: a skin with only
        // some of its bones would deform wrongly. The one reference left is the parameter block,
        // and with the binding gone the influence table has to be gone too.
        EXPECT_EQ(s.skinData->boneCount(), 0);
        EXPECT_EQ(mod->NumRefs(), 1);
        EXPECT_FALSE(s.skinData->isBound(0, 0));
        EXPECT_EQ(s.influenceTable, nullptr);
        for (INode* bone : bones) EXPECT_FALSE(dependsOn(bone, mod));
        resetScene();
    }
}

} // namespace
} // namespace exchangetest
