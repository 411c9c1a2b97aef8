// What the end-to-end test knows of the test plug-in (it reaches the modifier only through
// the class directory and the host's interfaces).
#pragma once

#include "host/hostmath.h"

constexpr const char* OFFSET_CLASS_NAME = "Test Offset";
const Class_ID OFFSET_CLASS_ID(0x5A17E001, 0x0FF5E700);
constexpr int OFFSET_PARAM = 0; // the float "Offset", animatable
