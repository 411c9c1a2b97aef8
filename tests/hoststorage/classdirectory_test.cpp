// The class directory: look-up by IDs and by name, replacement, creation.
#include "host/classdesc.h"

#include <gtest/gtest.h>

namespace {

// The least that a descriptor can create; its mark tells which descriptor made it.
class Thing : public ReferenceTarget {
public:
    explicit Thing(int m) : mark(m) {}
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    int mark;
};

// A descriptor with chosen IDs and name. The directory holds the pointers it is given, so these
// local objects have to be unregistered before the test returns.
class FakeDesc : public ClassDesc {
public:
    FakeDesc(const char* className, SClass_ID superClass, Class_ID classId, int marker)
        : name(className), sid(superClass), cid(classId), mark(marker) {}
    int IsPublic() override { return 1; }
    void* Create(BOOL loading) override {
        lastLoading = loading;
        return new Thing(mark);
    }
    const TCHAR* ClassName() override { return name; }
    SClass_ID SuperClassID() override { return sid; }
    Class_ID ClassID() override { return cid; }
    const TCHAR* Category() override { return ""; }
    const char* name;
    SClass_ID sid;
    Class_ID cid;
    int mark;
    // Starts as neither TRUE nor FALSE, so a later FALSE proves that Create ran and was told it
    // was not loading.
    BOOL lastLoading = -1;
};

TEST(ClassDirectory, FindsReplacesAndCreates) {
    // The directory is shared by the whole process and may already hold classes, so sizes are
    // compared with the count taken before.
    ClassDirectory& dir = ClassDirectory::Instance();
    FakeDesc first("Thing", HELPER_CLASS_ID, Class_ID(0x1234, 5), 1);
    FakeDesc other("Other", HELPER_CLASS_ID, Class_ID(0x1234, 6), 2);
    // Shares its class ID with the first descriptor but not its superclass. Both stay registered,
    // because the key is the pair.
    FakeDesc sameIdsOtherSuper("Shape", SHAPE_CLASS_ID, Class_ID(0x1234, 5), 3);
    FakeDesc replacement("Thing 2", HELPER_CLASS_ID, Class_ID(0x1234, 5), 4);
    size_t before = dir.All().size();
    dir.Register(&first);
    dir.Register(&other);
    dir.Register(&sameIdsOtherSuper);
    dir.Register(&first); // twice: still once
    EXPECT_EQ(dir.All().size(), before + 3);
    EXPECT_EQ(dir.Find(HELPER_CLASS_ID, Class_ID(0x1234, 5)), &first);
    EXPECT_EQ(dir.Find(SHAPE_CLASS_ID, Class_ID(0x1234, 5)), &sameIdsOtherSuper);
    EXPECT_EQ(dir.Find(HELPER_CLASS_ID, Class_ID(0x1234, 7)), nullptr);
    EXPECT_EQ(dir.FindByName("Other"), &other);
    // Names are matched by exact case.
    EXPECT_EQ(dir.FindByName("other"), nullptr);
    EXPECT_EQ(dir.FindByName(nullptr), nullptr);

    // The same pair of IDs puts this descriptor in the place of the first, whose name can then no
    // longer be found either.
    dir.Register(&replacement);
    EXPECT_EQ(dir.Find(HELPER_CLASS_ID, Class_ID(0x1234, 5)), &replacement);
    EXPECT_EQ(dir.FindByName("Thing"), nullptr);

    auto* t = static_cast<Thing*>(CreateInstance(HELPER_CLASS_ID, Class_ID(0x1234, 5)));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mark, 4);
    EXPECT_EQ(replacement.lastLoading, FALSE);
    t->DeleteThis();
    // The class ID is known, but not under this superclass, so nothing is created.
    EXPECT_EQ(CreateInstance(GEOMOBJECT_CLASS_ID, Class_ID(0x1234, 5)), nullptr);

    dir.Unregister(&replacement);
    dir.Unregister(&other);
    dir.Unregister(&sameIdsOtherSuper);
    dir.Unregister(&first); // already replaced: nothing to do
    EXPECT_EQ(dir.All().size(), before);
    EXPECT_EQ(CreateInstance(HELPER_CLASS_ID, Class_ID(0x1234, 5)), nullptr);
}

} // namespace
