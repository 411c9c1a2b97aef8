#include "foundation/utility.h"

#include "foundation/uihelpers.h"
#include "host/interface.h"

void RollupUtility::BeginEditParams(Interface* ip, IUtil* iu) {
    *slots.ip = ip;
    *slots.iu = iu;
    *slots.rollup = ip->AddRollupPage(*slots.hInstance, MAKEINTRESOURCE(dialogId), proc,
                                      titleId ? GetResString(titleId) : "");
}

void RollupUtility::EndEditParams(Interface* ip, IUtil*) {
    if (*slots.rollup) ip->DeleteRollupPage(*slots.rollup);
    *slots.rollup = nullptr;
    *slots.ip = nullptr;
    *slots.iu = nullptr;
}
