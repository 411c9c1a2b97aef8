// The Stillmesh utility as other programs in the host see it: its class.
#pragma once

#include "host/hostmath.h"

namespace stillmeshcontract {

const Class_ID STILLMESH_CLASS_ID(0x638B32AB, 0x55870CEE);

} // namespace stillmeshcontract
