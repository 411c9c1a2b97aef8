// Jiggle: the skid time in integers, oscillation of a box, and inertia and oscillation of bones
// whose nodes carry the Quivra modifier (the stand-in plug-in, loaded from the plug-in folder);
// evaluating frames in any order gives the same results.
#include "engine/jiggle.h"
#include "engine/jigglebone.h"
#include "host/plugins.h"
#include "plugin_dir.h"
#include "scenefixture.h"

#include <cmath>
#include <cstdlib>

using namespace foundation;
using namespace engine;

using namespace scene;

namespace {

// Checks how a bone's box is delayed and shaken, from the bare arithmetic up to a skinned mesh.
// skidTime and oscillateBox are first tried alone with hand-worked numbers. The scene tests then
// put the modifier on a node and let jiggleBone build the box, comparing it with the ordinary box
// or link frame at a shifted time. Inertia comes first, and oscillation is applied to the box it
// yields. The plug-in is loaded once for the suite and must stay loaded while the scene holds its
// objects.
TEST(SkidTime, IntegerArithmetic) {
    // The rule is t - delay + ((delay / 2) * skid) / 100 in integers, with the halving done first.
    // Delay 7 and skid 99 give 297 / 100 = 2 and so 95; multiplying before halving would give 693
    // / 200 = 3 and 96. A negative delay looks ahead of t.
    struct Case {
        TimeValue t;
        int delay, skid;
        TimeValue expected;
    } cases[] = {
        {100, 7, 50, 94},   // t - 7 + (3 * 50) / 100 = t - 6
        {100, 10, 100, 95}, // t - 5
        {100, 10, 0, 90},   // t - D
        {100, 7, 99, 95},   // (3 * 99) / 100 = 2
        {100, 1, 100, 99},  // 1 / 2 = 0
        {100, -7, 50, 106}, // t + 7 + (-3 * 50) / 100, truncated toward zero: -1
        {-50, 20, 100, -60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(skidTime(c.t, c.delay, c.skid), c.expected)
            << c.t << " " << c.delay << " " << c.skid;
}

Box unitBox() {
    Box b;
    affineIdentity(b.frame);
    // Axis 0 points along world +Y and axis 1 along world -X, so an offset of 0.2 on the three box
    // axes shows as -0.2 in x and +0.2 in y and z. Moving along the world axes instead would get
    // the sign of x wrong.
    setAxis(b.frame, 0, P(0, 1, 0)); // axes turned so that offsets follow the box axes
    setAxis(b.frame, 1, P(-1, 0, 0));
    setOrigin(b.frame, P(10, 20, 30));
    b.halfSize = P(1, 2, 0.5);
    return b;
}

// x, y and z are percentages of the offset along the box axes, and shift is an angle in degrees.
// Delay and skid keep their defaults, as oscillation does not depend on them.
QuivraSettings wobble(int amplitude, int period, int throbbing, int x = 100, int y = 100,
                      int z = 100, int shift = 0) {
    QuivraSettings s;
    s.amplitude = amplitude, s.period = period, s.throbbing = throbbing;
    s.x = x, s.y = y, s.z = z, s.shift = shift;
    return s;
}

TEST(Oscillation, BoxMovesAndPulsesAlongItsAxes) {
    // Each axis moves by k times its share times a cosine. Amplitude 10 without throbbing gives k
    // = 2 x 10 x 100 / 10000 = 0.2, and a share of 50 halves that to 0.1. Half a period on, box Y
    // is at -0.2; it points along world -X, so x becomes 10 + 0.2.
    struct Case {
        const char* what;
        QuivraSettings s;
        TimeValue t;
        Point3 origin, half;
    } cases[] = {
        // t = 0, shift 0: every cosine is 1; k = h * A * (100 - Th) / 10000 with h = 2.
        {"offset only", wobble(10, 100, 0), 0, P(10 - 0.2, 20 + 0.2, 30 + 0.2), P(1, 2, 0.5)},
        {"X share only", wobble(10, 100, 0, 50, 0, 0), 0, P(10, 20 + 0.1, 30), P(1, 2, 0.5)},
        {"period 1: off", wobble(10, 1, 50), 0, P(10, 20, 30), P(1, 2, 0.5)},
        {"amplitude 0: off", wobble(0, 100, 50), 0, P(10, 20, 30), P(1, 2, 0.5)},
        // Throbbing 100: no offset; half-sizes times (1 + 1 x 10 x 100 / 10000).
        {"throbbing only", wobble(10, 100, 100), 0, P(10, 20, 30), P(1.1, 2.2, 0.55)},
        // Amplitude 200 moves by k = 2 x 200 x 50 / 10000 = 2 but throbs as 90: 1 + 0.45.
        {"throbbing capped at 90", wobble(200, 100, 50), 0, P(10 - 2, 20 + 2, 30 + 2),
         P(1.45, 2.9, 0.725)},
        // Half a period on: cos(pi) = -1 on Y; X and Z run at 0.83 and 1.15 the rate.
        {"half a period", wobble(10, 100, 0), 50,
         P(10 + 0.2, 20 + 0.2 * std::cos(0.83 * M_PI), 30 + 0.2 * std::cos(1.15 * M_PI)),
         P(1, 2, 0.5)},
        // Shift 90 degrees at t = 0: cos(90 degrees) = 0 everywhere.
        {"shift", wobble(10, 100, 0, 100, 100, 100, 90), 0, P(10, 20, 30), P(1, 2, 0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // oscillateBox changes its argument in place, so each case needs a new box or the offsets
        // would add up.
        engine::OrientedBox b = unitBox();
        oscillateBox(b, c.s, c.t);
        expectNear(getOrigin(b.frame), c.origin, 1e-4f);
        expectNear(b.halfSize, c.half, 1e-5f);
        // Oscillation moves and scales the box but does not turn it, so the axis must come through
        // exactly.
        expectNear(getAxis(b.frame, 0), P(0, 1, 0), 0.0f);
    }
}

// Scenes with bones carrying the Quivra modifier.
class Jiggle : public SceneTest {
protected:
    // Runs once before the tests of the suite. The outcome is only stored here; SetUp reports it
    // for each test.
    static void SetUpTestSuite() {
        loader = new PluginLoader();
        std::string message;
        loaded = loader->LoadPlugin(testsupport::pluginDir() + "/quivra.dlm", message);
    }
    static void TearDownTestSuite() {
        GetCOREInterface()->ResetScene(); // the plug-in's objects go before its code
        delete loader;
        loader = nullptr;
    }
    void SetUp() override {
        SceneTest::SetUp();
        // A fatal failure in SetUp stops GoogleTest from running the test body, which would
        // otherwise ask for a modifier that cannot be created.
        ASSERT_TRUE(loaded) << "quivra.dlm did not load from the plug-in folder";
    }

    // A box bone moving along x by 0.01 per tick and, when turning, turning a quarter about z
    // over 4800.
    INode* movingBox(bool turning = true) {
        INode* n = boxNode(ip, 2, 1, 1);
        n->SetPositionKey(0, P(0, 0, 0));
        n->SetPositionKey(4800, P(48, 0, 0));
        // Turning makes a test notice a box that takes its position from the delayed time but its
        // rotation from the current one.
        if (turning) {
            n->SetRotationKey(0, Quat());
            n->SetRotationKey(4800, QFromAngAxis(float(M_PI / 2), P(0, 0, 1)));
        }
        return n;
    }

    // Returns the parameter block so that a test can change values later without stacking a second
    // modifier. EXPECT with an early return is used because ASSERT needs a function returning
    // void.
    IParamArray* addQuivra(INode* n, std::initializer_list<std::pair<int, int>> values) {
        auto* q = static_cast<Modifier*>(ip->CreateInstance(OSM_CLASS_ID, QUIVRA_CLASS_ID));
        EXPECT_NE(q, nullptr);
        if (!q) return nullptr;
        ip->AddModifier(*n, *q);
        IParamArray* pa = q->GetParamBlock();
        EXPECT_NE(pa, nullptr);
        for (auto [index, value] : values) pa->SetValue(index, 0, value);
        return pa;
    }

    // Starts from a default record each time, so nothing an earlier evaluation stored in a bone
    // can reach the next one.
    static BoneRecord boneOf(INode* n) {
        BoneRecord b;
        b.node = n;
        b.kind = classifyBone(n);
        return b;
    }

    // The yardstick for the tests: the node's box at t under the same state settings, without
    // jiggle. Called with t - delay, it gives the box that inertia should produce.
    Box plainBox(INode* n, TimeValue t) {
        BoneRecord b = boneOf(n);
        computeBoneBox(b, t, state.minimumWidth, false, state.oldBoundingBox,
                       state.oldBoundingBoxBiped);
        return b.currentBox();
    }

    Box jiggled(INode* n, TimeValue t, bool inertia, bool oscillation) {
        BoneRecord b = boneOf(n);
        jiggleBone(state, b, t, inertia, oscillation);
        return b.currentBox();
    }

    // The fourth column holds the origin, so turning and position are compared together. An eps of
    // 0 asks for exact equality.
    static void expectBox(const Box& a, const Box& b, float eps) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(a.frame.m[r][c], b.frame.m[r][c], eps) << r << c;
        expectNear(a.halfSize, b.halfSize, eps);
    }

    // GoogleTest builds a new fixture object for each test, so the state starts out at its
    // defaults, while the static loader lasts for the whole suite.
    SkinState state;
    static PluginLoader* loader;
    static bool loaded;
};

PluginLoader* Jiggle::loader = nullptr;
bool Jiggle::loaded = false;

TEST_F(Jiggle, FindsTheFirstQuivraOnTheStack) {
    INode* n = boxNode(ip, 1, 1, 1);
    EXPECT_EQ(findQuivraModifier(n), nullptr); // no stack at all
    // The block serves as an identity: the modifier found below must be the one that owns it.
    IParamArray* first = addQuivra(n, {{QUIVRA_DELAY, 5}});
    Modifier* found = findQuivraModifier(n);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetParamBlock(), first);
    addQuivra(n, {{QUIVRA_DELAY, 9}}); // goes on top: index 0
    EXPECT_EQ(readQuivraSettings(findQuivraModifier(n), 0, true, false).delay, 9);
    EXPECT_EQ(classifyBone(n), BONE_GEOMETRY); // the stack is looked through
}

TEST_F(Jiggle, SettingsAreKeptWithinTheirRangesAndReadOnlyWhenSwitchedOn) {
    INode* n = boxNode(ip, 1, 1, 1);
    addQuivra(n, {{QUIVRA_DELAY, -30},
                  {QUIVRA_SKID, 150},
                  {QUIVRA_AMPLITUDE, 200000},
                  {QUIVRA_PERIOD, -4},
                  {QUIVRA_SHIFT, 720},
                  {QUIVRA_X, -20},
                  {QUIVRA_Y, 130},
                  {QUIVRA_Z, 40},
                  {QUIVRA_THROBBING, 101}});
    Modifier* q = findQuivraModifier(n);
    // Skid 150 and throbbing 101 come down to 100, the three shares are held to 0 to 100 and
    // amplitude stops at 100000. Delay, period and shift come through as set, negative values
    // included.
    QuivraSettings s = readQuivraSettings(q, 0, true, true);
    EXPECT_EQ(s.delay, -30);
    EXPECT_EQ(s.skid, 100);
    EXPECT_EQ(s.amplitude, 100000);
    EXPECT_EQ(s.period, -4);
    EXPECT_EQ(s.shift, 720);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 100);
    EXPECT_EQ(s.z, 40);
    EXPECT_EQ(s.throbbing, 100);
    // With inertia off, delay 0 and skid 0 make the delayed time equal to t. With oscillation off,
    // the amplitude is 0, for which oscillateBox leaves the box alone.
    s = readQuivraSettings(q, 0, false, true);
    EXPECT_EQ(s.delay, 0);
    EXPECT_EQ(s.skid, 0);
    s = readQuivraSettings(q, 0, true, false);
    EXPECT_EQ(s.amplitude, 0);
    EXPECT_EQ(s.period, 0);
}

TEST_F(Jiggle, InertiaGivesTheBoxOfEarlier) {
    INode* n = movingBox();
    IParamArray* q = addQuivra(n, {});
    // At 0.01 per tick, delay 160 puts the box at x = 22.4 instead of 24. Delay 1 shifts it by
    // 0.01, far more than the tolerance, so an error of one tick is caught. Delay 0 must give the
    // current box.
    for (int delay : {160, 10, 1, 0}) {
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        q->SetValue(QUIVRA_DELAY, 0, delay);
        // The bone's own box as it stood delay ticks earlier, turned and moved.
        expectBox(jiggled(n, 2400, true, false), plainBox(n, 2400 - delay), 2e-5f);
    }
}

TEST_F(Jiggle, SkidExtrapolatesThroughTheSkidTime) {
    // No turning here: the expected box is the plain one at a single time, which suits straight,
    // uniform motion. With start t - delay, that time is twice the skid time minus the start. For
    // delay 480 and skid 50 the start is 1920 and the skid time 2040, so the box belongs at 2160.
    INode* n = movingBox(false);
    IParamArray* q = addQuivra(n, {});
    struct Case {
        int delay, skid;
        TimeValue at; // where uniform motion puts the box
    } cases[] = {
        {7, 50, 2400 - 5}, // from t - 7 through t - 6 and as far again
        {480, 100, 2400},  // from t - D through t - D / 2 on to t
        {480, 50, 2400 - 240},
        {10, 0, 2400 - 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " skid " << c.skid);
        q->SetValue(QUIVRA_DELAY, 0, c.delay);
        q->SetValue(QUIVRA_SKID, 0, c.skid);
        expectBox(jiggled(n, 2400, true, false), plainBox(n, c.at), 2e-4f);
    }
}

TEST_F(Jiggle, InertiaKeepsTheHalfSizeAtTheCurrentTime) {
    INode* n = boxNode(ip, 2, 1, 1);
    n->SetScaleKey(0, ScaleValue(P(1, 1, 1)));
    n->SetScaleKey(4800, ScaleValue(P(3, 1, 1)));
    n->SetPositionKey(0, P(0, 0, 0));
    n->SetPositionKey(4800, P(0, 48, 0));
    addQuivra(n, {{QUIVRA_DELAY, 960}});
    // Position and size are keyed together, so the two checks tell their times apart: the origin
    // must come from 1440 and the half-size from 2400, where the node is scaled more.
    const Box b = jiggled(n, 2400, true, false);
    expectNear(b.halfSize, plainBox(n, 2400).halfSize, 1e-4f);
    expectNear(getOrigin(b.frame), getOrigin(plainBox(n, 2400 - 960).frame), 1e-3f);
}

TEST_F(Jiggle, LinkBoneInertiaFollowsTheLinkEarlier) {
    INode* top = boneNode(ip, nullptr, P(0, 0, 0));
    INode* child = boneNode(ip, top, P(0, 0, 4));
    top->SetPositionKey(0, P(0, 0, 0));
    top->SetPositionKey(4800, P(0, 96, 0));
    // The modifier sits on the child while the keys are on the parent, so the delay has to reach
    // the whole link. At 0.02 per tick, 240 ticks leave it 4.8 behind.
    IParamArray* q = addQuivra(child, {{QUIVRA_DELAY, 240}});
    Box expected;
    ASSERT_TRUE(linkFrame(child, 2400 - 240, state.minimumWidth, expected));
    expectBox(jiggled(child, 2400, true, false), expected, 1e-4f);
    // Skid 100 on uniform motion: back to the link at t.
    q->SetValue(QUIVRA_SKID, 0, 100);
    // The start is 2160 and the skid time 2280; going as far again ends at 2400.
    ASSERT_TRUE(linkFrame(child, 2400, state.minimumWidth, expected));
    expectBox(jiggled(child, 2400, true, false), expected, 1e-4f);
}

TEST_F(Jiggle, BoneWithoutQuivraGetsItsOrdinaryBox) {
    INode* n = movingBox();
    // Both switches are on, so it is the absence of the modifier alone that must leave the box
    // exactly as computed.
    expectBox(jiggled(n, 1234, true, true), plainBox(n, 1234), 0.0f);
}

TEST_F(Jiggle, OscillationOfABoneAtTheUndelayedTime) {
    INode* n = movingBox();
    addQuivra(n, {{QUIVRA_DELAY, 160},
                  {QUIVRA_AMPLITUDE, 30},
                  {QUIVRA_PERIOD, 960},
                  {QUIVRA_SHIFT, 20},
                  {QUIVRA_X, 100},
                  {QUIVRA_Y, 50},
                  {QUIVRA_Z, 0},
                  {QUIVRA_THROBBING, 40}});
    QuivraSettings s = readQuivraSettings(findQuivraModifier(n), 1000, true, true);
    // The reference is the box at 1000 although the delay is 160, since with inertia switched off
    // the delay must have no effect.
    engine::OrientedBox expected = plainBox(n, 1000);
    oscillateBox(expected, s, 1000);
    expectBox(jiggled(n, 1000, false, true), expected, 1e-5f);
    // With inertia too: the delayed box, oscillated at t.
    expected = jiggled(n, 1000, true, false);
    // The phase is taken at 1000, not at the delayed 840. Inertia shifts where the box comes from,
    // not the clock of the oscillation.
    oscillateBox(expected, s, 1000);
    expectBox(jiggled(n, 1000, true, true), expected, 1e-5f);
}

TEST_F(Jiggle, FramesInAnyOrderGiveTheSameResult) {
    INode* n = movingBox();
    addQuivra(n, {{QUIVRA_DELAY, 100},
                  {QUIVRA_SKID, 30},
                  {QUIVRA_AMPLITUDE, 20},
                  {QUIVRA_PERIOD, 500},
                  {QUIVRA_THROBBING, 50}});
    // Times come back after both earlier and later ones, so state carried over from a neighbouring
    // frame would show. They index the two vectors and must stay within 0 to 999.
    const TimeValue times[] = {300, 100, 900, 100, 300, 0, 900};
    std::vector<Box> first(1000);
    std::vector<bool> seen(1000, false);
    for (TimeValue t : times) {
        const Box b = jiggled(n, t, true, true);
        if (seen[size_t(t)]) {
            expectBox(b, first[size_t(t)], 0.0f);
        } else {
            first[size_t(t)] = b;
            seen[size_t(t)] = true;
        }
    }
}

TEST_F(Jiggle, SkinnedMeshEvaluatesTheSameInAnyOrder) {
    INode* bone = movingBox();
    addQuivra(bone, {{QUIVRA_DELAY, 100},
                     {QUIVRA_SKID, 30},
                     {QUIVRA_AMPLITUDE, 20},
                     {QUIVRA_PERIOD, 500},
                     {QUIVRA_THROBBING, 50}});
    INode* mesh = meshNode(ip, {P(0, 0, 0.5), P(0.5, 0.2, 0.3), P(-0.8, 0, 0.9)});
    auto* skin = new TestSkin();
    ip->AddModifier(*mesh, *skin);
    skin->assign({bone});
    skin->bind(mesh, 0);
    // Both switches are set after binding, so the bind pose is taken from the plain bone at time
    // 0.
    skin->setParam(PB_INERTIA, 1);
    skin->setParam(PB_OSCILLATION, 1);
    const TimeValue times[] = {800, 160, 800, 2400, 160};
    // Indexed by time, with 2401 entries so that 2400 fits. An empty entry means the time has not
    // been evaluated yet, which works because each result has three points.
    std::vector<std::vector<Point3>> seen(2401);
    for (TimeValue t : times) {
        std::vector<Point3> out = worldPoints(mesh, t);
        ASSERT_EQ(out.size(), 3u);
        if (!seen[size_t(t)].empty()) {
            for (size_t v = 0; v < out.size(); ++v) expectNear(out[v], seen[size_t(t)][v], 0.0f);
        } else {
            seen[size_t(t)] = out;
        }
    }
    // The jiggle moved the skin away from the plain pose.
    skin->setParam(PB_INERTIA, 0);
    skin->setParam(PB_OSCILLATION, 0);
    std::vector<Point3> plain = worldPoints(mesh, 800);
    // Without this check the test would also pass if the jiggle did nothing. At 800, delay 100 and
    // skid 30 give a skid time of 715, so the bone trails near where it stood at 730, about 0.7
    // back along x, before oscillation is added.
    EXPECT_GT(std::fabs(plain[0].x - seen[800][0].x) + std::fabs(plain[0].y - seen[800][0].y),
              0.1f);
}

} // namespace
