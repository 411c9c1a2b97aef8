// The host's interface for plug-ins: time, the animation range and animate mode, the scene's
// nodes (by name and handle, selection, creation and deletion, unique names), modifiers on
// nodes, redraw, the prompt line and the viewports. One instance exists per process, reached
// through GetCOREInterface(); the user-interface operations come from InterfaceUI, which the
// window system implements.
#pragma once

#include "host/interfaceui.h"
#include "host/node.h"
#include "host/object.h"
#include "host/tab.h"

#include <string>
#include <vector>

// ---- Viewports ----------------------------------------------------------------------------

// Hit region types (HitRegion::type) and the host's hit types (MakeHitRegion).
constexpr int POINT_RGN = 0x0001;
constexpr int RECT_RGN = 0x0002;
constexpr int CIRCLE_RGN = 0x0004;
constexpr int HITTYPE_POINT = 1;
constexpr int HITTYPE_BOX = 2;
constexpr int HITTYPE_CIRCLE = 3;
constexpr int HITTYPE_SOLID = 4;
// Hit test flags.
constexpr int HIT_SELONLY = 1 << 0;
constexpr int HIT_UNSELONLY = 1 << 2;
constexpr int HIT_ABORTONHIT = 1 << 3;

struct HitRect {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};
struct HitCircle {
    LONG x = 0, y = 0, r = 0;
};

// Where a hit test looks, in window pixels: a point with a tolerance of epsilon pixels, a
// rectangle or a circle. crossing: a region hits what it touches (else what lies inside).
class HitRegion {
public:
    int type = POINT_RGN;
    int crossing = 1;
    int epsilon = 0;
    IPoint2 pt;
    HitRect rect;
    HitCircle circle;
};
void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsi, IPoint2* p);

// Render limits (GraphicsWindow::setRndLimits).
constexpr DWORD GW_WIREFRAME = 1u << 1;
constexpr DWORD GW_ILLUM = 1u << 2;
constexpr DWORD GW_FLAT = 1u << 3;
constexpr DWORD GW_SPECULAR = 1u << 4;
constexpr DWORD GW_TEXTURE = 1u << 5;
constexpr DWORD GW_Z_BUFFER = 1u << 6;
constexpr DWORD GW_PERSP_CORRECT = 1u << 7;
constexpr DWORD GW_POLY_EDGES = 1u << 8;
constexpr DWORD GW_BACKCULL = 1u << 9;
constexpr DWORD GW_TWO_SIDED = 1u << 10;
constexpr DWORD GW_PICK = 1u << 13;
constexpr DWORD GW_BOX_MODE = 1u << 14;
constexpr DWORD GW_VERT_TICKS = 1u << 17;

enum MarkerType {
    POINT_MRKR,
    HOLLOW_BOX_MRKR,
    PLUS_SIGN_MRKR,
    ASTERISK_MRKR,
    X_MRKR,
    BIG_BOX_MRKR
};
enum ColorType { LINE_COLOR, FILL_COLOR, TEXT_COLOR, SELECT_COLOR, SUBSEL_COLOR };

// A viewport's drawing window. Points go through the transform (object to world), the view
// transform (world to view, the camera looking down its -Z axis) and the projection to window
// pixels (x right, y down). In pick mode (GW_PICK) the drawing calls only test the hit region:
// a hit sets the hit code and keeps the smallest distance.
class GraphicsWindow {
public:
    GraphicsWindow() = default;
    virtual ~GraphicsWindow() = default;
    virtual int getWinSizeX() { return width; }
    virtual int getWinSizeY() { return height; }
    virtual HWND getHWnd() { return hwnd; }
    virtual void setTransform(const Matrix3& m) { objTM = m; }
    virtual Matrix3 getTransform() { return objTM; }
    virtual void setHitRegion(HitRegion* rgn);
    virtual void clearHitCode() { hitCode = FALSE, hitDistance = 0xFFFFFFFF; }
    virtual BOOL checkHitCode() { return hitCode; }
    virtual DWORD getHitDistance() { return hitDistance; }
    virtual void setRndLimits(DWORD l) { rndLimits = l; }
    virtual DWORD getRndLimits() { return rndLimits; }
    virtual int isPerspectiveView() { return persp ? 1 : 0; }
    // Window coordinates of p (through the current transform): x, y in pixels, z the depth
    // along the view direction. Returns 0 when p is behind a perspective camera.
    virtual int transPoint(const Point3* in, Point3* out);
    virtual DWORD hTransPoint(const Point3* in, IPoint3* out);
    virtual void setColor(ColorType, float r, float g, float b) { (void)r, (void)g, (void)b; }
    virtual void setColor(ColorType t, Point3 c) { setColor(t, c.x, c.y, c.z); }
    virtual void marker(Point3* xyz, MarkerType type);
    virtual void polyline(int ct, Point3* xyz, Point3* rgb, Point3* uvw, int closed, int* es);
    virtual void startMarkers() {}
    virtual void endMarkers() {}
    virtual void startSegments() {}
    virtual void segment(Point3* xyz, int vis);
    virtual void endSegments() {}

    // Hit test of one window point against the region (distance in pixels when it hits).
    BOOL HitPoint(const Point3& screen, DWORD& dist);

    // The host's set-up of the view (used by ViewExp).
    void SetView(const Matrix3& viewTM, bool perspective, float fovRadians, float viewWidth);
    void SetSize(int w, int h) { width = w, height = h; }
    void SetHWnd(HWND h) { hwnd = h; }
    Matrix3 GetViewTM() const { return viewTM; }
    float GetFOV() const { return fov; }
    float GetViewWidth() const { return orthoWidth; }
    // Number of drawing calls since the last clear (tests look at it).
    int DrawCount() const { return drawCount; }
    void ClearDrawCount() { drawCount = 0; }

private:
    BOOL hitSegment(const Point3& a, const Point3& b, DWORD& dist);
    int width = 640, height = 480;
    HWND hwnd = nullptr;
    Matrix3 objTM;
    Matrix3 viewTM;
    bool persp = true;
    float fov = 0.7853982f;
    float orthoWidth = 400.0f;
    HitRegion hitRegion;
    BOOL hitCode = FALSE;
    DWORD hitDistance = 0xFFFFFFFF;
    DWORD rndLimits = GW_WIREFRAME | GW_Z_BUFFER;
    int drawCount = 0;
};

// View types (ViewExp::GetViewType).
enum ViewType {
    VIEW_LEFT,
    VIEW_RIGHT,
    VIEW_TOP,
    VIEW_BOTTOM,
    VIEW_FRONT,
    VIEW_BACK,
    VIEW_ISO_USER,
    VIEW_PERSP_USER
};

// One viewport: its camera and its window, and the hits logged while hit testing in it.
class ViewExp {
public:
    ViewExp();
    virtual ~ViewExp() = default;
    virtual GraphicsWindow* getGW() { return &gw; }
    // World to view.
    virtual void GetAffineTM(Matrix3& tm) { tm = gw.GetViewTM(); }
    virtual int IsPerspView() { return gw.isPerspectiveView(); }
    virtual float GetFOV() { return gw.GetFOV(); }
    // World width the viewport shows at worldPoint's depth (the view width of a parallel view).
    virtual float GetScreenScaleFactor(const Point3 worldPoint);
    virtual int GetViewType() { return IsPerspView() ? VIEW_PERSP_USER : VIEW_ISO_USER; }
    virtual HWND GetHWnd() { return gw.getHWnd(); }
    virtual BOOL IsWire() { return (gw.getRndLimits() & GW_WIREFRAME) != 0; }
    // The world-space ray through a window point (origin on the camera or the view plane).
    virtual void MapScreenToWorldRay(float sx, float sy, Point3& origin, Point3& dir);

    // Hit logging during a hit test.
    virtual void LogHit(INode* nr, ModContext* mc, DWORD dist, ULONG info,
                        HitData* hitdata = nullptr) {
        hitLog.LogHit(nr, mc, dist, info, hitdata);
    }
    virtual HitLog& GetSubObjHitList() { return hitLog; }
    virtual void ClearSubObjHitList() { hitLog.Clear(); }
    virtual int NumSubObjHits() { return hitLog.Count(); }

    // The host's set-up.
    void SetView(const Matrix3& viewTM, bool perspective, float fovRadians,
                 float viewWidth = 400.0f) {
        gw.SetView(viewTM, perspective, fovRadians, viewWidth);
    }
    void SetSize(int w, int h) { gw.SetSize(w, h); }

private:
    GraphicsWindow gw;
    HitLog hitLog;
};

// ---- The interface --------------------------------------------------------------------------

// RedrawViews flags.
constexpr DWORD REDRAW_BEGIN = 1u << 0;
constexpr DWORD REDRAW_INTERACTIVE = 1u << 1;
constexpr DWORD REDRAW_END = 1u << 2;
constexpr DWORD REDRAW_NORMAL = 1u << 3;

class Interface : public InterfaceUI {
public:
    // ---- Time
    virtual TimeValue GetTime() = 0;
    // Sets the current time; nothing is evaluated by it, later evaluations use it.
    virtual void SetTime(TimeValue t, BOOL redraw = TRUE) = 0;
    virtual Interval GetAnimRange() = 0; // frames 0 to 100 unless set
    virtual void SetAnimRange(Interval range) = 0;
    virtual void SetAnimateButtonState(BOOL onOff) = 0;
    virtual BOOL GetAnimateButtonState() = 0;

    // ---- Nodes
    virtual INode* GetRootNode() = 0;
    // The first node of the scene with exactly this name (depth first from the root, children
    // in order), none when there is none.
    virtual INode* GetINodeByName(const TCHAR* name) = 0;
    virtual INode* GetINodeByHandle(ULONG handle) = 0;
    // Leaves a name no node has as it is; otherwise appends "01" to it, or, when it ends in
    // digits, counts that number up (keeping at least two digits) until no node has the name:
    // "Box01" -> "Box02", "Skeleton" -> "Skeleton01".
    virtual void MakeNameUnique(TSTR& name) = 0;
    // An object of the class, none when the class is unknown.
    virtual void* CreateInstance(SClass_ID superID, Class_ID classID) = 0;
    // A new top-level node for obj (none for no object), named from the object's
    // InitNodeName made unique with "01" ("Box01", "Box02" ...), with the identity transform.
    virtual INode* CreateObjectNode(Object* obj) = 0;
    // A new node without object (the node class descriptor makes nodes this way).
    virtual INode* CreateEmptyNode() = 0;
    // Takes a node made outside the scene (by a scene file's load) into it under the root,
    // with the handle it has; the load links it to its parent afterwards.
    virtual void AddLoadedNode(INode* node) = 0;
    // Deletes the node: its children go to its parent keeping their world transforms, it is
    // taken out of the selection, its dependents hear REFMSG_TARGET_DELETED, every reference
    // to and from it is dropped and it is freed. The root cannot be deleted.
    virtual void DeleteNode(INode* node, BOOL redraw = TRUE, BOOL overrideSlaves = FALSE) = 0;
    // Applies mod to the node: object-space modifiers go on top of the node's object-space
    // stack (below any world-space modifier), world-space modifiers on top of its world-space
    // stack (each stack is made when needed). before = 0 puts it on top, a larger index lower
    // in that stack.
    virtual void AddModifier(INode& node, Modifier& mod, int before = 0) = 0;
    // Applies mod above the node's world-space modifiers, as a person does by selecting a
    // world-space modifier in the stack and applying mod: it goes into the world-space stack
    // (before = 0 on top, a larger index lower in it; the indices of GetWSMDerivedObject()).
    // An object-space modifier there runs after the world-space modifiers below it, on their
    // world-space result (no transform attached, an identity tm in its ModContext). A node
    // without world-space modifiers, or a world-space mod, takes it as AddModifier does.
    virtual void AddModifierAboveWSM(INode& node, Modifier& mod, int before = 0) = 0;
    // Removes the application of mod from the node's stacks (the stack object stays even when
    // empty). FALSE when the node does not hold mod.
    virtual BOOL DeleteModifier(INode& node, Modifier& mod) = 0;
    // Every node but the root, depth first from the root.
    virtual void GetAllNodes(INodeTab& nodes) = 0;
    // Deletes every node (the scene after a reset): time, range, animate mode, selection,
    // prompts and the redraw count start again.
    virtual void ResetScene() = 0;

    // ---- Selection
    virtual int GetSelNodeCount() = 0;
    virtual INode* GetSelNode(int i) = 0; // in the order they were selected
    virtual void SelectNode(INode* node, int clearSel = 1) = 0;
    virtual void DeselectNode(INode* node) = 0;
    virtual void ClearNodeSelection(BOOL redraw = TRUE) = 0;
    virtual void SelectNodeTab(INodeTab& nodes, BOOL sel, BOOL redraw = TRUE) = 0;

    // ---- Redraw
    virtual void RedrawViews(TimeValue t, DWORD vpFlags = REDRAW_NORMAL,
                             ReferenceTarget* change = nullptr) = 0;
    virtual void ForceCompleteRedraw(BOOL doDisabled = TRUE) = 0;
    // Number of redraws asked for since the start or the last reset (host tests read it).
    virtual int GetRedrawCount() = 0;
    virtual TimeValue GetLastRedrawTime() = 0;

    // ---- Prompt line
    virtual void PushPrompt(const TCHAR* s) = 0;
    virtual void PopPrompt() = 0;
    virtual void ReplacePrompt(const TCHAR* s) = 0; // the top prompt (pushes when empty)
    virtual void DisplayTempPrompt(const TCHAR* s, int msec = 1000) = 0;
    virtual void RemoveTempPrompt() = 0;
    // What the prompt line shows now: the temporary prompt, else the top prompt, else "".
    virtual TSTR GetPromptText() = 0;
    virtual const std::vector<TSTR>& GetPromptStack() = 0;
    // Every text shown on the prompt line since the start or the last reset, in order.
    virtual const std::vector<TSTR>& GetPromptHistory() = 0;

    // ---- Viewports
    virtual ViewExp* GetActiveViewport() = 0;
    virtual void ReleaseViewport(ViewExp* vpt) = 0;
    // The number of viewports taken and not yet released (host tests read it).
    virtual int GetViewportsInUse() = 0;
};

// The host's interface (created at the first call, with the built-in classes registered).
Interface* GetCOREInterface();
// The window system, when it is loaded, installs what makes the host's interface: a
// hostscene::SceneInterface completed with the user-interface operations. The runtime alone
// has none, and GetCOREInterface then stops the program with a message.
using InterfaceMaker = Interface* (*)();
void SetCOREInterfaceMaker(InterfaceMaker make);

// Animate mode of the scene.
BOOL Animating();
void AnimateOn();
void AnimateOff();

// Registers the host's own classes (objects, stacks, node, parameter block, materials) with
// ClassDirectory::Instance(); calling it again does nothing.
void RegisterBuiltinClasses();
