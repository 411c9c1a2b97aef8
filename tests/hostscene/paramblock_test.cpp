// Parameter blocks: values at times, keys, validity, notification, stored form, conversion.
#include "scenefixture.h"

namespace {

// Checks parameter blocks made by CreateParameterBlock, either standing alone or held as reference
// 0 of a Holder. A write to a held block travels to the Holder as a change message, and a name
// request travels the same way and returns with the text the Holder picks. Animate mode decides
// whether a write becomes a key or a constant, so the tests switch it on only around the writes
// that should be keyed. The later tests pass a block through a chunk stream and through
// ParamBlockPLCB, which swaps an older block for one of the current description.
class ParamBlockTest : public SceneTest {};

// Each row gives the type, the animatable flag, the ID and the default. Values are read by row
// index (0 to 3), while the IDs 10 to 13 serve only for lookup, so reordering the rows changes
// every index used in the tests.
ParamBlockDescID mixed[] = {
    {TYPE_FLOAT, nullptr, TRUE, 10, 0.5},
    {TYPE_INT, nullptr, FALSE, 11, 3.0},
    {TYPE_INT, nullptr, TRUE, 12, 0.0},
    {TYPE_POINT3, nullptr, TRUE, 13, 1.0},
};

// An object holding a block as reference 0, answering parameter names.
class Holder : public ReferenceTarget {
public:
    // The reference has to go while this class's overrides still answer; in the base destructor,
    // virtual calls would no longer reach them.
    ~Holder() override { DeleteAllRefsFromMe(); }
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return pb; }
    void SetReference(int, RefTargetHandle t) override { pb = static_cast<IParamBlock*>(t); }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID& part, RefMessage m) override {
        if (m == REFMSG_GET_PARAM_NAME) {
            static const char* names[] = {"Inertia", "Oscillation", "UseStack"};
            // The message carries no index. The block's last notified parameter tells which name
            // is wanted, so it must be set before the message goes out.
            int i = pb->LastNotifyParamNum();
            *GetParamNameTarget(part) = i >= 0 && i < 3 ? names[i] : "";
            // Stopping marks the request as answered, so it goes no further up.
            return REF_STOP;
        }
        if (m == REFMSG_CHANGE) ++changes;
        return REF_SUCCEED;
    }
    IParamBlock* pb = nullptr;
    int changes = 0;
};

TEST_F(ParamBlockTest, ValuesStartAtTheirDefaultsAndConvertBetweenIntAndFloat) {
    IParamBlock* pb = CreateParameterBlock(mixed, 4, 2);
    EXPECT_EQ(pb->NumParams(), 4);
    EXPECT_EQ(pb->GetVersion(), 2u);
    EXPECT_EQ(pb->GetParamID(2), 12u);
    EXPECT_EQ(pb->IndexOfID(13), 3);
    EXPECT_EQ(pb->IndexOfID(99), -1);
    EXPECT_FLOAT_EQ(pb->GetFloat(0), 0.5f);
    EXPECT_EQ(pb->GetInt(1), 3);
    // The single default 1.0 fills all three coordinates of a point.
    EXPECT_EQ(pb->GetPoint3(3), Point3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(pb->GetInt(0), 0); // a float read as an integer truncates
    EXPECT_FLOAT_EQ(pb->GetFloat(1), 3.0f);
    Interval iv = FOREVER;
    float f;
    EXPECT_FALSE(pb->GetValue(3, 0, f, iv)); // a point is not a number
    EXPECT_FALSE(pb->GetValue(9, 0, f, iv));
    // Neither failed read, the wrong type nor index 9 of a 4-entry block, may narrow the caller's
    // interval.
    EXPECT_EQ(iv, FOREVER);
    pb->DeleteMe();
}

TEST_F(ParamBlockTest, AnimatedValuesAreKeyedAndInterpolated) {
    auto* h = new Holder();
    h->MakeRefByID(FOREVER, 0, CreateParameterBlock(mixed, 4, 1));
    IParamBlock* pb = h->pb;
    pb->SetValue(0, 500, 2.0f); // animate mode off: constant
    EXPECT_EQ(pb->NumKeys(0), 0);
    EXPECT_EQ(h->changes, 1);
    // This is the index 0, not the ID 10.
    EXPECT_EQ(pb->LastNotifyParamNum(), 0);

    AnimateOn();
    pb->SetValue(0, 0, 0.0f);
    pb->SetValue(0, 100, 10.0f);
    pb->SetValue(2, 0, 0);
    // Integer keys run from 0 to 3 over 100 ticks, which gives the fractional values that the
    // rounding checks below need.
    pb->SetValue(2, 100, 3);
    pb->SetValue(1, 50, 7); // not animatable: constant even in animate mode
    AnimateOff();
    EXPECT_EQ(pb->NumKeys(0), 2);
    EXPECT_EQ(pb->NumKeys(1), 0);
    // Parameter 1 was written last, and a constant write is announced just as a keyed one is.
    EXPECT_EQ(pb->LastNotifyParamNum(), 1);

    Interval iv = FOREVER;
    float f = 0;
    pb->GetValue(0, 25, f, iv);
    // A quarter of the way from 0 to 10: 10 * 25 / 100 = 2.5.
    EXPECT_FLOAT_EQ(f, 2.5f);
    // Between keys the value changes at every tick, so it holds for that instant only. Before the
    // first key it is held, hence the open start further down.
    EXPECT_EQ(iv, Interval(25, 25));
    iv = FOREVER;
    pb->GetValue(0, -10, f, iv);
    EXPECT_FLOAT_EQ(f, 0.0f);
    EXPECT_EQ(iv, Interval(TIME_NegInfinity, 0));
    EXPECT_FLOAT_EQ(pb->GetFloat(0, 1000), 10.0f);
    EXPECT_EQ(pb->GetInt(2, 50), 2); // 1.5 rounds to 2
    EXPECT_EQ(pb->GetInt(2, 40), 1); // 1.2 rounds to 1
    EXPECT_EQ(pb->GetInt(1, 0), 7);
    // The block is only as valid as its most restricted parameter, and two of them are between
    // keys at 50.
    EXPECT_EQ(pb->GetValidity(50), Interval(50, 50));

    pb->SetValue(0, 100, 20.0f); // a keyed parameter keys even with animate mode off
    // The write at 100 replaces the key there instead of adding a third, so the midpoint becomes
    // (0 + 20) / 2 = 10.
    EXPECT_EQ(pb->NumKeys(0), 2);
    EXPECT_FLOAT_EQ(pb->GetFloat(0, 50), 10.0f);
    // Deleting the keys freezes the value found at the given time. At 50 that is 10, which then
    // holds at any time, even -999.
    pb->DeleteKeys(0, 50);
    EXPECT_EQ(pb->NumKeys(0), 0);
    EXPECT_FLOAT_EQ(pb->GetFloat(0, -999), 10.0f);
    h->DeleteMe();
}

TEST_F(ParamBlockTest, NamesComeFromTheDependents) {
    auto* h = new Holder();
    h->MakeRefByID(FOREVER, 0, CreateParameterBlock(mixed, 4, 1));
    EXPECT_EQ(h->pb->SubAnimName(1), "Oscillation");
    EXPECT_EQ(GetParamName(h->pb, 2), "UseStack");
    EXPECT_EQ(GetParamName(h->pb, 3), "");
    // The Holder answers name requests only, so the default dimension is left standing.
    EXPECT_EQ(GetParamDim(h->pb, 0), defaultDim);
    h->DeleteMe();
}

TEST_F(ParamBlockTest, StoredFormKeepsValuesKeysAndDescription) {
    IParamBlock* pb = CreateParameterBlock(mixed, 4, 5);
    AnimateOn();
    pb->SetValue(0, 0, 1.0f);
    pb->SetValue(0, 160, 3.0f);
    // Animate mode must be off before the point is set: parameter 3 is animatable and would get a
    // key instead of a constant.
    AnimateOff();
    pb->SetValue(1, 0, -4);
    Point3 p(1.0f, 2.0f, 3.0f);
    pb->SetValue(3, 0, p);
    ChunkSaver save;
    save.BeginChunk(0x20);
    ASSERT_EQ(pb->Save(&save), IO_OK);
    save.EndChunk();
    pb->DeleteMe();

    ChunkLoader load(save.Bytes());
    // The outer chunk is opened here, so that Load starts on the block's own contents.
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    auto* back =
        static_cast<IParamBlock*>(CreateInstance(PARAMETER_BLOCK_CLASS_ID, paramBlockClassID));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Load(&load), IO_OK);
    // The new instance was created from its class ID alone, without a description, so version,
    // count and types can only come from the stored data.
    EXPECT_EQ(back->GetVersion(), 5u);
    ASSERT_EQ(back->NumParams(), 4);
    EXPECT_EQ(back->GetParameterType(3), TYPE_POINT3);
    EXPECT_EQ(back->NumKeys(0), 2);
    // Halfway between the keys 1 at 0 and 3 at 160. A load that kept only one constant value could
    // not give 2.
    EXPECT_FLOAT_EQ(back->GetFloat(0, 80), 2.0f);
    EXPECT_EQ(back->GetInt(1), -4);
    EXPECT_EQ(back->GetPoint3(3), p);
    back->DeleteMe();
}

// The skin modifier's block: versions 3 and 4 (ID 20 "UseStack" added, default on).
ParamBlockDescID v3[] = {{TYPE_INT, nullptr, FALSE, 14}, {TYPE_INT, nullptr, FALSE, 15}};
// The first two IDs match version 3 and carry values over; ID 20 has no older counterpart and
// takes its default of 1.
ParamBlockDescID v4[] = {{TYPE_INT, nullptr, FALSE, 14},
                         {TYPE_INT, nullptr, FALSE, 15},
                         {TYPE_INT, nullptr, FALSE, 20, 1.0}};
// The arguments are the description, its number of entries and its version.
ParamVersionDesc versions[] = {ParamVersionDesc(v3, 2, 3)};
ParamVersionDesc current(v4, 3, 4);

TEST_F(ParamBlockTest, OlderVersionIsConvertedByIdAfterLoading) {
    IParamBlock* old = CreateParameterBlock(v3, 2, 3);
    old->SetValue(0, 0, 1);
    old->SetValue(1, 0, 1);
    ChunkSaver save;
    save.BeginChunk(0x20);
    ASSERT_EQ(old->Save(&save), IO_OK);
    save.EndChunk();
    old->DeleteMe();

    // As a scene load does it: the object, its post-load conversion, then its references.
    ChunkLoader load(save.Bytes());
    auto* h = new Holder();
    // The callback is given the holder and a reference index, not the block. The loaded block must
    // therefore be reference 0 of h before RunPostLoad is called.
    load.RegisterPostLoadCallback(new ParamBlockPLCB(versions, 1, &current, h, 0));
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    auto* loaded =
        static_cast<IParamBlock*>(CreateInstance(PARAMETER_BLOCK_CLASS_ID, paramBlockClassID));
    ASSERT_EQ(loaded->Load(&load), IO_OK);
    load.CloseChunk();
    h->MakeRefByID(FOREVER, 0, loaded);
    load.RunPostLoad();

    // From here on loaded may only be compared, not dereferenced.
    ASSERT_NE(h->pb, loaded); // replaced (the old block went with its last reference)
    EXPECT_EQ(h->pb->GetVersion(), 4u);
    ASSERT_EQ(h->pb->NumParams(), 3);
    EXPECT_EQ(h->pb->GetInt(0), 1);
    EXPECT_EQ(h->pb->GetInt(1), 1);
    EXPECT_EQ(h->pb->GetInt(2), 1); // missing in version 3: the description's default
    h->DeleteMe();
}

TEST_F(ParamBlockTest, CurrentVersionIsLeftAlone) {
    auto* h = new Holder();
    IParamBlock* pb = CreateParameterBlock(v4, 3, 4);
    h->MakeRefByID(FOREVER, 0, pb);
    ParamBlockPLCB cb(versions, 1, &current, h, 0);
    // Called directly, without a loader. The block already has the version of current, so the very
    // same pointer must remain in the holder.
    cb.proc(nullptr);
    EXPECT_EQ(h->pb, pb);
    h->DeleteMe();
}

} // namespace
