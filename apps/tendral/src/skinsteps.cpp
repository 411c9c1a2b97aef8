#include "skinsteps.h"

#include "cli.h"

namespace tendral {

namespace {

// The host's command panel (rollups, their controls and the select-by-name dialog) is what
// "Assign" and the rollup values need; until the host offers it, the steps cannot be done the
// way a person does them, and they are not faked another way.
constexpr bool HOST_HAS_COMMAND_PANEL = false;

} // namespace

std::string unavailableReason(const std::string& pluginFolder) {
    if (!ClassDirectory::Instance().Find(WSM_CLASS_ID, SKIN_CLASS_ID))
        return "skinning is not available yet: the skin plug-in (\"Tendral 2 WSM\", tendral.dlm) "
               "is not in the plug-in folder '" +
               pluginFolder + "'";
    if (!HOST_HAS_COMMAND_PANEL)
        return "skinning is not available yet: the host's command panel, which the skin "
               "modifier's \"Assign\" needs, is not built";
    return std::string();
}

void skinMesh(Interface& ip, const SkinTarget& target, TimeValue bindTime,
              const SkinSettings& settings) {
    (void)settings;
    const std::string reason = unavailableReason("");
    if (!reason.empty()) throw AppError(reason);
    auto* mod = static_cast<Modifier*>(ip.CreateInstance(WSM_CLASS_ID, SKIN_CLASS_ID));
    if (!mod)
        throw AppError(std::string("cannot create \"Tendral 2 WSM\" for '") +
                       target.mesh->GetName() + "'");
    ip.SetTime(bindTime);
    ip.AddModifier(*target.mesh, *mod);
}

} // namespace tendral
