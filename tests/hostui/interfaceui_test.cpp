// The interface's panel services: rollups, the edited object with its sub-object levels,
// command and pick modes, the select-by-name dialog and parameter maps.
#include "uitest.h"

#include "host/interface.h"

namespace {

constexpr int IDD_ROLLUP = 330;
constexpr int IDD_PARAMS = 331;
// These ids tie the controls of the IDD_PARAMS template to the ParamUIDesc table and to the
// simulated clicks and typing, so a control must keep one id in all three places.
enum { ID_EDIT = 10, ID_SPIN = 11, ID_CHECK = 12, ID_ABOUT = 13, ID_SMALL = 14, ID_LARGE = 15 };

// Fixture for the panel tests. The interface comes from a global getter, so its scene and panel
// outlive a test; both are reset before and after each one, and page counts and node lists start
// from nothing.
class InterfaceTest : public UiTest {
protected:
    Interface* ip = nullptr;
    void SetUp() override {
        UiTest::SetUp();
        ip = GetCOREInterface();
        ip->ResetScene();
        ip->ResetUI();
        ResourceTables t;
        DialogResource r{IDD_ROLLUP, "", 0, 0, 108, 40, WS_CHILD | WS_VISIBLE, {}};
        r.items = {rc::pushButton("Go", 20, 4, 4, 40, 12)};
        DialogResource p{IDD_PARAMS, "", 0, 0, 108, 60, WS_CHILD | WS_VISIBLE, {}};
        // WS_GROUP on "Small" starts the radio group that "Large" then belongs to. The About
        // button is bound to no parameter; its clicks are meant for the user's dialog procedure.
        p.items = {
            rc::pushButton("About", ID_ABOUT, 4, 2, 40, 12),
            rc::control("", ID_EDIT, CUSTEDITWINDOWCLASS, WS_TABSTOP, 4, 16, 40, 10),
            rc::control("", ID_SPIN, SPINNERWINDOWCLASS, 0, 45, 16, 8, 10),
            rc::checkBox("Concave zones only", ID_CHECK, 4, 30, 90, 10),
            rc::radioButton("Small", ID_SMALL, 4, 42, 40, 10, WS_GROUP),
            rc::radioButton("Large", ID_LARGE, 50, 42, 40, 10),
        };
        t.dialogs = {r, p};
        RegisterResources(testModule(), t);
    }
    void TearDown() override {
        ip->ResetUI();
        ip->ResetScene();
        UiTest::TearDown();
    }
    // The tests tell nodes apart by name: the filters, the simulated picks and the expected lists
    // all compare names, so names within a test should be unique.
    INode* node(const char* name) {
        INode* n = ip->CreateEmptyNode();
        n->SetName(name);
        return n;
    }
};

TEST_F(InterfaceTest, RollupsStackInThePanelAndAClosedOneHidesItsControls) {
    HWND a = ip->AddRollupPage(testModule(), MAKEINTRESOURCE(IDD_ROLLUP), testDialogProc, "First");
    HWND b = ip->AddRollupPage(testModule(), MAKEINTRESOURCE(IDD_ROLLUP), testDialogProc, "Second",
                               0, APPENDROLL_CLOSED);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetParent(a), ip->GetCommandPanelHWnd());
    EXPECT_EQ(GetParent(ip->GetCommandPanelHWnd()), ip->GetMAXHWnd());
    EXPECT_EQ(ip->NumRollupPages(), 2);
    EXPECT_TRUE(ip->IsRollupPanelOpen(a));
    EXPECT_FALSE(ip->IsRollupPanelOpen(b));
    EXPECT_FALSE(IsWindowVisible(b));
    // The button exists, but its page is closed, so the simulated person cannot reach it and the
    // click reports failure. The same click succeeds once the page is open.
    EXPECT_FALSE(person::click(b, 20));
    ip->SetRollupPanelOpen(b, TRUE);
    EXPECT_TRUE(person::click(b, 20));
    RECT ra, rb;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    EXPECT_GT(rb.top, ra.bottom); // stacked below the first
    ip->DeleteRollupPage(a);
    EXPECT_FALSE(IsWindow(a));
    // Indices close up after a deletion: b was page 1 and is now page 0.
    EXPECT_EQ(ip->GetRollupPage(0), b);
    // No template 999 was registered, so no page is made and the result is null.
    EXPECT_EQ(ip->AddRollupPage(testModule(), MAKEINTRESOURCE(999), testDialogProc, "None"),
              nullptr);
}

// An object with two sub-object levels that records what the host asks of it.
class LevelObject : public BaseObject {
public:
    std::vector<std::string> calls;
    // Not owned. The test must set it before level 1 is activated, because ActivateSubobjSel
    // passes it on at that moment.
    CommandMode* selectMode = nullptr;
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    // Registers the level names as editing starts. Names are indexed from 0 while levels count
    // from 1, level 0 being the object itself: index 1 is "Bone", but level 1 is "Vertex".
    void BeginEditParams(IObjParam* ip, ULONG, Animatable*) override {
        calls.push_back("begin");
        // The array ends with this call, though its strings are literals that live on. The test
        // still reads a name afterwards, so the host must not depend on the array itself.
        const TCHAR* types[] = {"Vertex", "Bone"};
        ip->RegisterSubObjectTypes(types, 2);
    }
    void EndEditParams(IObjParam*, ULONG flags, Animatable*) override {
        calls.push_back(flags & END_EDIT_REMOVEUI ? "end remove" : "end");
    }
    // Records each activation, and for level 1 supplies only the last mode, the one for selecting.
    // For other levels modes stays as the host passed it in.
    void ActivateSubobjSel(int level, XFormModes& modes) override {
        calls.push_back("level " + std::to_string(level));
        if (level == 1) modes = XFormModes(nullptr, nullptr, nullptr, nullptr, nullptr, selectMode);
    }
};

// A command mode that is its own mouse callback: MouseProc hands back this object, so the clicks
// made in the mode arrive in proc.
class CountingMode : public CommandMode, public MouseCallBack {
public:
    int entered = 0, exited = 0;
    std::vector<std::pair<int, int>> points; // point, flags
    int Class() override { return SELECT_COMMAND; }
    int ID() override { return CID_SUBOBJSEL; }
    MouseCallBack* MouseProc(int* numPoints) override {
        *numPoints = 2;
        return this;
    }
    void EnterMode() override { ++entered; }
    void ExitMode() override { ++exited; }
    int proc(HWND, int msg, int point, int flags, IPoint2) override {
        // Only points are kept, so moves do not disturb the count. MouseProc asks for two points,
        // and one click gives both: point 0 for the press and point 1 for the release.
        if (msg == MOUSE_POINT) points.emplace_back(point, flags);
        return TRUE;
    }
};

TEST_F(InterfaceTest, SubObjectLevelsReachTheEditedObjectAndItsSelectMode) {
    LevelObject obj;
    CountingMode mode;
    obj.selectMode = &mode;
    // obj and mode live on the stack while the host holds pointers to them, so editing must end
    // and the mode be deleted before this test returns.
    ip->EditObjectParams(&obj);
    EXPECT_EQ(ip->GetNumSubObjectTypes(), 2);
    EXPECT_EQ(ip->GetSubObjectType(1), "Bone");
    ip->SetSubObjectLevel(1);
    ip->SetSubObjectLevel(1); // no change, no call
    EXPECT_EQ(ip->GetCommandMode(), &mode);
    EXPECT_EQ(mode.entered, 1);
    ASSERT_TRUE(person::clickViewport(30, 40, person::CTRL));
    ASSERT_EQ(mode.points.size(), 2u);
    EXPECT_EQ(mode.points[1].first, 1);
    EXPECT_TRUE(mode.points[0].second & MOUSE_CTRL);
    // Deleting the current mode first leaves it, which gives the one ExitMode call, and then
    // leaves the host with no mode at all.
    ip->DeleteMode(&mode);
    EXPECT_EQ(mode.exited, 1);
    EXPECT_EQ(ip->GetCommandMode(), nullptr);
    ip->SetSubObjectLevel(0);
    ip->SetSubObjectLevel(3); // no such level
    EXPECT_EQ(ip->GetSubObjectLevel(), 0);
    ip->EditObjectParams(nullptr);
    // The whole trace: the repeated level 1 and the impossible level 3 add nothing, and editing a
    // null object ends the session with END_EDIT_REMOVEUI set.
    EXPECT_EQ(obj.calls, (std::vector<std::string>{"begin", "level 1", "level 0", "end remove"}));
}

// A pick mode and its own node filter. HitTest stores the node under the pointer and Pick reads
// it, so Pick is valid only after a HitTest that returned TRUE.
class BonePick : public PickModeCallback, public PickNodeCallback {
public:
    HCURSOR hitCursor = nullptr, defCursor = nullptr;
    std::vector<std::string> picks;
    int entered = 0, exited = 0, rightClicks = 0;
    INode* hit = nullptr;
    BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int) override {
        hit = ip->PickNode(hWnd, m, this);
        return hit != nullptr;
    }
    // GetKeyState is negative while a key is down. Returning TRUE ends the mode, and the
    // comparison sees the suffixes too: a plain "End" ends it, "End+shift" would not.
    BOOL Pick(IObjParam*, ViewExp*) override {
        std::string s = hit->GetName();
        if (GetKeyState(VK_SHIFT) < 0) s += "+shift";
        if (GetKeyState(VK_CONTROL) < 0) s += "+ctrl";
        picks.push_back(s);
        return s == "End";
    }
    // The first right click returns FALSE and keeps the mode; the second would end it.
    BOOL RightClick(IObjParam*, ViewExp*) override { return ++rightClicks == 2; }
    void EnterMode(IObjParam*) override { ++entered; }
    void ExitMode(IObjParam*) override { ++exited; }
    HCURSOR GetHitCursor(IObjParam*) override { return hitCursor; }
    HCURSOR GetDefCursor(IObjParam*) override { return defCursor; }
    PickNodeCallback* GetFilter() override { return this; }
    // rfind with position 0 is a prefix test: "Bone01" passes and "Box01" does not. "End" is let
    // through by its full name.
    BOOL Filter(INode* n) override {
        return std::string(n->GetName()).rfind("Bone", 0) == 0 ||
               std::string(n->GetName()) == "End";
    }
};

TEST_F(InterfaceTest, PickModeGetsThePersonsClicksWithTheKeysHeld) {
    node("Bone01");
    node("Box01");
    node("End");
    BonePick pick;
    pick.hitCursor = LoadCursorA(nullptr, IDC_CROSS);
    pick.defCursor = LoadCursorA(nullptr, IDC_ARROW);
    ip->SetPickMode(&pick);
    EXPECT_EQ(pick.entered, 1);
    testsupport::TestUser user;
    // The whole chain hangs on one idle step and runs in order when the host goes idle. The cursor
    // checks follow a refused and an accepted node, so they see the default cursor and then the
    // hit cursor.
    user.expectIdle()
        .pickNode("Bone01", person::SHIFT)
        .pickNode("Box01") // refused by the filter: no pick
        .run([&] { EXPECT_EQ(GetCursor(), pick.defCursor); })
        .pickNode("Bone01", person::CTRL)
        .run([&] { EXPECT_EQ(GetCursor(), pick.hitCursor); })
        .rightClickViewport();
    EXPECT_EQ(HostRunIdle(), 1);
    EXPECT_EQ(pick.picks, (std::vector<std::string>{"Bone01+shift", "Bone01+ctrl"}));
    EXPECT_EQ(ip->GetCurPickMode(), &pick); // the first right click keeps the mode
    // The modifiers are held only for their own pick; a key left down would add a suffix to "End"
    // below and keep the mode alive.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    user.expectIdle().pickNode("End");
    HostRunIdle();
    EXPECT_EQ(ip->GetCurPickMode(), nullptr); // its Pick ended it
    EXPECT_EQ(pick.exited, 1);
    EXPECT_FALSE(person::pickNode("Bone01"));
    EXPECT_EQ(user.transcript()[0], "pick \"Bone01\" Shift -> picked");
    EXPECT_EQ(user.transcript()[1], "pick \"Box01\" -> no hit");
}

// Callback for the select-by-name dialog: filter decides which nodes are listed, doHilite which of
// them start highlighted, and proc receives the choice in place of the scene's selection.
class BoneList : public HitByNameDlgCallback {
public:
    std::vector<std::string> got;
    const TCHAR* dialogTitle() override { return "Select/Deselect Bones"; }
    const TCHAR* buttonText() override { return "OK"; }
    BOOL useFilter() override { return TRUE; }
    int filter(INode* n) override { return std::string(n->GetName()) != "Skin"; }
    BOOL useProc() override { return TRUE; }
    // Appends in the order received and never clears, so a caller that opens the dialog twice must
    // empty got in between.
    void proc(INodeTab& nodes) override {
        for (int i = 0; i < nodes.Count(); ++i) got.push_back(nodes[i]->GetName());
    }
    BOOL doCustomHilite() override { return TRUE; }
    BOOL doHilite(INode* n) override { return std::string(n->GetName()) == "B2"; }
    // Needed for "B2": the test hides that node and still expects it in the list.
    BOOL showHiddenAndFrozen() override { return TRUE; }
};

TEST_F(InterfaceTest, SelectByNameListsFilteredNodesAndHandsBackTheChoice) {
    node("Skin");
    node("B1");
    node("B2")->Hide(TRUE);
    BoneList list;
    testsupport::TestUser user;
    // The choice is given in the reverse of the listed order, which shows that proc gets the nodes
    // as chosen and not as listed.
    user.expectSelectByName("Select/Deselect Bones")
        .listing({"B1", "B2"})
        .highlighting({"B2"})
        .singleChoice(false)
        .choose({"B2", "B1"});
    EXPECT_TRUE(ip->DoHitByNameDialog(&list));
    EXPECT_EQ(list.got, (std::vector<std::string>{"B2", "B1"}));
    EXPECT_EQ(user.transcript().back(),
              "select by name \"Select/Deselect Bones\" \"OK\" multiple [B1, B2*] -> [B2, B1]");
    user.expectSelectByName("Select/Deselect Bones").cancel();
    list.got.clear();
    // On cancel the call returns FALSE and proc is not run, so the emptied list stays empty.
    EXPECT_FALSE(ip->DoHitByNameDialog(&list));
    EXPECT_TRUE(list.got.empty());

    // Without a procedure the host selects the nodes; hidden ones are not listed.
    HitByNameDlgCallback plain;
    user.expectSelectByName("Select by Name").listing({"Skin", "B1"}).choose({"B1"});
    EXPECT_TRUE(ip->DoHitByNameDialog(&plain));
    ASSERT_EQ(ip->GetSelNodeCount(), 1);
    EXPECT_STREQ(ip->GetSelNode(0)->GetName(), "B1");
}

// Counts what the map passes on. The test keeps it on the stack, so DeleteThis only counts and
// must not delete.
class AboutHandler : public ParamMapUserDlgProc {
public:
    int inits = 0, abouts = 0, deleted = 0;
    BOOL DlgProc(TimeValue, IParamMap*, HWND, UINT msg, WPARAM w, LPARAM) override {
        if (msg == WM_INITDIALOG) ++inits;
        if (msg == WM_COMMAND && LOWORD(w) == ID_ABOUT) ++abouts;
        return FALSE;
    }
    void DeleteThis() override { ++deleted; }
};

TEST_F(InterfaceTest, ParameterMapKeepsControlsAndBlockInStep) {
    // The last column is the starting value. Parameter 1 starts at 1 and is not set before the map
    // opens, which is why its check box is found checked.
    ParamBlockDescID descs[] = {{TYPE_FLOAT, nullptr, TRUE, 0, 0.0},
                                {TYPE_INT, nullptr, FALSE, 1, 1.0},
                                {TYPE_INT, nullptr, FALSE, 2, 0.0}};
    IParamBlock* pb = CreateParameterBlock(descs, 3, 1);
    ASSERT_NE(pb, nullptr);
    pb->SetValue(0, 0, 2.5f);
    // The two arrays run in parallel: ID_SMALL stands for 10 and ID_LARGE for 20. The block stores
    // these values, not the button's index.
    const int radios[] = {ID_SMALL, ID_LARGE};
    const int values[] = {10, 20};
    ParamUIDesc ui[] = {
        ParamUIDesc(0, EDITTYPE_FLOAT, ID_EDIT, ID_SPIN, 0.0f, 100.0f, 1.0f),
        ParamUIDesc(1, TYPE_SINGLECHEKBOX, ID_CHECK),
        ParamUIDesc(2, TYPE_RADIO, radios, 2, values),
    };
    IParamMap* map = CreateCPParamMap(ui, 3, pb, ip, testModule(), MAKEINTRESOURCE(IDD_PARAMS),
                                      "Blend modifier", 0);
    ASSERT_NE(map, nullptr);
    HWND h = map->GetHWnd();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ip->GetRollupTitle(h), "Blend modifier");
    EXPECT_EQ(HostWindowText(GetDlgItem(h, ID_EDIT)), "2.500");
    EXPECT_EQ(IsDlgButtonChecked(h, ID_CHECK), BST_CHECKED);

    AboutHandler handler;
    map->SetUserDlgProc(&handler);
    // The dialog was already up when the handler was set, yet the handler still gets its
    // WM_INITDIALOG.
    EXPECT_EQ(handler.inits, 1);
    ASSERT_TRUE(person::click(h, ID_ABOUT));
    EXPECT_EQ(handler.abouts, 1);

    ASSERT_TRUE(person::dragSpinner(h, ID_SPIN, 3));
    // Three steps of 1.0 from 2.5 give 5.5.
    EXPECT_FLOAT_EQ(pb->GetFloat(0, 0), 5.5f);
    ASSERT_TRUE(person::typeText(h, ID_EDIT, "250"));
    EXPECT_FLOAT_EQ(pb->GetFloat(0, 0), 100.0f); // the spinner's limit
    // A change made through the rollup redraws the views (the viewport shows it at once).
    int redraws = ip->GetRedrawCount();
    ASSERT_TRUE(person::click(h, ID_CHECK));
    EXPECT_EQ(pb->GetInt(1, 0), 0);
    EXPECT_GT(ip->GetRedrawCount(), redraws);
    // The block gets 20, the value paired with ID_LARGE.
    ASSERT_TRUE(person::click(h, ID_LARGE));
    EXPECT_EQ(pb->GetInt(2, 0), 20);

    // Changes of the block from elsewhere show in the rollup.
    pb->SetValue(1, 0, 1);
    pb->SetValue(0, 0, 7.0f);
    pb->SetValue(2, 0, 10);
    EXPECT_EQ(IsDlgButtonChecked(h, ID_CHECK), BST_CHECKED);
    EXPECT_EQ(HostWindowText(GetDlgItem(h, ID_EDIT)), "7.000");
    EXPECT_EQ(IsDlgButtonChecked(h, ID_SMALL), BST_CHECKED);

    // Destroying the map removes its page and calls the handler's DeleteThis, but the parameter
    // block stays with the test, which deletes it last.
    DestroyCPParamMap(map);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(ip->NumRollupPages(), 0);
    EXPECT_EQ(handler.deleted, 1);
    pb->DeleteThis();
}

} // namespace
