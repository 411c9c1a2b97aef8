/*
 * Skins a mesh by working the skin modifier's command panel as a person would. skinMesh adds the
 * modifier, moves the scene to the bind time, assigns the bones through the select-by-name dialog,
 * optionally types falloff and strength, and finally sets inertia and oscillation through the
 * parameter block. The order matters: binding takes the current time, and the "Bones" rollup is
 * looked up only after switching to the Bone level. A step that fails throws AppError, and the
 * steps before it are not undone.
 */
#include "skinsteps.h"

#include "cli.h"

#include "host/hostuser.h"

#include <cstdio>
#include <cstdlib>

namespace tendral {

namespace {

// Controls of the skin modifier's rollups that a person uses here.
constexpr int ID_BONE_LEVEL = 1019;   // main rollup: "Bone"
constexpr int ID_ASSIGN = 1144;       // main rollup: "Assign"
constexpr int ID_SELECT_ALL = 1021;   // "Bones" rollup: select all bones
constexpr int ID_FALLOFF_EDIT = 1044; // "Bones" rollup: "Falloff, %"
constexpr int ID_STRENGTH_EDIT = 1046;
// Also identifies the "Bones" rollup, since findRollup asks for this control as well as the title.
constexpr int ID_APPLY = 1078;
// Parameter block indices.
constexpr int PB_INERTIA = 0;
constexpr int PB_OSCILLATION = 1;

// Starts the messages for a missing plug-in, button or rollup, as opposed to a step that was tried
// and failed.
const char* const NOT_YET = "skinning is not available yet: ";

// The titles of the rollups the panel shows, for a message.
std::string rollupTitles(Interface& ip) {
    std::string s;
    for (int i = 0; i < ip.NumRollupPages(); ++i)
        s += (s.empty() ? "\"" : ", \"") + ip.GetRollupTitle(ip.GetRollupPage(i)) + "\"";
    return s.empty() ? "none" : s;
}

// Title and control must both match, so a rollup of the right title without the control is passed
// over. Null when none fits.
HWND findRollup(Interface& ip, const char* title, int controlId) {
    for (int i = 0; i < ip.NumRollupPages(); ++i) {
        HWND r = ip.GetRollupPage(i);
        if (ip.GetRollupTitle(r) == title && GetDlgItem(r, controlId)) return r;
    }
    return nullptr;
}

// Ends the panel edit however the steps end.
struct PanelOpen {
    // Declared right after the panel is opened, so the destructor also closes it when an AppError
    // leaves the block. It returns to level 0 first, while the modifier is still being edited.
    Interface& ip;
    ~PanelOpen() {
        if (ip.GetSubObjectLevel() != 0) ip.SetSubObjectLevel(0);
        ip.EditObjectParams(nullptr);
    }
};

// Six significant digits, so 0.1f is typed as "0.1" and not with the digits its double value would
// show.
std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

} // namespace

// An empty result means the skin class is registered and skinning can be tried.
std::string unavailableReason(const std::string& pluginFolder) {
    if (!ClassDirectory::Instance().Find(WSM_CLASS_ID, SKIN_CLASS_ID))
        return std::string(NOT_YET) +
               "the skin plug-in (\"Tendral 2 WSM\", tendral.dlm) is not in "
               "the plug-in folder '" +
               pluginFolder + "'";
    return std::string();
}

// Looks through the world-space stack from index 0 and returns the first skin modifier; null for a
// null mesh, a mesh without such a stack, or a stack without a skin.
Modifier* findSkinModifier(INode* mesh) {
    IDerivedObject* stack = mesh ? mesh->GetWSMDerivedObject() : nullptr;
    if (!stack) return nullptr;
    for (int i = 0; i < stack->NumModifiers(); ++i)
        if (stack->GetModifier(i)->ClassID() == SKIN_CLASS_ID) return stack->GetModifier(i);
    return nullptr;
}

// Relies on the modifier's first sub-animation being its parameter block; false when there is no
// skin or no such block. If inertia is refused, oscillation is not tried.
bool setJiggle(INode* mesh, TimeValue t, bool inertia, bool oscillation) {
    Modifier* mod = findSkinModifier(mesh);
    auto* pb = mod && mod->NumSubs() > 0 ? dynamic_cast<IParamBlock*>(mod->SubAnim(0)) : nullptr;
    if (!pb) return false;
    return pb->SetValue(PB_INERTIA, t, inertia ? 1 : 0) &&
           pb->SetValue(PB_OSCILLATION, t, oscillation ? 1 : 0);
}

void skinMesh(Interface& ip, const SkinTarget& target, TimeValue bindTime,
              const SkinSettings& settings) {
    const std::string mesh = target.mesh->GetName();
    auto* mod = static_cast<Modifier*>(ip.CreateInstance(WSM_CLASS_ID, SKIN_CLASS_ID));
    if (!mod) throw AppError(std::string(NOT_YET) + "\"Tendral 2 WSM\" is not a registered class");
    ip.AddModifier(*target.mesh, *mod);
    // Must come before "Assign", which binds at the current time. The scene stays at bindTime when
    // the function returns.
    ip.SetTime(bindTime);
    // The person selects the mesh and opens the modifier in the command panel.
    ip.SelectNode(target.mesh, 1);
    StepUser person;
    std::vector<std::string> names;
    for (INode* b : target.bones) names.push_back(b->GetName());
    {
        ip.EditObjectParams(mod);
        PanelOpen panel{ip};
        HWND main = findRollup(ip, "Tendral 2", ID_ASSIGN);
        if (!main)
            throw AppError(std::string(NOT_YET) + "the panel of \"Tendral 2 WSM\" on '" + mesh +
                           "' shows no \"Assign\" button (its rollups: " + rollupTitles(ip) + ")");
        // "Assign" opens the select-by-name dialog; the person picks the bones by name and the
        // modifier binds the mesh at the current time.
        const int boxesBefore = person.batch().messageBoxCount();
        // Queued before the click, because the dialog opens during it and needs its answer
        // waiting.
        person.batch().queueSelectByName(names);
        if (!person::click(main, ID_ASSIGN))
            throw AppError("cannot press \"Assign\" for '" + mesh + "': " + person::lastError());
        // Bones are counted as the non-null references from index 1 on; reference 0 is left out.
        int assigned = 0;
        for (int r = 1; r < mod->NumRefs(); ++r)
            if (mod->GetReference(r)) ++assigned;
        // A click that succeeds does not prove the binding worked. With 3 names and 2 references
        // set this throws, and so does a new message box even when the counts agree.
        if (assigned != int(names.size()) || person.batch().messageBoxCount() != boxesBefore) {
            std::string said = person.said();
            throw AppError("assigning " + std::to_string(names.size()) + " bones to '" + mesh +
                           "' and binding it failed" + (said.empty() ? "" : ": " + said));
        }
        // With neither value given, the Bone level is never entered. With only one, the other
        // field is left as the panel shows it; a given 0 still counts as a value.
        if (settings.falloffPercent || settings.strength) {
            // At the Bone level, select every bone, type the values and press "Apply".
            if (!person::click(main, ID_BONE_LEVEL))
                throw AppError("cannot switch to the Bone level of '" + mesh +
                               "': " + person::lastError());
            HWND bones = findRollup(ip, "Bones", ID_APPLY);
            if (!bones)
                throw AppError(std::string(NOT_YET) + "the panel of \"Tendral 2 WSM\" on '" + mesh +
                               "' shows no \"Bones\" rollup at the Bone level (its rollups: " +
                               rollupTitles(ip) + ")");
            // Each step runs only if the one before succeeded, so "Apply" is not pressed on
            // half-typed values and lastError belongs to the step that failed. Selecting all comes
            // first so that the values reach every bone.
            bool ok = person::click(bones, ID_SELECT_ALL);
            if (ok && settings.falloffPercent)
                ok = person::typeText(bones, ID_FALLOFF_EDIT, number(*settings.falloffPercent));
            if (ok && settings.strength)
                ok = person::typeText(bones, ID_STRENGTH_EDIT, number(*settings.strength));
            if (ok) ok = person::click(bones, ID_APPLY);
            if (!ok)
                throw AppError("cannot set falloff and strength of the bones of '" + mesh +
                               "': " + person::lastError());
        }
    }
    // Runs after the block above has closed the panel, and goes to the parameter block without the
    // person's clicks.
    if (!setJiggle(target.mesh, bindTime, settings.inertia, settings.oscillation))
        throw AppError("cannot switch \"Inertia\" and \"Oscillation\" of the skin of '" + mesh +
                       "'");
    ip.ClearNodeSelection(FALSE);
}

} // namespace tendral
