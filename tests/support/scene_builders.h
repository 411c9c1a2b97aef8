// Small scene parts the tests build through the host's calls.
#pragma once

#include "host/max.h"

#include <string>

namespace testsupport {

// A box bone 10 long in x and 4 across, centred at (cx, cy, 0): the host's box object (length
// 4, width 10, height 4, its base at z = 0) placed at (cx, cy, -2).
inline INode* makeBoxBone(Interface* ip, const std::string& name, float cx, float cy = 0.0f) {
    auto* box = static_cast<Object*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
    IParamArray* p = box->GetParamBlock();
    p->SetValue(BOXOBJ_LENGTH, 0, 4.0f);
    p->SetValue(BOXOBJ_WIDTH, 0, 10.0f);
    p->SetValue(BOXOBJ_HEIGHT, 0, 4.0f);
    INode* node = ip->CreateObjectNode(box);
    node->SetName(name.c_str());
    Matrix3 tm = TransMatrix(Point3(cx, cy, -2.0f));
    node->SetNodeTM(0, tm);
    return node;
}

} // namespace testsupport
