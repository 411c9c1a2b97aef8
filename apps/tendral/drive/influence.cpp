/*
 * Turns a skin's bone weights into PNG files by working the host's windows the way a person would.
 * writeInfluenceImages chooses the meshes and the file names and hands each to
 * writeInfluenceImage, which aims the viewport, opens the skin's panel, queues the answers to the
 * menu and the viewer, and only then makes the pick that brings them up. The queued steps report
 * back through local flags, which are read once the pick returns. A picture is written beside its
 * final path and renamed into place at the end.
 */
#include "influence.h"

#include "apperror.h"
#include "skinsteps.h"

#include "host/gdi.h"
#include "host/hostuser.h"
#include "host/interfaceui.h"
#include "skinres/resource.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace tendral {

namespace {

// Wire colours (0x00BBGGRR) for bones that have none of their own: far apart in hue.
constexpr COLORREF PALETTE[] = {0x0000E0, 0x00C000, 0xE06000, 0x00C0E0, 0xC000C0, 0xC0C000,
                                0x0080FF, 0x80FF80, 0xFF8080, 0x004080, 0x808000, 0x8000FF};

// Bones that all show one colour get a palette colour each; the panel takes them as the bones'
// own colours when it opens.
void colourBonesApart(const std::vector<INode*>& bones) {
    // Returning here also keeps bones[0] below from being read on an empty list.
    if (bones.size() < 2) return;
    // One bone that differs from the first is enough to leave all the colours as they are.
    for (INode* b : bones)
        if (b->GetWireColor() != bones[0]->GetWireColor()) return;
    // The twelve colours repeat: bone 12 gets the colour of bone 0 again.
    for (size_t i = 0; i < bones.size(); ++i)
        bones[i]->SetWireColor(PALETTE[i % (sizeof PALETTE / sizeof PALETTE[0])]);
}

} // namespace

std::string influenceFileName(const std::string& bone) {
    std::string name = bone;
    // The cast matters because isalnum is undefined for the negative values a plain char can hold.
    // Different bones can end up with one file name: "L Arm" and "L_Arm" both give
    // influence-L_Arm.png.
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            c = '_';
    return "influence-" + name + ".png";
}

void frameMeshInViewport(Interface& ip, INode* mesh, TimeValue t, ViewDirection view) {
    const ObjectState& os = mesh->EvalWorldState(t);
    const int n = os.obj ? os.obj->NumPoints() : 0;
    if (n < 1) throw AppError(std::string("'") + mesh->GetName() + "' has no points to show");
    // The matrix must be the one that fits the evaluated points: a world-space modifier leaves
    // them in world space already, and the node's plain object transform would then move them
    // twice.
    const Matrix3 tm = mesh->GetObjTMAfterWSM(t);
    Point3 lo = os.obj->GetPoint(0) * tm, hi = lo;
    for (int i = 1; i < n; ++i) {
        const Point3 p = os.obj->GetPoint(i) * tm;
        lo = Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const ViewFrame v = frameBox(lo, hi, view, UpAxis::Z);

    ViewExp* vpt = ip.GetActiveViewport();
    if (!vpt) throw AppError("the host has no active viewport to frame the mesh in");
    const float w = float(std::max(1, vpt->getGW()->getWinSizeX()));
    // The viewer lies over the viewport with the viewport's size, so its border and menu bar
    // hide the image's lowest rows: the mesh is kept clear of 30 rows at the top and bottom.
    const float h = float(std::max(1, vpt->getGW()->getWinSizeY() - 60));
    const bool perspective = view == ViewDirection::PERSP;
    const float fov = 0.8f; // across the image
    // In perspective a sphere of radius r fills the image height at r / sin(half the vertical
    // angle), and 1.1 adds a margin. With w 800 and h 600 the half angle is atan(0.4228 * 0.75) =
    // 0.307, so the eye stands about 3.64 radii away. In a parallel view the distance does not
    // change the size; it only has to put the eye outside the box.
    const float distance = perspective
                               ? 1.1f * v.radius / std::sin(std::atan(std::tan(0.5f * fov) * h / w))
                               : 2.0f * v.radius + 1.0f;
    // Camera to world: rows right, up, backwards, eye; the view transform is its inverse.
    Matrix3 camera(true);
    camera.SetRow(0, v.right);
    camera.SetRow(1, v.up);
    camera.SetRow(2, -v.look);
    camera.SetRow(3, v.centre - v.look * distance);
    // The viewer spans 1.3 view widths across a parallel view.
    vpt->SetView(Inverse(camera), perspective, fov, v.parallelWidth(w, h) / 1.3f);
    ip.ReleaseViewport(vpt);
}

void writeInfluenceImage(Interface& ip, INode* mesh, const std::string& bone, ViewDirection view,
                         const std::string& path) {
    const std::string name = mesh->GetName();
    Modifier* mod = findSkinModifier(mesh);
    if (!mod) throw AppError("'" + name + "' has no \"Tendral 2 WSM\" to visualize");
    const std::vector<INode*> bones = bonesOf(mod);
    if (bones.empty()) throw AppError("the skin of '" + name + "' has no bones to visualize");
    const bool all = bone == "all";
    // For "all" the first bone is merely something to Shift-click; the menu entry decides what is
    // drawn.
    INode* picked = all ? bones[0] : nullptr;
    if (!all) {
        for (INode* b : bones)
            if (bone == b->GetName()) picked = b;
        if (!picked) {
            std::string names;
            for (INode* b : bones) names += (names.empty() ? "" : ", ") + std::string(b->GetName());
            throw AppError("'" + bone + "' is no bone of the skin of '" + name +
                           "' (its bones: " + names + ")");
        }
    }
    if (all) colourBonesApart(bones);
    frameMeshInViewport(ip, mesh, ip.GetTime(), view);

    const std::string temp = path + ".partial";
    std::remove(temp.c_str());
    ip.SelectNode(mesh, 1);
    StepUser person;
    bool viewerOpened = false, written = false;
    std::string why;
    {
        // The block ends the life of the panel guard before the selection is cleared and the file
        // renamed.
        ip.EditObjectParams(mod);
        PanelOpen panel{ip};
        HWND main = findRollup(ip, "Tendral 2", IDC_BONE_LEVEL);
        if (!main || !person::click(main, IDC_BONE_LEVEL))
            throw AppError("cannot switch to the Bone level of the skin of '" + name + "'");
        HWND bonesRollup = findRollup(ip, "Bones", IDC_PICK_BONES);
        if (!bonesRollup || !person::click(bonesRollup, IDC_PICK_BONES))
            throw AppError("cannot start picking bones of the skin of '" + name + "'");
        BatchUser& batch = person.batch();
        const int boxesBefore = batch.messageBoxCount();
        // The menu and the viewer come up while pickNode is still running, so their answers have
        // to be queued before it is called.
        batch.queueMenuChoice(all ? "Visualize All" : "Visualize One");
        batch.queueDialog(IDD_VIEWER)
            .run([&](HWND) { viewerOpened = true; })
            // Beside the image, in the corner: the first refresh draws the wireframes over the
            // image the viewer opened with; the menu this brings is dismissed.
            .rightClickAt(1, 1)
            .run([&](HWND viewer) {
                // Pending painting is forced out first, so that the pixels read next include the
                // wireframes.
                UpdateWindow(viewer);
                written = HostWriteWindowPng(viewer, temp.c_str());
            })
            .menu({"E&xit"});
        // The first step that failed gives the reason. A message box counts as a failure even when
        // a picture was written, and clearing the flag makes the code below delete it.
        if (!person::pickNode(picked->GetName(), person::SHIFT)) {
            why = "cannot Shift-click '" + std::string(picked->GetName()) +
                  "': " + person::lastError();
        } else if (!viewerOpened) {
            const std::string said = person.said();
            why = "the viewer did not open" + (said.empty() ? "" : ": " + said);
        } else if (!written) {
            why = "the viewer's window could not be written";
        } else if (batch.messageBoxCount() != boxesBefore) {
            written = false;
            why = person.said();
        }
    }
    ip.ClearNodeSelection(FALSE);
    if (written && std::rename(temp.c_str(), path.c_str()) != 0) {
        written = false;
        why = "cannot rename it";
    }
    if (!written) {
        std::remove(temp.c_str());
        throw AppError("visualizing " + (all ? std::string("all bones") : "'" + bone + "'") +
                       " of '" + name + "' to '" + path + "' failed: " + why);
    }
}

std::vector<std::string>
writeInfluenceImages(Interface& ip, const std::vector<INode*>& meshes, const std::string& bone,
                     ViewDirection view,
                     const std::function<std::string(const std::string&)>& pathOf) {
    std::vector<std::string> written;
    const std::string base = influenceFileName(bone);
    for (INode* mesh : meshes) {
        Modifier* mod = findSkinModifier(mesh);
        if (bone != "all") {
            bool holds = false;
            for (INode* b : mod ? bonesOf(mod) : std::vector<INode*>())
                holds = holds || bone == b->GetName();
            // A lone mesh goes on even without the bone, so that writeInfluenceImage throws its
            // fuller message listing the bones there are.
            if (!holds && meshes.size() > 1) continue;
        }
        std::string name = base;
        // The number counts pictures written, not meshes: if the first and third mesh hold "Hip",
        // the names are influence-Hip.png and influence-Hip_2.png. The 4 is the length of ".png".
        if (!written.empty())
            name.insert(name.size() - 4, "_" + std::to_string(written.size() + 1));
        writeInfluenceImage(ip, mesh, bone, view, pathOf(name));
        written.push_back(name);
    }
    if (written.empty()) throw AppError("'" + bone + "' is no bone of any skin");
    return written;
}

} // namespace tendral
