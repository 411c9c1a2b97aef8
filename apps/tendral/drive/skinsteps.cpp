/*
 * Applies the skin modifier to a mesh and exports it by driving the plug-in's panel. skinMesh and
 * exportSkin each install a StepUser, queue the answers to the coming dialogs, press the button
 * that opens them, and judge the outcome by the count of message boxes and by what the modifier or
 * the disk then holds. The queue must be filled before the press. A PanelOpen guard lives in an
 * inner scope, so the panel closes while that StepUser still answers for the host. setJiggle and
 * exportSkin find the modifier again through findSkinModifier, so it must already be on the mesh.
 */
#include "skinsteps.h"

#include "apperror.h"

#include "host/hostuser.h"
#include "skinres/resource.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tendral {

namespace {

// Parameter block indices, as the skin publishes them.
using skincontract::PB_INERTIA;
using skincontract::PB_OSCILLATION;

// What a run says when the plug-ins in its folder cannot do the job.
const char* const CANNOT_SKIN = "cannot skin: ";

// The titles of the rollups the panel shows, for a message.
std::string rollupTitles(Interface& ip) {
    // Only the first title lacks the leading comma, so pages Parameters and Bones give
    // "Parameters", "Bones"; a panel without rollups gives none.
    std::string s;
    for (int i = 0; i < ip.NumRollupPages(); ++i)
        s += (s.empty() ? "\"" : ", \"") + ip.GetRollupTitle(ip.GetRollupPage(i)) + "\"";
    return s.empty() ? "none" : s;
}

// The "Parameters" rollup of the open panel, opened: closed rollups hide their controls.
HWND openParameters(Interface& ip, const std::string& mesh) {
    // "Export" is matched during the search and "Import" is checked afterwards, so a rollup with
    // the right title but without either button is refused.
    HWND r = findRollup(ip, "Parameters", IDC_P_EXPORT);
    if (!r || !GetDlgItem(r, IDC_P_IMPORT))
        throw AppError(std::string(CANNOT_SKIN) + "the panel of \"Tendral 2 WSM\" on '" + mesh +
                       "' shows no \"Parameters\" rollup with \"Export\" and \"Import\" (its "
                       "rollups: " +
                       rollupTitles(ip) + ")");
    ip.SetRollupPanelOpen(r, TRUE);
    return r;
}

// Resolves against the current folder without needing the file to exist, then folds a/../b into b
// by text alone, not following links. On an error the path comes back unchanged instead of an
// exception.
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

} // namespace

std::string dialogPath(const std::string& path) {
    // The plug-in's file dialogs hold a name in 1 024 bytes, its ending zero among them.
    constexpr size_t LONGEST = 1023;
    const std::string absolute = absolutePath(path);
    // The limit applies to the absolute form, so a short relative name can still be refused in a
    // deep folder: 1023 bytes pass, 1024 throw.
    if (absolute.size() > LONGEST)
        throw AppError("'" + path +
                       "' is too long for the skin's file dialogs: they take paths of " +
                       "at most " + std::to_string(LONGEST) + " bytes, and this one has " +
                       std::to_string(absolute.size()) + "; choose a shorter one");
    return absolute;
}

namespace {

// Gives -1 for a file that cannot be opened, so the caller's test for more than 0 rejects a
// missing file and an empty one alike.
long fileSize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

// Writes up to six significant digits without trailing zeros, so 50.0f is typed as 50 and 0.1f as
// 0.1.
std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

} // namespace

HWND findRollup(Interface& ip, const char* title, int controlId) {
    for (int i = 0; i < ip.NumRollupPages(); ++i) {
        HWND r = ip.GetRollupPage(i);
        // A page with the right title but without the control is passed over and the search goes
        // on.
        if (ip.GetRollupTitle(r) == title && GetDlgItem(r, controlId)) return r;
    }
    return nullptr;
}

std::vector<INode*> bonesOf(Modifier* mod) {
    std::vector<INode*> bones;
    // Reference 0 is passed over, and references that are empty or not nodes are dropped, so a
    // position in the result is not a reference number.
    for (int r = 1; r < mod->NumRefs(); ++r)
        if (auto* n = dynamic_cast<INode*>(mod->GetReference(r))) bones.push_back(n);
    return bones;
}

std::string unavailableReason(const std::string& pluginFolder) {
    if (!ClassDirectory::Instance().Find(WSM_CLASS_ID, SKIN_CLASS_ID))
        return std::string(CANNOT_SKIN) +
               "the skin plug-in (\"Tendral 2 WSM\", tendral.dlm) is not in "
               "the plug-in folder '" +
               pluginFolder + "'";
    return std::string();
}

// Accepts a null mesh and a node without a world-space stack, both giving null, so callers need a
// single check. If the modifier was applied twice, the one at the lower index is returned.
Modifier* findSkinModifier(INode* mesh) {
    IDerivedObject* stack = mesh ? mesh->GetWSMDerivedObject() : nullptr;
    if (!stack) return nullptr;
    for (int i = 0; i < stack->NumModifiers(); ++i)
        if (stack->GetModifier(i)->ClassID() == SKIN_CLASS_ID) return stack->GetModifier(i);
    return nullptr;
}

bool setJiggle(INode* mesh, TimeValue t, bool inertia, bool oscillation) {
    Modifier* mod = findSkinModifier(mesh);
    // The block is taken from the modifier's first sub-animation; the count is checked before the
    // access, and the cast turns anything else found there into a refusal.
    auto* pb = mod && mod->NumSubs() > 0 ? dynamic_cast<IParamBlock*>(mod->SubAnim(0)) : nullptr;
    if (!pb) return false;
    // Oscillation is set only once inertia has been accepted, so false can also mean that a value
    // was refused.
    return pb->SetValue(PB_INERTIA, t, inertia ? 1 : 0) &&
           pb->SetValue(PB_OSCILLATION, t, oscillation ? 1 : 0);
}

std::vector<INode*> skinMesh(Interface& ip, const SkinTarget& target, TimeValue bindTime,
                             const SkinSettings& settings) {
    std::vector<INode*> bound = target.bones;
    const std::string mesh = target.mesh->GetName();
    auto* mod = static_cast<Modifier*>(ip.CreateInstance(WSM_CLASS_ID, SKIN_CLASS_ID));
    if (!mod)
        throw AppError(std::string(CANNOT_SKIN) + "\"Tendral 2 WSM\" is not a registered class");
    ip.AddModifier(*target.mesh, *mod);
    // Both ways of binding use the current time, so the scene must stand at bindTime before either
    // button is pressed.
    ip.SetTime(bindTime);
    // The person selects the mesh and opens the modifier in the command panel.
    ip.SelectNode(target.mesh, 1);
    // Declared outside the panel's scope, so it is still the host user when PanelOpen closes the
    // panel, on a throw as well.
    StepUser person;
    std::vector<std::string> names;
    for (INode* b : target.bones) names.push_back(b->GetName());
    {
        ip.EditObjectParams(mod);
        PanelOpen panel{ip};
        HWND main = findRollup(ip, "Tendral 2", IDC_ASSIGN);
        if (!main)
            throw AppError(std::string(CANNOT_SKIN) + "the panel of \"Tendral 2 WSM\" on '" + mesh +
                           "' shows no \"Assign\" button (its rollups: " + rollupTitles(ip) + ")");
        // The baseline for the checks below: a message box raised since then counts as a failure,
        // even if bones were bound.
        const int boxesBefore = person.batch().messageBoxCount();
        if (!settings.tndFile.empty()) {
            // "Import" asks for the file, finds its bones by name and binds at the current time.
            HWND params = openParameters(ip, mesh);
            person.batch().queueFile(dialogPath(settings.tndFile));
            // The local object person does not hide the namespace person here, because a name
            // before :: is looked up among namespaces and types only.
            if (!person::click(params, IDC_P_IMPORT))
                throw AppError("cannot press \"Import\" for '" + mesh +
                               "': " + person::lastError());
            bound = bonesOf(mod);
            if (bound.empty() || person.batch().messageBoxCount() != boxesBefore) {
                std::string said = person.said();
                throw AppError("importing '" + settings.tndFile + "' to '" + mesh +
                               "' and binding it failed" + (said.empty() ? "" : ": " + said));
            }
        } else {
            // "Assign" opens the select-by-name dialog; the person picks the bones by name and
            // the modifier binds the mesh at the current time.
            person.batch().queueSelectByName(names);
            if (!person::click(main, IDC_ASSIGN))
                throw AppError("cannot press \"Assign\" for '" + mesh +
                               "': " + person::lastError());
        }
        const int assigned = int(bonesOf(mod).size());
        // Under "Assign" this catches a bone that was not picked: 12 names queued and 11 bones
        // held is a failure. After an import both counts come from the same modifier.
        if (assigned != int(bound.size()) || person.batch().messageBoxCount() != boxesBefore) {
            std::string said = person.said();
            throw AppError("assigning " + std::to_string(bound.size()) + " bones to '" + mesh +
                           "' and binding it failed" + (said.empty() ? "" : ": " + said));
        }
        // Tests whether a value was given, not whether it is zero: a falloff of 0 is still typed
        // in.
        if (settings.falloffPercent || settings.strength) {
            // At the Bone level, select every bone, type the values and press "Apply".
            if (!person::click(main, IDC_BONE_LEVEL))
                throw AppError("cannot switch to the Bone level of '" + mesh +
                               "': " + person::lastError());
            HWND bones = findRollup(ip, "Bones", IDC_APPLY);
            if (!bones)
                throw AppError(std::string(CANNOT_SKIN) + "the panel of \"Tendral 2 WSM\" on '" +
                               mesh +
                               "' shows no \"Bones\" rollup at the Bone level (its rollups: " +
                               rollupTitles(ip) + ")");
            // Each step runs only if the one before succeeded, so "Apply" is not pressed after a
            // value could not be typed, and no later click comes between the failure and reading
            // lastError.
            bool ok = person::click(bones, IDC_SELECT_ALL_BONES);
            if (ok && settings.falloffPercent)
                ok = person::typeText(bones, IDC_FALLOFF_EDIT, number(*settings.falloffPercent));
            if (ok && settings.strength)
                ok = person::typeText(bones, IDC_STRENGTH_EDIT, number(*settings.strength));
            if (ok) ok = person::click(bones, IDC_APPLY);
            if (!ok)
                throw AppError("cannot set falloff and strength of the bones of '" + mesh +
                               "': " + person::lastError());
        }
    }
    // Needs no panel, which is closed by now: the values go straight to the parameter block.
    if (!setJiggle(target.mesh, bindTime, settings.inertia, settings.oscillation))
        throw AppError("cannot switch \"Inertia\" and \"Oscillation\" of the skin of '" + mesh +
                       "'");
    ip.ClearNodeSelection(FALSE);
    return bound;
}

void exportSkin(Interface& ip, INode* mesh, SkinExport what, const std::string& path,
                const AnimationOptions& a) {
    const std::string name = mesh->GetName();
    const char* choice = what == SkinExport::TND_FILE    ? "TND file"
                         : what == SkinExport::STRUCTURE ? "Structure"
                                                         : "Animation";
    if (what == SkinExport::ANIMATION) {
        // The dialog's frame fields take digits only and it refuses the rest with a message:
        // said here, before it opens.
        if (a.from < 0 || a.to < 0)
            throw AppError("the animation export takes no negative frames (frames " +
                           std::to_string(a.from) + " to " + std::to_string(a.to) + ")");
        if (a.from > a.to)
            throw AppError("the animation export's first frame " + std::to_string(a.from) +
                           " is after its last " + std::to_string(a.to));
        if (a.step < 1)
            throw AppError("the animation export's step " + std::to_string(a.step) + " is below 1");
    }
    Modifier* mod = findSkinModifier(mesh);
    if (!mod) throw AppError("'" + name + "' has no \"Tendral 2 WSM\" to export");
    // The save dialog takes a name relative to the folder it opens in, not to ours.
    const std::string temp = dialogPath(path + ".partial");
    std::remove(temp.c_str()); // an old one would bring the "replace?" question
    ip.SelectNode(mesh, 1);
    StepUser person;
    bool written = false;
    std::string why;
    {
        ip.EditObjectParams(mod);
        PanelOpen panel{ip};
        HWND params = openParameters(ip, name);
        BatchUser& batch = person.batch();
        const int boxesBefore = batch.messageBoxCount();
        // The answers are queued before "Export" is pressed, since the outcome is read as soon as
        // that click returns.
        batch.queueMenuChoice(choice);
        batch.queueFile(temp);
        if (what == SkinExport::ANIMATION)
            batch.queueDialog(IDD_EXPORT_ANIMATION)
                .type(IDC_EXP_FROM, std::to_string(a.from))
                .type(IDC_EXP_TO, std::to_string(a.to))
                .type(IDC_EXP_STEP, std::to_string(a.step))
                .pick(IDC_EXP_OUTPUT_MODE, a.output)
                .pick(IDC_EXP_REPRESENTATION, a.rotation)
                .pick(IDC_EXP_TRANSFORM_SYSTEM, a.transform)
                .pick(IDC_EXP_EULER_ORDER, a.eulerOrder)
                .pick(IDC_EXP_ANGLE_UNITS, a.angles);
        if (!person::click(params, IDC_P_EXPORT)) {
            why = "cannot press \"Export\": " + person::lastError();
        } else {
            // The animation export asks to confirm its frames (answered Yes); any other box,
            // or a dialog action that failed, is a failure.
            const int expectedBoxes = boxesBefore + (what == SkinExport::ANIMATION ? 1 : 0);
            const std::string said = person.said();
            // All three must hold: a file with content, no unexpected box, and no mention of a
            // dialog in the log. A file alone does not prove that the export was complete.
            written = fileSize(temp) > 0 && batch.messageBoxCount() == expectedBoxes &&
                      said.find("dialog ") == std::string::npos;
            // The dialog's spinners keep frames within the scene's range: the frames asked
            // for must be the ones confirmed.
            const int total = what == SkinExport::ANIMATION ? (a.to - a.from) / a.step + 1 : 0;
            // The space after the number ends it, so a total of 4 does not match a logged 40.
            // StepUser::said turns line breaks into spaces, so a number at the end of an inner
            // line still matches.
            if (written && what == SkinExport::ANIMATION &&
                (said.find("Total frames: " + std::to_string(total) + " ") == std::string::npos ||
                 said.find("From frame: " + std::to_string(a.from) + " ") == std::string::npos))
                written = false;
            if (!written) why = said.empty() ? "nothing was written" : said;
        }
    }
    ip.ClearNodeSelection(FALSE);
    // The export itself went to temp; this rename within one folder is what puts the finished file
    // at path.
    if (written && std::rename(temp.c_str(), path.c_str()) != 0) {
        written = false;
        why = "cannot rename it";
    }
    if (!written) {
        // Covers a partial file as well as a complete one that could not be renamed; if there is
        // no file, the failed removal is ignored.
        std::remove(temp.c_str());
        throw AppError("exporting \"" + std::string(choice) + "\" of '" + name + "' to '" + path +
                       "' failed: " + why);
    }
}

} // namespace tendral
