// The structure and animation text files: their layouts byte for byte against golden files,
// the weights above the tolerance, the options dialog with its checks, the confirmation, the
// frames chosen, and the three output modes.
#include "fixture.h"

#include "exchange/skinfile.h"
#include "exchange/textexport.h"
#include "skinres/resource.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

using namespace engine;
using namespace skinplugin;
using namespace exchange;

namespace exchangetest {
namespace {

// The options dialog's own errors and the confirmation carry this caption. Refusals before the
// dialog and failures while writing are captioned plain "Tendral".
const std::string CAPTION = "Tendral: Export: Animation";

// The confirmation text for an interval.
std::string interval(int total, int from, int to, int step) {
    return "You have selected the interval:\n\r\n\rTotal frames: " + std::to_string(total) +
           " \n\rFrom frame: " + std::to_string(from) + " \n\rTo frame: " + std::to_string(to) +
           "\n\rStep: " + std::to_string(step) + " \n\r\n\rExport animation for this interval?";
}

// Two scenes serve the tests: structureScene with fixed weights for the structure file, and
// animationScene with a moving bone for the animation file. Both leave their nodes in mesh and
// bones, and animationScene sets two bones, so bones[2] must not be used after it.
class TextExport : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // The options are global and outlive an export, so one test's choices would otherwise
        // become the next one's defaults. Exports within one test still inherit the options picked
        // by the export before.
        animationExportSettings = AnimationExportSettings();
    }

    // A mesh of four points and three box bones: A scaled twice along x, B its child, C linked
    // to the scene root. Bound at frame 0 with the weights of the table below and a tolerance
    // of 10 %.
    SkinModifier* structureScene() {
        mesh = ip->CreateObjectNode(
            makePoints({Point3(1.0f, 0.0f, 0.0f), Point3(12.0f, 0.5f, 0.0f),
                        Point3(25.0f, -0.5f, 0.25f), Point3(9.5f, 1.0f, -1.0f)}));
        mesh->SetName("Body");
        bones[0] = makeBoxBone(ip, "BoneA", 5.0f);
        Matrix3 scaled = ScaleMatrix(Point3(2.0f, 1.0f, 1.0f)) * TransMatrix(Point3(5, 0, -2));
        bones[0]->SetNodeTM(0, scaled);
        bones[1] = makeBoxBone(ip, "BoneB", 15.0f);
        bones[2] = makeBoxBone(ip, "BoneC", 25.0f);
        bones[0]->AttachChild(bones[1]);
        SkinModifier* mod = applySkin(mesh);
        assignAndBind(mod, {bones[0], bones[1], bones[2]});
        mod->state.tolerancePercent = 10;
        // This replaces the modifier's table and so comes after the bind. At 10 % vertex 0 keeps
        // one weight, vertex 1 loses its 0.05 and keeps two, vertex 2 keeps none as its largest is
        // 0.09, and vertex 3 keeps two.
        setWeights(
            mod,
            {{1.0f, 0.0f, 0.0f}, {0.6f, 0.35f, 0.05f}, {0.09f, 0.05f, 0.02f}, {0.0f, 0.5f, 0.5f}});
        return mod;
    }

    // A strip along x 0..20 and two bones, A and its child B; B moves 3 along y by frame 10.
    SkinModifier* animationScene(int pairs = 3) {
        mesh = ip->CreateObjectNode(makeStrip(pairs, 0.0f, 20.0f));
        mesh->SetName("Strip");
        bones[0] = makeBoxBone(ip, "BoneA", 5.0f);
        bones[1] = makeBoxBone(ip, "BoneB", 15.0f);
        bones[0]->AttachChild(bones[1]);
        // The keys of a linked node are relative to its parent. 10 from A's 5 leaves B at world x
        // 15, where its box was built. The second key is at 1600 ticks, frame 10 at 160 ticks a
        // frame.
        bones[1]->SetPositionKey(0, Point3(10.0f, 0.0f, 0.0f));
        bones[1]->SetPositionKey(1600, Point3(10.0f, 3.0f, 0.0f));
        SkinModifier* mod = applySkin(mesh);
        assignAndBind(mod, {bones[0], bones[1]});
        return mod;
    }

    // The modifier's weight table, row per vertex.
    static void setWeights(SkinModifier* mod, const std::vector<std::vector<float>>& rows) {
        // The number of bones is taken from the first row, so rows must not be empty and no row
        // may be shorter than the first.
        const int nb = int(rows[0].size()), nv = int(rows.size());
        mod->state.influenceTable = InfluenceTable::create(nb, nv);
        for (int v = 0; v < nv; ++v)
            for (int b = 0; b < nb; ++b) mod->state.influenceTable->row(v)[b] = rows[v][b];
    }

    // The animation export through the menu with the dialog's frames typed and the options
    // picked before OK, the confirmation of that interval answered Yes.
    void exportAnimation(SkinModifier* mod, const std::string& file, int from, int to, int step,
                         std::function<void(DialogActions&)> options = nullptr) {
        // This function is used several times with the same path, and the script below has no step
        // for a question about replacing a file.
        std::filesystem::remove(file); // no question about replacing it
        user->expectMenu().choose("Animation");
        user->expectSaveFile().answer(file);
        auto& dialog = user->expectDialog(IDD_EXPORT_ANIMATION);
        dialog.type(IDC_EXP_FROM, std::to_string(from))
            .type(IDC_EXP_TO, std::to_string(to))
            .type(IDC_EXP_STEP, std::to_string(step));
        // The dialog's steps are played in the order they were added, so the options have to be
        // added before the click that closes it.
        if (options) options(dialog);
        dialog.click(IDOK);
        // The total uses integer division: 10 to 20 by 4 gives 10 / 4 + 1 = 3 frames, which are
        // 10, 14 and 18.
        user->expectMessageBox(CAPTION, interval((to - from) / step + 1, from, to, step),
                               MB_ICONQUESTION | MB_YESNO);
        // The text exports return 0 through the menu even when they wrote the file, so callers
        // have to check the file itself.
        EXPECT_EQ(ShowExportMenu(*mod), 0);
    }

    INode* mesh = nullptr;
    INode* bones[3] = {};
};

// Whitespace-separated tokens of a line.
std::vector<std::string> tokens(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// The body lines of each frame of an animation file (between the frame's header and the next).
std::vector<std::vector<std::string>> frameBodies(const std::vector<std::string>& lines,
                                                  std::vector<int>* frames = nullptr) {
    std::vector<std::vector<std::string>> bodies;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("// Frame # ", 0) == 0) {
            // The prefix is 11 characters long, and stoi stops at the first character after the
            // number, so the rest of the heading does no harm.
            if (frames) frames->push_back(std::stoi(lines[i].substr(11)));
            bodies.emplace_back();
            // Together with the loop's own step this skips two lines, the heading and the blank
            // one below it.
            i += 1; // the " " after the header
            continue;
        }
        // A frame ends with the " " before the next header or the file's last line.
        if (!bodies.empty() && !(lines[i] == " " && (i + 1 == lines.size() ||
                                                     lines[i + 1].rfind("// Frame # ", 0) == 0)))
            bodies.back().push_back(lines[i]);
    }
    return bodies;
}

std::string g(double v) {
    // Going through %g compares values as the file shows them, at six digits, so the tests need no
    // tolerance of their own.
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

TEST_F(TextExport, TheStructureFileMatchesItsLayoutByteForByte) {
    SkinModifier* mod = structureScene();
    user->expectMenu().choose("Structure");
    user->expectSaveFile().title("Select file to save").answer(path("structure"));
    EXPECT_EQ(ShowExportMenu(*mod), 0);
    const std::string text = readText(path("structure.txt"));
    EXPECT_EQ(text, goldenText("structure.txt"));
    EXPECT_NE(user->transcriptText().find("[Structure files (*.txt) *.txt]"), std::string::npos);

    // Line ends are CR LF throughout; the first line is the bone count padded to 18.
    std::vector<std::string> lines = crlfLines(text);
    ASSERT_FALSE(lines.empty());
    // The count is written after one blank in a left-aligned column of 18, which leaves 17 blanks
    // behind the single digit.
    EXPECT_EQ(lines[0], " 3" + std::string(17, ' ') + " // number of bones in the skeleton ");
    // 5 lines, 14 per bone, 2, then 4 + k per vertex (k = 1, 2, 0, 2).
    EXPECT_EQ(lines.size(), 5u + 3u * 14u + 2u + (5u + 6u + 4u + 6u));
}

TEST_F(TextExport, WeightsAboveTheToleranceAreNormalised) {
    SkinModifier* mod = structureScene();
    struct Case {
        int tolerance;
        // At 10 % the 0.05 drops out and the rest is divided by 0.95: 0.6 gives 0.631579 and 0.35
        // gives 0.368421. Without a threshold all three stay, and as they already add up to 1 they
        // keep their values.
        std::vector<std::string> weights; // of vertex 1: bone and weight
    } cases[] = {
        {10, {"0 0.631579", "1 0.368421"}},
        {0, {"0 0.6", "1 0.35", "2 0.05"}},
        {100, {"0 0.6", "1 0.35", "2 0.05"}}, // out of range: no threshold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        mod->state.tolerancePercent = c.tolerance;
        ExportStructureText(*mod, path("s.txt").c_str());
        std::vector<std::string> lines = crlfLines(readText(path("s.txt")));
        // Vertex 1 follows vertex 0 (4 + 1 lines) after the bones.
        size_t v1 = 5 + 3 * 14 + 2 + 5;
        // This stops the test before the indexes below could run past the end of a short file. v1
        // comes to 54.
        ASSERT_GT(lines.size(), v1 + 3 + c.weights.size());
        EXPECT_EQ(tokens(lines[v1]).back(), "1");
        EXPECT_EQ(tokens(lines[v1 + 1])[0], std::to_string(c.weights.size()));
        EXPECT_EQ(lines[v1 + 2], "   //bone#              weight ");
        for (size_t k = 0; k < c.weights.size(); ++k) {
            std::vector<std::string> t = tokens(lines[v1 + 3 + k]);
            ASSERT_EQ(t.size(), 2u);
            EXPECT_EQ(t[0] + " " + t[1], c.weights[k]);
        }
        // This blank line closes the vertex. With the heading, the count and the column titles it
        // makes up the four lines a vertex has even without weights.
        EXPECT_EQ(lines[v1 + 3 + c.weights.size()], " ");
    }
}

TEST_F(TextExport, TheStructureExportRefusesWhatItCannotWrite) {
    SkinModifier* mod = structureScene();
    const std::string missing = path("no/such/folder/s.txt");
    user->expectMessageBox("Tendral", "Can't open file for output\n\r" + missing,
                           MB_ICONEXCLAMATION);
    ExportStructureText(*mod, missing.c_str());

    // The bones are still assigned after unbind, but the export asks for a bound skin and reports
    // both cases with the same message, before it creates a file.
    mod->state.skinData->unbind();
    user->expectMessageBox("Tendral", "No bones found\n\rAssign bones first", MB_ICONEXCLAMATION);
    ExportStructureText(*mod, path("unbound.txt").c_str());
    EXPECT_FALSE(fileExists(path("unbound.txt")));
}

TEST_F(TextExport, TheAnimationFileInBonesModeMatchesItsLayoutByteForByte) {
    SkinModifier* mod = animationScene();
    // 1600 ticks are frame 10, so the interval exported below covers the whole range.
    ip->SetAnimRange(Interval(0, 1600));
    exportAnimation(mod, path("animation"), 0, 10, 5);
    EXPECT_EQ(readText(path("animation.txt")), goldenText("animation_bones.txt"));
    EXPECT_NE(user->transcriptText().find("[Animation files (*.txt) *.txt]"), std::string::npos);
    // Bones mode leaves the scene's time alone.
    EXPECT_EQ(ip->GetTime(), 0);
}

TEST_F(TextExport, TheStepChoosesTheFramesOfTheInterval) {
    SkinModifier* mod = animationScene();
    struct Case {
        int from, to, step;
        // A frame is written as long as it does not pass the end: after 18 comes 22, which is
        // beyond 20, so the end frame itself need not appear. A single frame works with any
        // positive step.
        std::vector<int> frames;
    } cases[] = {
        {10, 20, 4, {10, 14, 18}},
        {7, 7, 3, {7}},
        {0, 3, 1, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        const int n = int(c.frames.size());
        exportAnimation(mod, path("frames.txt"), c.from, c.to, c.step);
        std::vector<std::string> lines = crlfLines(readText(path("frames.txt")));
        ASSERT_GT(lines.size(), 11u);
        // The third header line starts with the number of frames that follow, so it has to agree
        // with the frames found in the file.
        EXPECT_EQ(tokens(lines[2])[0], std::to_string(n));
        std::vector<int> frames;
        frameBodies(lines, &frames);
        EXPECT_EQ(frames, c.frames);
    }
}

TEST_F(TextExport, TheDialogKeepsBadFramesOpenWithTheirMessages) {
    SkinModifier* mod = animationScene();
    user->expectMenu().choose("Animation");
    user->expectSaveFile().answer(path("never.txt"));
    // The first OK fails on the order, 30 after 20. The second has a valid order, 5 before the 20
    // that stayed in its field, and so gets as far as the check of the step.
    user->expectDialog(IDD_EXPORT_ANIMATION)
        .type(IDC_EXP_FROM, "30")
        .type(IDC_EXP_TO, "20")
        .click(IDOK);
    user->expectMessageBox(CAPTION, "Error\n\r'From' must not be greater than 'To'",
                           MB_ICONEXCLAMATION);
    user->continueDialog(IDD_EXPORT_ANIMATION)
        .type(IDC_EXP_FROM, "5")
        .type(IDC_EXP_STEP, "0")
        .click(IDOK);
    user->expectMessageBox(CAPTION, "Error\n\r'Step' must be greater thatn 0", MB_ICONEXCLAMATION);
    user->continueDialog(IDD_EXPORT_ANIMATION).pick(IDC_EXP_OUTPUT_MODE, 0).click(IDCANCEL);
    EXPECT_EQ(ShowExportMenu(*mod), 0);
    EXPECT_FALSE(fileExists(path("never.txt")));
    // The frames of the refused OK stay; the lists were not read.
    const AnimationExportSettings& o = animationExportSettings;
    // 5 and 0 were typed for the second OK, so an OK stores its frames before it checks them, and
    // cancelling does not take them back. The step of 0 is mended when the dialog next opens, as
    // the following test shows.
    EXPECT_EQ(o.fromFrame, 5);
    EXPECT_EQ(o.toFrame, 20);
    EXPECT_EQ(o.step, 0);
    EXPECT_EQ(o.outputMode, OUTPUT_BONES);
}

TEST_F(TextExport, TheDialogProposesTheRememberedOptionsFittedToTheRange) {
    SkinModifier* mod = animationScene();
    struct Case {
        AnimationExportSettings remembered;
        // In the second case 200 lies outside the range 0..100 and becomes its first frame, while
        // 50 is kept. In the third 60 and 40 lie inside but in the wrong order and are exchanged,
        // and the step of 0 becomes 1.
        std::string from, to, step;
    } cases[] = {
        {AnimationExportSettings(), "0", "100", "1"},
        {[] {
             AnimationExportSettings o;
             o.fromFrame = 200, o.toFrame = 50, o.step = 7;
             o.outputMode = OUTPUT_MESH_BONE_SPACE, o.eulerOrder = 8;
             return o;
         }(),
         "0", "50", "7"},
        {[] {
             AnimationExportSettings o;
             o.fromFrame = 60, o.toFrame = 40, o.step = 0;
             return o;
         }(),
         "40", "60", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " " + c.to + " " + c.step);
        // The settings are global and are written again for each case, so what an earlier dialog
        // left in them has no effect.
        animationExportSettings = c.remembered;
        user->expectMenu().choose("Animation");
        user->expectSaveFile().answer(path("never.txt"));
        user->expectDialog(IDD_EXPORT_ANIMATION)
            .expectText(IDC_EXP_FROM, c.from)
            .expectText(IDC_EXP_TO, c.to)
            .expectText(IDC_EXP_STEP, c.step)
            .expectText(IDC_EXP_OUTPUT_MODE,
                        c.remembered.outputMode == OUTPUT_BONES ? "Bones" : "Mesh (bones c.s.)")
            .expectText(IDC_EXP_EULER_ORDER, c.remembered.eulerOrder == 8 ? "ZXZ" : "XYZ")
            .expectText(IDC_EXP_ANGLE_UNITS, "Radians")
            .expectText(IDC_EXP_TRANSFORM_SYSTEM, "Absolute")
            .expectText(IDC_EXP_REPRESENTATION, "Matrix")
            .click(IDCANCEL);
        EXPECT_EQ(ShowExportMenu(*mod), 0);
    }
    EXPECT_FALSE(fileExists(path("never.txt")));
}

TEST_F(TextExport, AnAnswerOtherThanYesWritesNothing) {
    SkinModifier* mod = animationScene();
    user->expectMenu().choose("Animation");
    user->expectSaveFile().answer(path("no.txt"));
    // Only 'To' is typed. From 0 and step 1 are the defaults that SetUp restored, which gives the
    // three frames 0, 1 and 2 in the question below.
    user->expectDialog(IDD_EXPORT_ANIMATION).type(IDC_EXP_TO, "2").click(IDOK);
    user->expectMessageBox(CAPTION, interval(3, 0, 2, 1)).answer(IDNO);
    EXPECT_EQ(ShowExportMenu(*mod), 0);
    // The path was chosen before the question was asked, so the file must not be created until the
    // answer is Yes.
    EXPECT_FALSE(fileExists(path("no.txt")));
}

TEST_F(TextExport, TheAnimationExportNeedsABoundSkinWithItsPanel) {
    SkinModifier* mod = animationScene();
    mod->state.skinData->unbind();
    user->expectMessageBox("Tendral", "No bones found\n\rAssign bones first", MB_ICONEXCLAMATION);
    ExportAnimationText(*mod, path("a.txt").c_str());

    SkinModifier* other = animationScene();
    // The skin stays bound here and loses just its panel, yet it is refused with the same message
    // as an unbound one.
    other->EndEditParams(ip, END_EDIT_REMOVEUI, nullptr);
    // The panel was closed by hand, so the fixture must not take this modifier for the one being
    // edited and close it again.
    edited = nullptr;
    user->expectMessageBox("Tendral", "No bones found\n\rAssign bones first", MB_ICONEXCLAMATION);
    ExportAnimationText(*other, path("a.txt").c_str());
    EXPECT_FALSE(fileExists(path("a.txt")));
}

TEST_F(TextExport, BonesModeWritesTenLinesPerBoneAsMatricesAndSixAsAngles) {
    SkinModifier* mod = animationScene();
    // B also turns a quarter about z by frame 10.
    bones[1]->SetRotationKey(0, Quat());
    bones[1]->SetRotationKey(1600, QFromAngAxis(1.5707963f, Point3(0.0f, 0.0f, 1.0f)));
    struct Case {
        const char* representation;
        const char* units;
        // Both forms have one line of dimensions, a rotation and a translation for the box, the
        // same for the node, and one line more. A rotation takes three lines as a matrix and one
        // as angles, so 1 + 4 + 4 + 1 = 10 and 1 + 2 + 2 + 1 = 6.
        size_t linesPerBone;
        std::string angle; // B's third angle at frame 10 (Euler only)
    } cases[] = {
        {"Matrix", "Radians", 10, ""},
        {"Euler angles", "Radians", 6, "1.5708"},
        {"Euler angles", "Degrees", 6, "90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.representation) + " " + c.units);
        exportAnimation(mod, path("bones.txt"), 0, 10, 10, [&](DialogActions& d) {
            d.pick(IDC_EXP_REPRESENTATION, std::string(c.representation));
            d.pick(IDC_EXP_ANGLE_UNITS, std::string(c.units));
        });
        std::vector<std::string> lines = crlfLines(readText(path("bones.txt")));
        // The sixth header line names the representation and the eighth the angle units. The units
        // are written even for matrices, where no angle follows.
        EXPECT_EQ(tokens(lines[5])[0],
                  c.representation == std::string("Matrix") ? "Matrix" : "Euler");
        EXPECT_EQ(tokens(lines[7])[0], c.units);
        std::vector<std::vector<std::string>> bodies = frameBodies(lines);
        ASSERT_EQ(bodies.size(), 2u);
        for (const auto& body : bodies) EXPECT_EQ(body.size(), 2 * c.linesPerBone);
        // Comments only in the first frame, on the first line of their kind.
        EXPECT_EQ(tokens(bodies[0][0]).size(), 3u + 4u); // "// bone x,y,z, dimensions"
        // This is the first line of bone B, which repeats the kind of line that A has already
        // explained.
        EXPECT_EQ(tokens(bodies[0][c.linesPerBone]).size(), 3u);
        EXPECT_EQ(tokens(bodies[1][0]).size(), 3u);
        if (!c.angle.empty()) {
            // Frame 10, bone B: its box frame's angles, then its node transform's.
            const std::vector<std::string>& b = bodies[1];
            // B's lines start at 6, after the six of A. The turn is about z, so it shows in the
            // third angle, as 1.5708 or as 90.
            EXPECT_EQ(tokens(b[6 + 1])[2], c.angle);
            EXPECT_EQ(tokens(b[6 + 3])[2], c.angle);
            EXPECT_EQ(tokens(b[6 + 4])[1], "3"); // the node's translation y
        }
    }
}

TEST_F(TextExport, RelativeTransformsAreTakenFromTheParentBone) {
    SkinModifier* mod = animationScene();
    exportAnimation(mod, path("relative.txt"), 0, 0, 1, [](DialogActions& d) {
        d.pick(IDC_EXP_TRANSFORM_SYSTEM, std::string("Relative to parent"));
    });
    std::vector<std::vector<std::string>> bodies =
        frameBodies(crlfLines(readText(path("relative.txt"))));
    ASSERT_EQ(bodies.size(), 1u);
    ASSERT_EQ(bodies[0].size(), 20u);
    // A has no parent bone: world. B: box and node both 10 along x from A's.
    EXPECT_EQ(tokens(bodies[0][4]), (std::vector<std::string>{"5", "0", "0"}));
    // Within a bone's ten lines the box's translation is at 4 and the node's at 8. In world terms
    // B would be at 15; taken from A at 5 it is 10.
    EXPECT_EQ(tokens(bodies[0][10 + 4]), (std::vector<std::string>{"10", "0", "0"}));
    EXPECT_EQ(tokens(bodies[0][10 + 8]), (std::vector<std::string>{"10", "0", "0"}));
}

TEST_F(TextExport, MeshAbsoluteWritesTheDeformedMeshAndLeavesTheTimeAtTheLastFrame) {
    SkinModifier* mod = animationScene(5);
    exportAnimation(mod, path("mesh.txt"), 0, 10, 5, [](DialogActions& d) {
        d.pick(IDC_EXP_OUTPUT_MODE, std::string("Mesh (absolute)"));
    });
    // Writing the mesh means evaluating the scene at each frame, and the time is not put back:
    // frame 10 at 160 ticks is 1600.
    EXPECT_EQ(ip->GetTime(), 1600);
    std::vector<int> frames;
    std::vector<std::vector<std::string>> bodies =
        frameBodies(crlfLines(readText(path("mesh.txt"))), &frames);
    ASSERT_EQ(frames, (std::vector<int>{0, 5, 10}));
    for (size_t f = 0; f < bodies.size(); ++f) {
        // The mesh is evaluated again at the same time as the exported frame, so the file is
        // checked against the modifier's own result and not against fixed numbers.
        const ObjectState& os = mesh->EvalWorldState(TimeValue(frames[f] * 160));
        ASSERT_EQ(bodies[f].size(), size_t(os.obj->NumPoints()));
        for (size_t v = 0; v < bodies[f].size(); ++v) {
            Point3 p = os.obj->GetPoint(int(v));
            std::vector<std::string> t = tokens(bodies[f][v]);
            ASSERT_GE(t.size(), 3u);
            EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 3),
                      (std::vector<std::string>{g(p.x), g(p.y), g(p.z)}))
                << "frame " << frames[f] << " vertex " << v;
            // The five further tokens are the explanation, which stands on the very first vertex
            // line of the file and is not repeated.
            EXPECT_EQ(t.size(), f == 0 && v == 0 ? 3u + 5u : 3u);
        }
    }
}

TEST_F(TextExport, MeshInBoneSpaceGroupsVerticesByTheirDominantBone) {
    // Positions in bone space are measured from the box's centre in units of half its size. The
    // first point, (10, 2, 2), lies 5, 2 and 2 from A's centre at x 5, and the half sizes are 5, 2
    // and 2, so it is written as 1 1 1. The second, at x 12, is (12 - 15) / 5 = -0.6 in B.
    mesh = ip->CreateObjectNode(makePoints({Point3(10.0f, 2.0f, 2.0f), Point3(12.0f, 0.0f, 0.0f),
                                            Point3(5.0f, -2.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f)}));
    mesh->SetName("Points");
    bones[0] = makeBoxBone(ip, "BoneA", 5.0f);
    bones[1] = makeBoxBone(ip, "BoneB", 15.0f);
    SkinModifier* mod = applySkin(mesh);
    assignAndBind(mod, {bones[0], bones[1]});
    struct Case {
        std::vector<std::vector<float>> weights;
        // A vertex with equal weights goes to the lower bone, as vertex 2 does with 0.5 and 0.5.
        // One without weights goes to a last group numbered -1 and keeps its plain coordinates, 5
        // -2 0. That group's heading is written even when it is empty.
        std::vector<std::string> lines; // of the frame body, tokens joined by one space
    } cases[] = {
        {{{0.7f, 0.3f}, {0.4f, 0.6f}, {0.5f, 0.5f}, {1.0f, 0.0f}},
         {"0 3 // bone index and number of verts for this bone", "0 1 1 1", "2 0 -1 0", "3 -1 0 0",
          "1 1", "1 -0.6 0 0", "-1 0"}},
        {{{0.7f, 0.3f}, {0.4f, 0.6f}, {0.0f, 0.0f}, {1.0f, 0.0f}},
         {"0 2 // bone index and number of verts for this bone", "0 1 1 1", "3 -1 0 0", "1 1",
          "1 -0.6 0 0", "-1 1", "2 5 -2 0"}},
    };
    for (const Case& c : cases) {
        // The weights can be exchanged between exports without binding again, because the export
        // takes the table as it finds it.
        setWeights(mod, c.weights);
        exportAnimation(mod, path("space.txt"), 0, 0, 1, [](DialogActions& d) {
            d.pick(IDC_EXP_OUTPUT_MODE, std::string("Mesh (bones c.s.)"));
        });
        std::vector<std::vector<std::string>> bodies =
            frameBodies(crlfLines(readText(path("space.txt"))));
        ASSERT_EQ(bodies.size(), 1u);
        std::vector<std::string> got;
        for (const std::string& line : bodies[0]) {
            std::string joined;
            for (const std::string& t : tokens(line)) joined += (joined.empty() ? "" : " ") + t;
            got.push_back(joined);
        }
        EXPECT_EQ(got, c.lines);
    }
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

// A person who also notes the cursor each message box is shown under.
class CursorWatchingUser : public testsupport::TestUser {
public:
    int messageBox(const MessageBoxRequest& request) override {
        // The cursor is noted before the base class answers, so it is the one in force while the
        // box is on the screen.
        cursors.push_back(HostDescribeCursor(GetCursor()));
        return testsupport::TestUser::messageBox(request);
    }
    std::vector<std::string> cursors;
};

TEST_F(TextExport, AMeshThatNoLongerFitsEndsTheFileUnderTheDiskCursor) {
    SkinModifier* mod = animationScene();
    // The old person is destroyed before the new one is made. A plain assignment would build the
    // second while the first still existed.
    user.reset();
    auto watching = std::make_unique<CursorWatchingUser>();
    // user has the type of the base class, which does not know the list of cursors. This pointer
    // stays valid because user keeps owning the same object.
    CursorWatchingUser* person = watching.get();
    user = std::move(watching);
    // The strip loses a vertex pair after binding: the frames' mesh no longer fits.
    Mesh& m = static_cast<TriObject*>(mesh->GetObjectRef())->GetMesh();
    // The faces go first, since they refer to vertices that are about to disappear. The mesh then
    // has 4 vertices while the skin was bound with 6.
    m.setNumFaces(0);
    m.setNumVerts(4);
    // The starting cursor is set here so that the two cursors recorded and the one left at the end
    // have a known value to be compared with.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));

    user->expectMenu().choose("Animation");
    user->expectSaveFile().answer(path("cut.txt"));
    user->expectDialog(IDD_EXPORT_ANIMATION)
        .type(IDC_EXP_TO, "4")
        .pick(IDC_EXP_OUTPUT_MODE, std::string("Mesh (absolute)"))
        .click(IDOK);
    user->expectMessageBox(CAPTION, interval(5, 0, 4, 1)).answer(IDYES);
    // A single message is expected although five frames were asked for, because the first failed
    // frame ends the export.
    user->expectMessageBox("Tendral", "Can't get mesh from node Strip", MB_ICONEXCLAMATION);
    EXPECT_EQ(ShowExportMenu(*mod), 0);

    // The question still appears under the arrow, and the error under the cursor that is set while
    // the file is written.
    EXPECT_EQ(person->cursors, (std::vector<std::string>{"IDC_ARROW", "cursor 6008"}));
    // The old cursor has to come back after a failure as well, not just at the end of a complete
    // export.
    EXPECT_EQ(HostDescribeCursor(GetCursor()), "IDC_ARROW");
    // The header and the first frame's heading stay; nothing follows.
    std::vector<std::string> lines = crlfLines(readText(path("cut.txt")));
    // Eleven header lines are followed by a blank one, the heading of frame 0 and the blank below
    // it.
    ASSERT_EQ(lines.size(), 11u + 3u);
    EXPECT_EQ(lines[12].rfind("// Frame # 0 ", 0), 0u);
    EXPECT_EQ(lines[13], " ");
}

TEST_F(TextExport, ABoneWithoutANodeIsWrittenWithoutNameOrParent) {
    SkinModifier* mod = structureScene();
    // Reference 2 belongs to bone 1. The record keeps its weights and its place in the list, so
    // the number of lines stays the same as with all nodes present.
    mod->DeleteReference(2); // bone 1 (B) loses its node
    ExportStructureText(*mod, path("nodeless.txt").c_str());
    std::vector<std::string> lines = crlfLines(readText(path("nodeless.txt")));
    ASSERT_EQ(lines.size(), 5u + 3u * 14u + 2u + 21u);
    EXPECT_EQ(lines[5 + 14], "// Bone # 1                  -------------------------------");
    EXPECT_EQ(lines[5 + 14 + 1], " <> ");
    // B was linked to A, but the parent is found through the node, so without one the star for "no
    // parent" is written.
    EXPECT_EQ(lines[5 + 14 + 2], " *            // no parent among bones ");
    // Its bind box is still the one it was bound with.
    EXPECT_EQ(tokens(lines[5 + 14 + 3])[0], "5");
}

} // namespace
} // namespace exchangetest
