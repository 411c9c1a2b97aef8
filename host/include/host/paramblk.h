// Parameter blocks: numbered parameters of a few types, each constant or animated by keys,
// described by versioned descriptions whose parameter IDs let an older block be converted to
// the current description when a scene loads.
//
// Setting a value: an animatable parameter gets a key at t when the scene's animate mode is on
// or when it has keys already; otherwise the value changes for all times. Keys interpolate
// linearly (integers round to the nearest) and hold before the first and after the last key.
// Every change sends REFMSG_CHANGE to the block's dependents (LastNotifyParamNum() tells which
// parameter).
//
// Parameter maps (CreateCPParamMap, the rollup controls bound to a block) belong to the
// user-interface part of the host: a map is one more dependent of the block and hears every
// REFMSG_CHANGE; see the hook ParamBlockUIHook below.
#pragma once

#include "host/iosave.h"
#include "host/ref.h"

#include <memory>
#include <vector>

class Color {
public:
    float r = 0, g = 0, b = 0;
    Color() = default;
    Color(float R, float G, float B) : r(R), g(G), b(B) {}
    explicit Color(DWORD rgb)
        : r(GetRValue(rgb) / 255.0f), g(GetGValue(rgb) / 255.0f), b(GetBValue(rgb) / 255.0f) {}
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
};

constexpr ULONG PARAMBLOCK_CLASS_ID = 0x1002;
const Class_ID paramBlockClassID(PARAMBLOCK_CLASS_ID, 0);

enum ParamType { TYPE_FLOAT = 0, TYPE_INT = 1, TYPE_RGBA = 2, TYPE_POINT3 = 3, TYPE_BOOL = 4 };

class UserType; // the host's user-defined parameter types; none of ours uses one

// One parameter of a description without IDs (the parameter's index is its ID).
struct ParamBlockDesc {
    ParamType type;
    UserType* user;
    BOOL animatable;
};

// One parameter with its ID. defaultValue is this host's addition: the initial value of int,
// float and bool parameters of a new block and of parameters an older version lacks
// (colours and points take it on every component).
struct ParamBlockDescID {
    ParamType type;
    UserType* user;
    BOOL animatable;
    DWORD id;
    double defaultValue = 0.0;
};

// One version of a block's description.
class ParamVersionDesc {
public:
    ParamBlockDescID* desc;
    int count;
    DWORD version;
    ParamVersionDesc(ParamBlockDescID* d, int c, DWORD v) : desc(d), count(c), version(v) {}
};

// What the host reports about a parameter's units; the default dimension converts nothing.
enum DimType { DIM_WORLD, DIM_ANGLE, DIM_COLOR, DIM_0TO1, DIM_CUSTOM };
class ParamDimension {
public:
    virtual ~ParamDimension() = default;
    virtual DimType DimensionType() { return DIM_CUSTOM; }
    virtual float Convert(float value) { return value; }
    virtual float UnConvert(float value) { return value; }
};
extern ParamDimension* defaultDim;

// The numbered parameters of an object (an IParamBlock, or a stand-in of the object's own).
class IParamArray {
public:
    virtual ~IParamArray() = default;
    virtual BOOL SetValue(int i, TimeValue t, float v) = 0;
    virtual BOOL SetValue(int i, TimeValue t, int v) = 0;
    virtual BOOL SetValue(int i, TimeValue t, Point3& v) = 0;
    virtual BOOL SetValue(int i, TimeValue t, Color& v) = 0;
    // Value at t; ivalid is narrowed to the validity of the value. FALSE for an index out of
    // range or a type that does not convert (int and float convert to each other).
    virtual BOOL GetValue(int i, TimeValue t, float& v, Interval& ivalid) = 0;
    virtual BOOL GetValue(int i, TimeValue t, int& v, Interval& ivalid) = 0;
    virtual BOOL GetValue(int i, TimeValue t, Point3& v, Interval& ivalid) = 0;
    virtual BOOL GetValue(int i, TimeValue t, Color& v, Interval& ivalid) = 0;
    virtual class IParamBlock* GetParamBlock() { return nullptr; }
};

class IParamBlock : public ReferenceTarget, public IParamArray {
public:
    SClass_ID SuperClassID() override { return PARAMETER_BLOCK_CLASS_ID; }
    IParamBlock* GetParamBlock() override { return this; }
    using IParamArray::GetValue;
    using IParamArray::SetValue;
    virtual int NumParams() = 0;
    virtual ParamType GetParameterType(int i) = 0;
    virtual DWORD GetVersion() = 0;
    virtual DWORD GetParamID(int i) = 0; // the ID of parameter i (its index without IDs)
    virtual int IndexOfID(DWORD id) = 0; // -1 when no parameter has the ID
    virtual BOOL IsAnimatable(int i) = 0;
    virtual int LastNotifyParamNum() = 0; // parameter of the last change notification
    virtual float GetFloat(int i, TimeValue t = 0) = 0;
    virtual int GetInt(int i, TimeValue t = 0) = 0;
    virtual Point3 GetPoint3(int i, TimeValue t = 0) = 0;
    virtual Color GetColor(int i, TimeValue t = 0) = 0;
    // Validity of every parameter at t, intersected.
    virtual Interval GetValidity(TimeValue t) = 0;
    // Keys: number of keys of parameter i, the time of key k, and removing all of them (the
    // value at t stays as the constant value).
    virtual int NumKeys(int i) = 0;
    virtual TimeValue GetKeyTime(int i, int k) = 0;
    virtual void DeleteKeys(int i, TimeValue keepValueAt = 0) = 0;
    // Copies value and keys of parameter `from` of src into parameter i, converting int and
    // float; FALSE when the types do not convert.
    virtual BOOL CopyParam(int i, IParamBlock* src, int from) = 0;
};

// A new block for the description (a version number for a description with IDs). Values
// start at each description's default (0 for ParamBlockDesc).
IParamBlock* CreateParameterBlock(ParamBlockDesc* pdesc, int count);
IParamBlock* CreateParameterBlock(ParamBlockDescID* pdesc, int count, DWORD version);

// A new block for the new description whose parameters are taken by ID from oldPB (values and
// keys); parameters oldPB lacks take their default. oldPB is not changed.
IParamBlock* UpdateParameterBlock(ParamBlockDescID* pdescOld, int oldCount, IParamBlock* oldPB,
                                  ParamBlockDescID* pdescNew, int newCount, DWORD newVersion);

// Registered by an object's Load: once the scene is read, when reference refNum of targ is a
// block of a version other than cur's, it is replaced by a block of cur's description
// converted by parameter ID (from the saved description of the loaded block, so versions only
// names the versions the object knows; a version not among them converts the same way).
class ParamBlockPLCB : public PostLoadCallback {
public:
    ParamBlockPLCB(ParamVersionDesc* v, int cnt, ParamVersionDesc* c, ReferenceTarget* t,
                   int refNum)
        : versions(v), count(cnt), cur(c), targ(t), pbRefNum(refNum) {}
    void proc(ILoad* iload) override;
    int Priority() override { return 0; }

private:
    ParamVersionDesc* versions;
    int count;
    ParamVersionDesc* cur;
    ReferenceTarget* targ;
    int pbRefNum;
};

// REFMSG_GET_PARAM_NAME and REFMSG_GET_PARAM_DIM travel with the address of what to fill.
// A PartID cannot hold an address, so the sender puts the PartID in a ParamQuery and the
// receiver reaches the target through the PartID it was given:
//     case REFMSG_GET_PARAM_NAME: *GetParamNameTarget(partID) = "Tension"; return REF_STOP;
//     case REFMSG_GET_PARAM_DIM:  *GetParamDimTarget(partID) = defaultDim; return REF_STOP;
struct ParamQuery {
    PartID partID = 0; // first member: the PartID& given to NotifyRefChanged is this field
    void* target = nullptr;
};
// Where the answer goes (a scratch value when the message came without a target).
TSTR* GetParamNameTarget(PartID& partID);
ParamDimension** GetParamDimTarget(PartID& partID);
// The reference machinery wraps every PartID it hands to NotifyRefChanged in a ParamQuery
// whose target is the one set here by the sender of a query (none otherwise). Returns the
// previous target.
void* SetParamQueryTarget(void* target);
void* GetParamQueryTarget();
// Asks the block's dependents for the name of parameter i (empty when none answers).
TSTR GetParamName(IParamBlock* pb, int i);
// The same for the dimension (defaultDim when none answers).
ParamDimension* GetParamDim(IParamBlock* pb, int i);

// Hook for the user-interface part: a parameter map registers itself here to be told that a
// block changed outside the map (the block notifies its dependents first; the hook is for
// maps that do not reference the block). Set by the user-interface part; none by default.
typedef void (*ParamBlockUIHook)(IParamBlock* pb, int paramNum, TimeValue t);
void SetParamBlockUIHook(ParamBlockUIHook hook);
