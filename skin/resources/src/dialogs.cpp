// Dialog templates of the skin plug-in: the five rollups of the command panel and the modal
// dialogs. Sizes are in dialog units.
#include "foundation/aboutbox.h"
#include "host/commctrl.h"
#include "host/custctrl.h"
#include "skinres/resource.h"
#include "skinres/resources.h"

namespace skinres {

using namespace foundation;

namespace {

// Child windows without caption, border or title: the command panel supplies the frame. The five
// templates using this style are all 108 units wide with their content between x = 4 and x = 104,
// so a new control has to fit that column.
constexpr DWORD ROLLUP_STYLE = WS_CHILD | WS_VISIBLE;
// WS_SYSMENU puts the close box in the title bar. In a standard Windows dialog it arrives as
// WM_COMMAND with IDCANCEL, so a dialog procedure handles it together with the Cancel button.
constexpr DWORD MODAL_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// An up-down control that sits in its edit's right edge and shows its position there.
constexpr DWORD BUDDY_UPDOWN =
    UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS;

// The window class must be registered before a dialog using it is created; Windows otherwise fails
// the creation of the whole dialog, not just of this control. The same holds for the other custom
// control classes used below.
DialogItem custButton(const std::string& text, int id, int x, int y, int cx, int cy) {
    return rc::control(text, id, CUSTBUTTONWINDOWCLASS, WS_TABSTOP, x, y, cx, cy);
}
DialogItem custEdit(int id, int x, int y, int cx, int cy) {
    return rc::control("", id, CUSTEDITWINDOWCLASS, WS_TABSTOP, x, y, cx, cy);
}
// Nothing in the template ties a spinner to its edit, unlike upDown with its automatic buddy. The
// pair is only placed side by side and needs linking by id at run time. No WS_TABSTOP is passed,
// so the Tab key stops at the edit and not here.
DialogItem spinner(int id, int x, int y, int cx, int cy) {
    return rc::control("", id, SPINNERWINDOWCLASS, 0, x, y, cx, cy);
}
DialogItem swatch(int id, int x, int y, int cx, int cy) {
    return rc::control("", id, COLORSWATCHWINDOWCLASS, WS_TABSTOP, x, y, cx, cy);
}
// With the default style, UDS_AUTOBUDDY takes the preceding window in z-order as buddy, which is
// the item listed just before this one. The edit must therefore come directly before its up-down;
// an item inserted between them would become the buddy. UDS_ALIGNRIGHT then moves the control to
// the buddy's right edge, so x and y matter little. UDS_NOTHOUSANDS writes 1200 rather than 1,200.
// The template holds no range; that has to be set at run time.
DialogItem upDown(int id, int x, int y, int cx, int cy, DWORD style = BUDDY_UPDOWN) {
    return rc::control("", id, UPDOWN_CLASS, style, x, y, cx, cy);
}
// ES_READONLY blocks typing only: the user can still select and copy the text, and the program can
// still set it.
DialogItem readOnlyEdit(int id, int x, int y, int cx, int cy) {
    return rc::editText(id, x, y, cx, cy, ES_READONLY);
}

// Six 12 x 12 icon buttons in a row from x.
void iconRow(std::vector<DialogItem>& items, const int (&ids)[6], int x, int y) {
    // The pitch of 16 leaves gaps of 4. From x = 10 the buttons start at 10, 26, 42, 58, 74 and
    // 90, and the last ends at 102, inside a group box that ends at 104. Fewer than six ids in a
    // braced list still compile, and the remaining buttons then get id 0.
    for (int i = 0; i < 6; ++i) items.push_back(custButton("", ids[i], x + 16 * i, y, 12, 12));
}

// The height of 98 is fitted to the content: the last group box ends at 77 + 20 = 97. A row added
// below needs a larger height too, or it is cut off.
DialogResource mainRollup() {
    DialogResource d{IDD_MAIN_ROLLUP, "", 0, 0, 108, 98, ROLLUP_STYLE, {}};
    // Group boxes are only drawn frames, not parents. Positions are relative to the dialog, so
    // moving a box means moving its controls by the same amount: "Edit" spans y 2 to 28 and its
    // buttons 12 to 24.
    d.items = {
        rc::groupBox("Edit", IDC_STATIC, 4, 2, 100, 26),
        custButton("Bone", IDC_BONE_LEVEL, 10, 12, 42, 12),
        custButton("Vertex", IDC_VERTEX_LEVEL, 56, 12, 42, 12),
        rc::groupBox("Bones", IDC_STATIC, 4, 30, 100, 34),
        custButton("Assign", IDC_ASSIGN, 10, 39, 42, 11),
        custButton("Refresh", IDC_MAIN_REFRESH, 56, 39, 42, 11),
        custButton("Show", IDC_SHOW_BONES, 10, 51, 42, 11),
        custButton("Hide", IDC_HIDE_BONES, 56, 51, 42, 11),
        rc::checkBox("Use stack", IDC_USE_STACK, 8, 66, 46, 10),
        rc::checkBox("Visualize", IDC_VISUALIZE, 56, 66, 46, 10),
        rc::groupBox("Jiggling", IDC_STATIC, 4, 77, 100, 20),
        rc::checkBox("Inertia", IDC_INERTIA, 8, 85, 44, 10),
        rc::checkBox("Oscillation", IDC_OSCILLATION, 54, 85, 48, 10),
    };
    return d;
}

// A grid of two columns, at x = 4 and x = 56, with rows 13 units apart; the last row ends at 29 +
// 11 = 40 of the 42 units.
DialogResource parametersRollup() {
    DialogResource d{IDD_PARAMETERS_ROLLUP, "", 0, 0, 108, 42, ROLLUP_STYLE, {}};
    d.items = {
        custButton("Refresh", IDC_P_REFRESH, 4, 3, 48, 11),
        custButton("Options", IDC_P_OPTIONS, 56, 3, 48, 11),
        custButton("About", IDC_P_ABOUT, 4, 16, 48, 11),
        custButton("Info", IDC_P_INFO, 56, 16, 48, 11),
        custButton("Export", IDC_P_EXPORT, 4, 29, 48, 11),
        custButton("Import", IDC_P_IMPORT, 56, 29, 48, 11),
    };
    return d;
}

DialogResource bonesRollup() {
    DialogResource d{IDD_BONES_ROLLUP, "", 0, 0, 108, 93, ROLLUP_STYLE, {}};
    // The influence group box and its two labels have ids of their own, so code can reach them one
    // by one; items with the shared IDC_STATIC cannot be told apart by id.
    d.items = {
        custButton("Visualize Viewer", IDC_VISUALIZE_VIEWER, 4, 3, 100, 12),
        rc::groupBox("Edit Bones Influence", IDC_INFLUENCE_GROUP, 4, 17, 100, 47),
        rc::lText("Falloff, %", IDC_FALLOFF_LABEL, 8, 29, 40, 8),
        custEdit(IDC_FALLOFF_EDIT, 50, 27, 40, 10),
        spinner(IDC_FALLOFF_SPIN, 91, 27, 8, 10),
        rc::lText("Strength", IDC_STRENGTH_LABEL, 8, 41, 40, 8),
        custEdit(IDC_STRENGTH_EDIT, 50, 39, 40, 10),
        spinner(IDC_STRENGTH_SPIN, 91, 39, 8, 10),
        custButton("Apply", IDC_APPLY, 8, 51, 44, 11),
        custButton("Real-Time", IDC_REAL_TIME, 56, 51, 44, 11),
        rc::groupBox("Select", IDC_STATIC, 4, 66, 100, 25),
    };
    // This has to follow the assignment to d.items above, which replaces the whole list. At y 75
    // to 87 the row lies inside the "Select" box, which spans 66 to 91.
    iconRow(d.items,
            {IDC_SELECT_ALL_BONES, IDC_DESELECT_ALL_BONES, IDC_INVERT_BONES, IDC_PICK_BONES,
             IDC_PICK_UNLINKED_BONES, IDC_BONES_BY_NAME},
            10, 75);
    return d;
}

DialogResource verticesRollup() {
    DialogResource d{IDD_VERTICES_ROLLUP, "", 0, 0, 108, 112, ROLLUP_STYLE, {}};
    // The items are appended in steps from top to bottom because the order of the list is also the
    // Tab order of the dialog.
    iconRow(d.items,
            {IDC_SELECT_ALL_VERTICES, IDC_DESELECT_ALL_VERTICES, IDC_INVERT_VERTICES, IDC_EXCLUDE,
             IDC_INCLUDE, IDC_UNLINKED_VERTICES},
            10, 3);
    d.items.push_back(rc::groupBox("Bone Selection", IDC_BONE_SELECTION_GROUP, 4, 17, 100, 25));
    // Same six commands in the same order as the icon row of bonesRollup, but with separate IDC_V_
    // ids, so each rollup's buttons are handled on their own.
    iconRow(d.items,
            {IDC_V_SELECT_ALL_BONES, IDC_V_DESELECT_ALL_BONES, IDC_V_INVERT_BONES, IDC_V_PICK_BONES,
             IDC_V_PICK_UNLINKED_BONES, IDC_V_BONES_BY_NAME},
            10, 26);
    // Pushed one by one, since assigning a list to d.items here would drop the two icon rows and
    // the group box added above.
    for (DialogItem item : {
             custButton("Reset", IDC_RESET, 4, 45, 48, 11),
             custButton("Report", IDC_REPORT, 56, 45, 48, 11),
             custButton("Show Verts", IDC_SHOW_VERTS, 4, 58, 48, 11),
             custButton("Effects", IDC_EFFECTS, 56, 58, 48, 11),
             custButton("Hide / Show Mesh", IDC_HIDE_SHOW_MESH, 4, 71, 100, 11),
             custButton("Set Weight, %", IDC_SET_WEIGHT, 4, 85, 56, 11),
             custEdit(IDC_SET_WEIGHT_EDIT, 63, 85, 30, 11),
             spinner(IDC_SET_WEIGHT_SPIN, 94, 85, 8, 11),
             custButton("Show Zone, %", IDC_SHOW_ZONE, 4, 99, 56, 11),
             custEdit(IDC_SHOW_ZONE_EDIT, 63, 99, 30, 11),
             spinner(IDC_SHOW_ZONE_SPIN, 94, 99, 8, 11),
         })
        d.items.push_back(item);
    return d;
}

DialogResource invalidRollup() {
    DialogResource d{IDD_INVALID_ROLLUP, "", 0, 0, 108, 39, ROLLUP_STYLE, {}};
    // The text wraps inside its rectangle. 100 units hold about 25 average characters, so these 94
    // characters need about four lines, and 32 units are four lines of 8. A longer message needs a
    // taller rectangle and rollup.
    d.items = {rc::cText("This instance of modifier is invalid because it has been applied to "
                         "multiple or grouped nodes.",
                         IDC_INVALID_TEXT, 4, 4, 100, 32)};
    return d;
}

// The common About box of the plug-ins, with the skin plug-in's picture and date control.
DialogResource aboutDialog() {
    // Layout, title and the dialog's own id come from the shared template; only the picture and
    // the date control are named here.
    return AboutDialogTemplate(IDB_ABOUT, IDC_ABOUT_DATE);
}

DialogResource includeDialog() {
    DialogResource d{
        IDD_INCLUDE, "Include Selected Vertices into Selected Bones", 0, 0, 210, 94, MODAL_STYLE,
        {}};
    // Labels sit 2 units below the top of their edits (10 against 8, 26 against 24), which centres
    // 8-unit text beside a 12-unit edit. The other modal dialogs mostly use the same offset.
    d.items = {
        rc::lText("Vertices selected", IDC_STATIC, 8, 10, 64, 8),
        readOnlyEdit(IDC_INC_VERTS_SELECTED, 76, 8, 44, 12),
        rc::cText("of", IDC_STATIC, 122, 10, 12, 8),
        readOnlyEdit(IDC_INC_VERTS_TOTAL, 136, 8, 44, 12),
        rc::lText("Bones selected", IDC_STATIC, 8, 26, 64, 8),
        readOnlyEdit(IDC_INC_BONES_SELECTED, 76, 24, 44, 12),
        rc::cText("of", IDC_STATIC, 122, 26, 12, 8),
        readOnlyEdit(IDC_INC_BONES_TOTAL, 136, 24, 44, 12),
        rc::checkBox("Exclude non-selected vertices from selected bones",
                     IDC_INC_EXCLUDE_UNSELECTED_VERTS, 8, 44, 194, 10),
        rc::checkBox("Exclude selected vertices from non-selected bones",
                     IDC_INC_EXCLUDE_FROM_UNSELECTED_BONES, 8, 57, 194, 10),
        rc::defPushButton("OK", IDOK, 98, 74, 50, 14),
        rc::pushButton("Cancel", IDCANCEL, 152, 74, 50, 14),
    };
    return d;
}

DialogResource bonesLimitDialog() {
    DialogResource d{
        IDD_BONES_LIMIT, "Tendral: Effects: Bones Limit", 0, 0, 186, 78, MODAL_STYLE, {}};
    // ES_NUMBER keeps typed characters to digits but does not prevent an empty field or a number
    // out of range, so the value needs checking when it is read.
    d.items = {
        rc::lText("Number of the most influential bones to be allowed for each vertex", IDC_STATIC,
                  8, 6, 170, 18),
        rc::editText(IDC_LIMIT_EDIT, 8, 28, 44, 12, ES_NUMBER),
        upDown(IDC_LIMIT_SPIN, 52, 28, 10, 12),
        rc::checkBox("Apply to selected vertices only", IDC_LIMIT_SELECTED_ONLY, 8, 45, 170, 10),
        rc::defPushButton("OK", IDOK, 74, 60, 50, 14),
        rc::pushButton("Cancel", IDCANCEL, 128, 60, 50, 14),
    };
    return d;
}

DialogResource optionsDialog() {
    DialogResource d{IDD_OPTIONS, "Tendral Options menu", 0, 0, 195, 194, MODAL_STYLE, {}};
    // The two up-downs behave differently. The width one has no buddy flags, so it stays at x =
    // 140, against the edit's right edge, and never writes to the edit by itself. The tolerance
    // one uses the default style, so it moves into its edit and writes its position there.
    d.items = {
        rc::groupBox("General", IDC_STATIC, 4, 4, 187, 68),
        rc::lText("Minimum Width", IDC_STATIC, 10, 17, 66, 8),
        rc::editText(IDC_MINIMUM_WIDTH, 80, 15, 60, 12),
        // Only the arrow's direction is used: each click scales the width by 10.
        upDown(IDC_MINIMUM_WIDTH_SPIN, 140, 15, 10, 12, UDS_ARROWKEYS),
        rc::lText("Tolerance, %", IDC_STATIC, 10, 33, 66, 8),
        rc::editText(IDC_TOLERANCE, 80, 31, 60, 12),
        upDown(IDC_TOLERANCE_SPIN, 140, 31, 10, 12),
        rc::checkBox("\"Old\" Bounding Box Method", IDC_OLD_BOUNDING_BOX, 10, 47, 176, 10),
        rc::checkBox("\"Old\" Bounding Box Method for Biped bones", IDC_OLD_BOUNDING_BOX_BIPED, 10,
                     58, 176, 10),
        rc::groupBox("Colors", IDC_STATIC, 4, 75, 187, 98),
        rc::lText("Selected Bones", IDC_STATIC, 10, 86, 62, 8),
        swatch(IDC_COLOR_SELECTED_BONES, 10, 96, 50, 12),
        rc::lText("Visualize\n\rBackground", IDC_STATIC, 10, 116, 62, 16),
        swatch(IDC_COLOR_BACKGROUND, 10, 134, 50, 12),
        rc::lText("Visualize\n\rGradient:", IDC_STATIC, 90, 84, 62, 16),
    };
    // The gradient column, 100 % at the top, then the excluded colour.
    static const char* const labels[7] = {"100%", "", "", "", "", "0%", "Excl"};
    // Rows are 10 units apart with swatches 9 high, so y runs from 101 to 161 and the last swatch
    // ends at 170, inside the "Colors" box that ends at 173.
    for (int i = 0; i < 7; ++i) {
        // The gradient ids count downwards: i = 0 gives IDC_COLOR_GRADIENT_100 and i = 5, the "0%"
        // swatch, the id five below it. The six ids must stay consecutive in resource.h, or
        // swatches get the wrong ids.
        int id = i < 6 ? IDC_COLOR_GRADIENT_100 - i : IDC_COLOR_EXCLUDED;
        int y = 101 + 10 * i;
        d.items.push_back(swatch(id, 90, y, 44, 9));
        // An empty label adds no text item, so the four swatches between "100%" and "0%" stand
        // alone.
        if (labels[i][0]) d.items.push_back(rc::lText(labels[i], IDC_STATIC, 138, y + 1, 30, 8));
    }
    d.items.push_back(rc::defPushButton("OK", IDOK, 83, 177, 50, 14));
    d.items.push_back(rc::pushButton("Cancel", IDCANCEL, 139, 177, 50, 14));
    return d;
}

// This dialog has neither OK nor Cancel; it is closed with the title bar's close box or the Esc
// key, both of which reach the dialog procedure as IDCANCEL.
DialogResource statusDialog() {
    DialogResource d{IDD_STATUS, "Tendral 2 Modifier", 0, 0, 369, 86, MODAL_STYLE, {}};
    d.items.push_back(rc::groupBox("Current Status", IDC_STATIC, 4, 3, 361, 79));
    // Pairs a caption with the id of the read-only edit that shows its value. The caption itself
    // never changes, so it gets IDC_STATIC.
    struct Field {
        const char* label;
        int id;
    };
    static const Field left[4] = {{"Applied to:", IDC_STATUS_APPLIED_TO},
                                  {"Faces:", IDC_STATUS_FACES},
                                  {"Vertices:", IDC_STATUS_VERTICES},
                                  {"Selected vertices:", IDC_STATUS_SELECTED_VERTICES}};
    static const Field right[4] = {{"Bones:", IDC_STATUS_BONES},
                                   {"Selected bones:", IDC_STATUS_SELECTED_BONES},
                                   {"Hidden bones:", IDC_STATUS_HIDDEN_BONES},
                                   {"Master Time:", IDC_STATUS_MASTER_TIME}};
    // One index walks both tables, so left and right must keep the same length as the loop. Rows
    // start at y = 15, 31, 47 and 63; a fifth would end at 91, beyond the dialog's height of 86.
    for (int row = 0; row < 4; ++row) {
        int y = 15 + 16 * row;
        d.items.push_back(rc::lText(left[row].label, IDC_STATIC, 10, y + 2, 64, 8));
        d.items.push_back(readOnlyEdit(left[row].id, 76, y, 104, 12));
        d.items.push_back(rc::lText(right[row].label, IDC_STATIC, 190, y + 2, 60, 8));
        d.items.push_back(readOnlyEdit(right[row].id, 252, y, 106, 12));
    }
    return d;
}

// Without WS_CAPTION and WS_SYSMENU the window has no title bar and no close box, which is why its
// menu bar carries an Exit item.
DialogResource viewerWindow() {
    // Sized and placed over the active viewport when it opens; its menu is attached then.
    return DialogResource{IDD_VIEWER, "", 0, 0, 200, 150, WS_POPUP | WS_BORDER, {}};
}

DialogResource exportAnimationDialog() {
    DialogResource d{
        IDD_EXPORT_ANIMATION, "Tendral: Export: Animation", 0, 0, 174, 170, MODAL_STYLE, {}};
    // The user can pick an entry but not type one. The entries are not part of the template and
    // have to be added at run time.
    const DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL;
    // The combo boxes' height of 74 includes the opened list, so their rectangles may overlap
    // although the rows are only 15 units apart. The up-downs are listed at x = 76, left of their
    // edits, but their alignment style moves them to the edits' right edge.
    d.items = {
        rc::groupBox("Animation Range", IDC_STATIC, 2, 3, 170, 59),
        rc::lText("From frame", IDC_STATIC, 6, 14, 42, 8),
        rc::editText(IDC_EXP_FROM, 86, 11, 81, 14, ES_NUMBER),
        upDown(IDC_EXP_FROM_SPIN, 76, 11, 9, 14),
        rc::lText("To frame", IDC_STATIC, 6, 30, 42, 8),
        rc::editText(IDC_EXP_TO, 86, 27, 81, 14, ES_NUMBER),
        upDown(IDC_EXP_TO_SPIN, 76, 27, 9, 14),
        rc::lText("Step", IDC_STATIC, 6, 46, 42, 8),
        rc::editText(IDC_EXP_STEP, 86, 43, 81, 14, ES_NUMBER),
        upDown(IDC_EXP_STEP_SPIN, 76, 43, 9, 14),
        rc::groupBox("Export Options", IDC_STATIC, 2, 65, 170, 85),
        rc::lText("Output Mode", IDC_STATIC, 6, 76, 68, 8),
        rc::comboBox(IDC_EXP_OUTPUT_MODE, 86, 73, 81, 74, list),
        rc::lText("Transform matrices", IDC_STATIC, 6, 91, 68, 8),
        rc::comboBox(IDC_EXP_REPRESENTATION, 86, 88, 81, 74, list),
        rc::comboBox(IDC_EXP_TRANSFORM_SYSTEM, 86, 103, 81, 74, list),
        rc::lText("Euler Angle Order", IDC_STATIC, 6, 121, 68, 8),
        rc::comboBox(IDC_EXP_EULER_ORDER, 86, 118, 81, 74, list),
        rc::lText("Angles", IDC_STATIC, 6, 136, 68, 8),
        rc::comboBox(IDC_EXP_ANGLE_UNITS, 86, 133, 81, 74, list),
        rc::defPushButton("OK", IDOK, 68, 153, 50, 14),
        rc::pushButton("Cancel", IDCANCEL, 122, 153, 50, 14),
    };
    return d;
}

DialogResource selectByMaterialDialog() {
    DialogResource d{IDD_SELECT_BY_MATERIAL,
                     "Tendral: Select Vertices by Face Material ID",
                     0,
                     0,
                     222,
                     66,
                     MODAL_STYLE,
                     {}};
    // Only the material ID is limited to digits; the selection set name takes free text and may be
    // left empty.
    d.items = {
        rc::lText("Material ID", IDC_STATIC, 6, 9, 50, 8),
        rc::editText(IDC_MAT_ID, 60, 7, 50, 12, ES_NUMBER),
        upDown(IDC_MAT_ID_SPIN, 110, 7, 10, 12),
        rc::checkBox("Clear Selection", IDC_MAT_CLEAR_SELECTION, 130, 8, 86, 10),
        rc::lText("Selection Set Name", IDC_STATIC, 6, 27, 72, 8),
        rc::editText(IDC_MAT_SET_NAME, 80, 25, 136, 12),
        rc::defPushButton("OK", IDOK, 110, 46, 50, 14),
        rc::pushButton("Cancel", IDCANCEL, 166, 46, 50, 14),
    };
    return d;
}

} // namespace

// A template becomes part of the plug-in's tables only by being listed here. Each call builds all
// of them anew and returns them by value; skinResources calls this once and keeps the result for
// the life of the program.
std::vector<DialogResource> skinDialogs() {
    return {mainRollup(),
            parametersRollup(),
            bonesRollup(),
            verticesRollup(),
            invalidRollup(),
            aboutDialog(),
            includeDialog(),
            bonesLimitDialog(),
            optionsDialog(),
            statusDialog(),
            viewerWindow(),
            exportAnimationDialog(),
            selectByMaterialDialog()};
}

} // namespace skinres
