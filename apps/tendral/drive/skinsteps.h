// The skinning steps, done as a person at the host would do them: apply "Tendral 2 WSM" (by
// its class) to the mesh node, open its command panel, press "Assign" and answer the
// select-by-name dialog with the bones' names (the batch user answers it), which binds the
// mesh at the current time; set falloff and strength through the "Bones" rollup when asked;
// switch "Inertia" and "Oscillation" on through the parameter block; close the panel. The
// frames are then evaluated by the caller, moving the scene's time.
//
// Everything here goes through the host's calls and the plug-in's own panel, so the program
// drives the same code a person's clicks would. What the steps need and is missing (the
// plug-in, or a part of its panel) is said plainly, and the steps stop there.
#pragma once

#include "objfile.h"

#include "host/batchuser.h"
#include "host/max.h"
#include "skincontract/contract.h"

#include <cstdio>
#include <cstdlib>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tendral {

using skincontract::SKIN_CLASS_ID;

// The person at the host while the steps run: a batch user whose log (message boxes of the
// plug-in) is kept so that a failure can say what the plug-in said.
class StepUser {
public:
    StepUser() : log(open_memstream(&text, &size)), user(log ? log : stderr) {
        user.setAnswersLogged(false);
        previous = SetHostUser(&user);
    }
    ~StepUser() {
        SetHostUser(previous);
        if (log) std::fclose(log);
        std::free(text);
    }
    BatchUser& batch() { return user; }
    // What was logged (the message boxes' captions and texts as the plug-in wrote them), on one
    // line: each run of line breaks is one space.
    std::string said() {
        if (!log) return std::string();
        std::fflush(log);
        std::string s;
        for (const char* c = text; c && c < text + size; ++c)
            if (*c != '\n' && *c != '\r')
                s += *c;
            else if (!s.empty() && s.back() != ' ')
                s += ' ';
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

private:
    char* text = nullptr;
    size_t size = 0;
    FILE* log;
    BatchUser user;
    HostUser* previous;
};

struct SkinSettings {
    bool inertia = false;
    bool oscillation = false;
    std::optional<float> falloffPercent; // for every bone, when given
    std::optional<float> strength;
    // A skin data file (*.tnd) imported through the panel's "Import" in place of "Assign":
    // its bones are found by name.
    std::string tndFile;
};

// The options of the animation export, as the options dialog's lists name them.
struct AnimationOptions {
    int from = 0;
    int to = 0;
    int step = 1;
    std::string output = "Mesh (absolute)"; // "Bones", "Mesh (bones c.s.)"
    std::string rotation = "Matrix";        // "Euler angles"
    std::string transform = "Absolute";     // "Relative to parent"
    std::string eulerOrder = "XYZ";
    std::string angles = "Radians"; // "Degrees"
};

// The entries of the panel's "Export" menu.
enum class SkinExport { TND_FILE, STRUCTURE, ANIMATION };

struct SkinTarget {
    SkinTarget(INode* node = nullptr, std::vector<INode*> boneNodes = {},
               std::vector<MeshPart> meshParts = {},
               std::shared_ptr<const MeshSurface> look = nullptr)
        : mesh(node), bones(std::move(boneNodes)), parts(std::move(meshParts)),
          surface(std::move(look)) {}
    INode* mesh;
    std::vector<INode*> bones;
    std::vector<MeshPart> parts; // the input's meshes it holds; empty: the mesh is one
    std::shared_ptr<const MeshSurface> surface; // none: no texture coordinates or materials
};

// The open panel's rollup with this title that holds the control, none when it shows none.
HWND findRollup(Interface& ip, const char* title, int controlId);
// The bones the modifier holds, in its order.
std::vector<INode*> bonesOf(Modifier* mod);

// Ends the panel edit however the steps end: back to the object level, the panel closed.
struct PanelOpen {
    Interface& ip;
    ~PanelOpen() {
        if (ip.GetSubObjectLevel() != 0) ip.SetSubObjectLevel(0);
        ip.EditObjectParams(nullptr);
    }
};

// Empty when the skin plug-in is loaded; otherwise one line saying it is missing. A plug-in
// whose panel lacks what the steps need is found out by skinMesh.
std::string unavailableReason(const std::string& pluginFolder);

// The "Tendral 2 WSM" on the node's world-space stack, none when there is none.
Modifier* findSkinModifier(INode* mesh);
// Sets "Inertia" and "Oscillation" of the node's skin through its parameter block; false when
// the node has no skin.
bool setJiggle(INode* mesh, TimeValue t, bool inertia, bool oscillation);

// Applies and binds the skin of target at bindTime (the scene's time is set to it) with the
// settings; returns the bones bound: target's, or with a skin data file the file's (in its
// order). Throws AppError naming the mesh when a step fails; a step the plug-ins in the folder
// cannot do says "cannot skin: " and why.
std::vector<INode*> skinMesh(Interface& ip, const SkinTarget& target, TimeValue bindTime,
                             const SkinSettings& settings);

// path made absolute, as the plug-in's file dialogs are given it; throws AppError naming path
// when it is longer than they take.
std::string dialogPath(const std::string& path);

// Writes one of the exports of the skin on mesh through the panel's "Export" menu, the save
// dialog and (for the animation) the options dialog, as a person would. The file is written
// under path + ".partial" and renamed to path when it is complete; nothing is left at either
// name when the export fails, which throws AppError with what the plug-in said. The animation
// export moves the scene's time.
void exportSkin(Interface& ip, INode* mesh, SkinExport what, const std::string& path,
                const AnimationOptions& animation = {});

} // namespace tendral
