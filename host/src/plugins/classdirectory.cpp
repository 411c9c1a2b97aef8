// The class directory: a flat list of descriptors (a host has tens of classes, so a linear
// search is plenty), newest registration winning for a pair of IDs.
#include "host/classdesc.h"

#include <algorithm>
#include <cstring>

ClassDirectory& ClassDirectory::Instance() {
    static ClassDirectory directory;
    return directory;
}

void ClassDirectory::Register(ClassDesc* cd) {
    if (!cd) return;
    SClass_ID sid = cd->SuperClassID();
    Class_ID cid = cd->ClassID();
    std::erase_if(classes, [&](ClassDesc* c) {
        return c == cd || (c->SuperClassID() == sid && c->ClassID() == cid);
    });
    classes.push_back(cd);
}

void ClassDirectory::Unregister(ClassDesc* cd) {
    std::erase(classes, cd);
}

ClassDesc* ClassDirectory::Find(SClass_ID sid, const Class_ID& cid) const {
    for (ClassDesc* c : classes)
        if (c->SuperClassID() == sid && c->ClassID() == cid) return c;
    return nullptr;
}

ClassDesc* ClassDirectory::FindByName(const char* className) const {
    if (!className) return nullptr;
    for (ClassDesc* c : classes) {
        const TCHAR* name = c->ClassName();
        if (name && std::strcmp(name, className) == 0) return c;
    }
    return nullptr;
}

void* CreateInstance(SClass_ID superID, Class_ID classID) {
    ClassDesc* cd = ClassDirectory::Instance().Find(superID, classID);
    return cd ? cd->Create(FALSE) : nullptr;
}
