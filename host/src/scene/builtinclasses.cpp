// Class descriptors of the host's own classes, so that scenes can recreate every built-in
// object, stack, node, parameter block and material by its IDs.
#include "derivedobject.h"

#include "host/interface.h"

namespace {

// Adapts a plain factory callable to the ClassDesc interface, so a class needs no descriptor type
// of its own. The name and category are kept as bare pointers, so the strings must outlive the
// descriptor; the callers below pass literals.
template <class Make> class BuiltinDesc : public ClassDesc {
public:
    BuiltinDesc(const TCHAR* n, SClass_ID s, Class_ID c, const TCHAR* cat, int pub, Make m)
        : name(n), sid(s), cid(c), category(cat), isPublic(pub), make(m) {}
    int IsPublic() override { return isPublic; }
    void* Create(BOOL loading) override { return make(loading); }
    const TCHAR* ClassName() override { return name; }
    SClass_ID SuperClassID() override { return sid; }
    Class_ID ClassID() override { return cid; }
    const TCHAR* Category() override { return category; }

private:
    const TCHAR* name;
    SClass_ID sid;
    Class_ID cid;
    const TCHAR* category;
    int isPublic;
    Make make;
};

// Each lambda expression has its own closure type, so each registration below instantiates this
// template afresh and gets its own static descriptor. Passing the same callable type twice would
// return the first descriptor again, with the new name and IDs ignored.
template <class Make>
ClassDesc* desc(const TCHAR* n, SClass_ID s, Class_ID c, const TCHAR* cat, int pub, Make m) {
    // Static storage keeps the returned pointer valid for the rest of the program.
    static BuiltinDesc<Make> d(n, s, c, cat, pub, m);
    return &d;
}

} // namespace

void RegisterBuiltinClasses() {
    static bool done = false;
    if (done) return;
    // Set before registering, so a later call returns at once and nothing is registered twice.
    done = true;
    ClassDirectory& dir = ClassDirectory::Instance();
    const TCHAR* prims = "Standard Primitives";
    dir.Register(desc("Editable Mesh", GEOMOBJECT_CLASS_ID, triObjectClassID, prims, 0,
                      [](BOOL) -> void* { return new TriObject(); }));
    // Box passes the loading flag on, because its constructor leaves out the default parameter
    // block when a scene is about to supply one.
    dir.Register(desc("Box", GEOMOBJECT_CLASS_ID, boxObjectClassID, prims, 1,
                      [](BOOL loading) -> void* { return new BoxObject(loading); }));
    dir.Register(desc("Bones", HELPER_CLASS_ID, boneObjectClassID, "Systems", 1,
                      [](BOOL) -> void* { return new BoneObject(); }));
    dir.Register(desc("Biped Object", GEOMOBJECT_CLASS_ID, bipedPartClassID, "Systems", 0,
                      [](BOOL) -> void* { return new BipedPart(); }));
    dir.Register(desc("Dummy", HELPER_CLASS_ID, dummyObjectClassID, "Standard", 1,
                      [](BOOL) -> void* { return new DummyObject(); }));
    dir.Register(desc("Line", SHAPE_CLASS_ID, splineShapeClassID, "Splines", 1,
                      [](BOOL) -> void* { return new SplineShape(); }));
    dir.Register(desc("Derived Object", GEN_DERIVOB_CLASS_ID, derivObjClassID, "", 0,
                      [](BOOL) -> void* { return new DerivedObject(false); }));
    // Same C++ class as the entry above; the constructor argument makes it a world-space stack,
    // and the separate class ID keeps the two apart.
    dir.Register(desc("WSM Derived Object", GEN_DERIVOB_CLASS_ID, wsmDerivObjClassID, "", 0,
                      [](BOOL) -> void* { return new DerivedObject(true); }));
    dir.Register(desc("Node", BASENODE_CLASS_ID, nodeClassID, "", 0,
                      [](BOOL) -> void* { return GetCOREInterface()->CreateEmptyNode(); }));
    dir.Register(
        desc("ParamBlock", PARAMETER_BLOCK_CLASS_ID, paramBlockClassID, "", 0, [](BOOL) -> void* {
            // Starts with no parameters: a null description and a count of zero.
            return CreateParameterBlock(static_cast<ParamBlockDescID*>(nullptr), 0, 0);
        }));
    dir.Register(desc("Standard", MATERIAL_CLASS_ID, stdMtlClassID, "Materials", 1,
                      [](BOOL) -> void* { return new StdMat(); }));
    dir.Register(desc("Multi/Sub-Object", MATERIAL_CLASS_ID, multiMtlClassID, "Materials", 1,
                      [](BOOL) -> void* { return new MultiMtl(); }));
}
