// The skin modifier's property interface: other programs in the host read and change the skin
// through SetProperty with a code and a SkinQueryRecord.
#pragma once

#include "host/wintypes.h"
#include "skincontract/contract.h"

namespace skinplugin {

class SkinModifier;

// The record and the codes are the published contract.
using namespace skincontract;

// The property interface behind SkinModifier::SetProperty: codes 0x100FE to 0x1010D; returns
// what SetProperty returns (0 for an unknown code).
int skinSetProperty(SkinModifier* mod, ULONG id, void* data);

} // namespace skinplugin
