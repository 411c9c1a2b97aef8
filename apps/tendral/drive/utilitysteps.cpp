/*
 * Runs two scene utilities through the buttons of their own rollups. generateBoxes and
 * snapshotFrames follow one path: OpenUtility shows the utility, the nodes are selected, a
 * StepUser gets the dialog's answers queued, the button is pressed, and a raised message box
 * counts as a refusal. The press hands back no nodes, so the results are looked up by the names
 * they are expected to bear. That is why generateBoxes needs a prefix no other node uses, such as
 * unusedPrefix finds.
 */
#include "utilitysteps.h"

#include "apperror.h"
#include "skinsteps.h"

#include "host/hostuser.h"
#include "skeleton/resource.h"
#include "stillmesh/resource.h"

#include <cstdio>

namespace tendral {

namespace {

// The utility open in the utility panel while the steps run.
class OpenUtility {
public:
    // Throws when the class is not registered or no rollup appears, so a finished object has a
    // rollup that can be clicked without a check.
    OpenUtility(Interface& host, const Class_ID& id, const char* what) : ip(host) {
        ClassDesc* cd = ClassDirectory::Instance().Find(UTILITY_CLASS_ID, id);
        auto* u = cd ? static_cast<UtilityObj*>(cd->Create()) : nullptr;
        if (!u) throw AppError(std::string("the ") + what + " utility is not loaded");
        ip.OpenUtility(u);
        open = true;
        rollup = ip.NumRollupPages() > 0 ? ip.GetRollupPage(0) : nullptr;
        if (!rollup) throw AppError(std::string("the ") + what + " utility shows no rollup");
    }
    ~OpenUtility() {
        if (open) ip.CloseUtility();
    }
    HWND rollup = nullptr;

private:
    Interface& ip;
    bool open = false;
};

std::string numberText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

} // namespace

std::string utilityMissing(const Class_ID& id, const char* what, const std::string& pluginFolder) {
    if (ClassDirectory::Instance().Find(UTILITY_CLASS_ID, id)) return std::string();
    return std::string("the ") + what + " utility is not in the plug-in folder '" + pluginFolder +
           "'";
}

std::string unusedPrefix(Interface& ip, const std::string& wanted) {
    INodeTab all;
    ip.GetAllNodes(all);
    std::string prefix = wanted;
    // The test is for names that start with the prefix, and each clash adds an underscore and
    // restarts the search: with nodes box01 and box_a, box becomes box_ and then box__. It ends at
    // the latest when the prefix is longer than every name.
    for (bool clash = true; clash;) {
        clash = false;
        for (int i = 0; i < all.Count() && !clash; ++i)
            clash = std::string(all[i]->GetName()).rfind(prefix, 0) == 0;
        if (clash) prefix += "_";
    }
    return prefix;
}

std::vector<INode*> generateBoxes(Interface& ip, const std::vector<INode*>& bones,
                                  std::optional<float> width, const std::string& prefix) {
    OpenUtility util(ip, SKELETON_CLASS_ID, "Skeleton (skeleton.dlu)");
    StepUser person;
    ip.ClearNodeSelection(FALSE);
    // The 0 adds to the selection instead of replacing it. Box k is later matched to bones[k], so
    // the nodes are selected in that order.
    for (INode* b : bones) ip.SelectNode(b, 0);
    const int boxesBefore = person.batch().messageBoxCount();
    DialogActions& answer = person.batch().queueDialog(IDD_BXBW);
    if (width) answer.type(IDC_BXBW_WIDTH, numberText(*width));
    answer.type(IDC_BXBW_PREFIX, prefix).click(IDC_BXBW_OK);
    // The result is kept so that the selection is cleared before a failure throws.
    const bool clicked = person::click(util.rollup, IDC_GENERATE_BOXES);
    ip.ClearNodeSelection(FALSE);
    if (!clicked) throw AppError("cannot press \"Generate Boxes\": " + person::lastError());
    if (person.batch().messageBoxCount() != boxesBefore) {
        std::string said = person.said();
        throw AppError("\"Generate Boxes\" failed" + (said.empty() ? "" : ": " + said));
    }
    std::vector<INode*> boxes;
    for (size_t k = 0; k < bones.size(); ++k) {
        // The first box bears the bare prefix and the next ones a number of at least two digits:
        // box, box01, box02, and box100 for k = 100.
        char suffix[16] = "";
        if (k > 0) std::snprintf(suffix, sizeof suffix, "%02d", int(k));
        INode* box = ip.GetINodeByName((prefix + suffix).c_str());
        if (!box)
            throw AppError("\"Generate Boxes\" made no box '" + prefix + suffix + "' for bone '" +
                           bones[k]->GetName() + "'");
        // Carried by the joint the bone starts from, keeping its place.
        bones[k]->GetParentNode()->AttachChild(box, 1);
        boxes.push_back(box);
    }
    return boxes;
}

void coverFrames(Interface& ip, int from, int to) {
    const int tpf = GetTicksPerFrame();
    Interval range = ip.GetAnimRange();
    // Only widens: with a range of frames 0 to 100, asking for -5 to 50 gives -5 to 100. The range
    // is in ticks, so frames are multiplied by tpf first.
    if (from * tpf < range.Start() || to * tpf > range.End())
        ip.SetAnimRange(
            Interval(std::min(range.Start(), from * tpf), std::max(range.End(), to * tpf)));
}

std::vector<INode*> snapshotFrames(Interface& ip, INode* node, int from, int to, int step) {
    coverFrames(ip, from, to);
    OpenUtility util(ip, STILLMESH_CLASS_ID, "Stillmesh (stillmesh.dlu)");
    StepUser person;
    ip.ClearNodeSelection(FALSE);
    ip.SelectNode(node);
    const int boxesBefore = person.batch().messageBoxCount();
    person.batch()
        .queueDialog(IDD_SP_OPT)
        .click(IDC_SP_RANGE)
        .type(IDC_SP_FROM, std::to_string(from))
        .type(IDC_SP_TO, std::to_string(to))
        .type(IDC_SP_STEP, std::to_string(step))
        .type(IDC_SP_COPIES, "1")
        .setCheck(IDC_SP_RESET, true)
        .click(IDC_SP_OK);
    const bool clicked = person::click(util.rollup, IDC_STILLMESH_RUN);
    ip.ClearNodeSelection(FALSE);
    if (!clicked)
        throw AppError("cannot press Stillmesh's snapshot button: " + person::lastError());
    const std::string name = node->GetName();
    if (person.batch().messageBoxCount() != boxesBefore) {
        std::string said = person.said();
        throw AppError("Stillmesh refused the frames of '" + name + "'" +
                       (said.empty() ? "" : ": " + said));
    }
    std::vector<INode*> out;
    // Walks the same frames as were typed into the dialog, so 0 to 10 by 4 looks for name+[0],
    // name+[4] and name+[8]. step must be positive for the loop to advance.
    for (int f = from; f <= to; f += step) {
        INode* snap = ip.GetINodeByName((name + "+[" + std::to_string(f) + "]").c_str());
        if (!snap)
            throw AppError("Stillmesh made no snapshot of '" + name + "' at frame " +
                           std::to_string(f));
        out.push_back(snap);
    }
    return out;
}

} // namespace tendral
