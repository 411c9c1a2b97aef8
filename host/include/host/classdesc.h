// Class descriptors and the plug-in library convention.
#pragma once

#include "host/ref.h"

class Interface;

// One per class a plug-in offers; the host creates objects through it.
class ClassDesc {
public:
    virtual ~ClassDesc() = default;
    virtual int IsPublic() = 0;
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual const TCHAR* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const TCHAR* Category() = 0;
    virtual int BeginCreate(Interface*) { return 0; }
    virtual int EndCreate(Interface*) { return 0; }
    virtual BOOL OkToCreate(Interface*) { return TRUE; }
    virtual BOOL HasClassParams() { return FALSE; }
    virtual void EditClassParams(HWND) {}
    virtual void ResetClassParams(BOOL /*fileReset*/ = FALSE) {}
    virtual DWORD InitialRollupPageState() { return 0x7FFFFFFF; }
};

// The version word every plug-in library of this host answers.
constexpr ULONG HOST_PLUGIN_VERSION = 0x0BB80700;

// Entry points a plug-in library exports by these plain names.
typedef const TCHAR* (*LibDescriptionFn)();
typedef int (*LibNumberClassesFn)();
typedef ClassDesc* (*LibClassDescFn)(int i);
typedef ULONG (*LibVersionFn)();
// Start-up entry: module handle, reason (DLL_PROCESS_ATTACH ...), reserved.
typedef BOOL (*DllMainFn)(HINSTANCE hinstDLL, ULONG fdwReason, LPVOID lpvReserved);
constexpr ULONG DLL_PROCESS_DETACH = 0;
constexpr ULONG DLL_PROCESS_ATTACH = 1;
constexpr ULONG DLL_THREAD_ATTACH = 2;
constexpr ULONG DLL_THREAD_DETACH = 3;

// The registry of every class known to the host: its own built-in classes and those of the
// loaded plug-ins.
class ClassDirectory {
public:
    static ClassDirectory& Instance();
    void Register(ClassDesc* cd); // a later class with the same IDs replaces the earlier
    void Unregister(ClassDesc* cd);
    ClassDesc* Find(SClass_ID sid, const Class_ID& cid) const;
    ClassDesc* FindByName(const char* className) const;
    const std::vector<ClassDesc*>& All() const { return classes; }

private:
    std::vector<ClassDesc*> classes;
};

// Creates an object by super class and class ID (none when the class is unknown).
void* CreateInstance(SClass_ID superID, Class_ID classID);
