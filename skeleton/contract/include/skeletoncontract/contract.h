// The Skeleton utility as other programs in the host see it: its class.
#pragma once

#include "host/hostmath.h"

namespace skeletoncontract {

const Class_ID SKELETON_CLASS_ID(0x3241601A, 0x3241601B);

} // namespace skeletoncontract
