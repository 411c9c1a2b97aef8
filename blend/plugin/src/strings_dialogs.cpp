// The Blend plug-in's string table and dialog templates (sizes in dialog units), and all its
// tables together.
#include "blendplugin/resource.h"
#include "blendplugin/resources.h"
#include "foundation/aboutbox.h"
#include "host/custctrl.h"

using namespace foundation;

namespace blendplugin {

// Builds the texts and the two dialog templates, then joins them with the cursor and the picture
// into one set of tables for start-up to register. Texts and controls are tied to the modifier by
// ID alone, so an ID used here must match the one its parameter map or text lookup uses.
std::vector<StringResource> blendStrings() {
    return {
        {IDS_TENSION, "Tension"},
        {IDS_CONCAVE_ONLY, "Concave zones only"},
        {IDS_FLIP_NORMALS, "Flip normals"},
        {IDS_SELECTED_ONLY, "Selected vertices only"},
        {IDS_FREEZE_BOUNDARY, "Freeze boundary"},
        {IDS_ROLLUP_TITLE, "Blend modifier"},
        {IDS_OBJECT_NAME, "Blend"},
        {IDS_CLASS_NAME, "Blend Mod"},
        {IDS_DESC_NAME, "Blend"},
        {IDS_CATEGORY, "Parameter Change"},
        {IDS_LIB_DESCRIPTION, "Blend Modifier - Verandel, http://www.tendral.example.org"},
        {IDS_WORKING, "modifier working"},
    };
}

std::vector<DialogResource> blendDialogs() {
    DialogResource rollup{IDD_BLEND_ROLLUP, "", 0, 0, 108, 94, WS_CHILD | WS_VISIBLE, {}};
    // The spinner starts one unit right of the edit field (40 + 46 = 86, then 87). Check boxes
    // follow every 13 units; the last ends at 77 + 10 = 87 of the 94 available, so another row
    // needs a taller dialog.
    rollup.items = {
        rc::pushButton("About", IDC_ABOUT, 4, 4, 100, 12),
        rc::lText("Tension", IDC_STATIC, 8, 24, 30, 8),
        rc::control("", IDC_TENSION_EDIT, CUSTEDITWINDOWCLASS, WS_TABSTOP, 40, 22, 46, 10),
        rc::control("", IDC_TENSION_SPIN, SPINNERWINDOWCLASS, 0, 87, 22, 8, 10),
        rc::checkBox("Concave zones only", IDC_CONCAVE_ONLY, 8, 38, 96, 10),
        rc::checkBox("Freeze boundary", IDC_FREEZE_BOUNDARY, 8, 51, 96, 10),
        rc::checkBox("Flip normals", IDC_FLIP_NORMALS, 8, 64, 96, 10),
        rc::checkBox("Selected vertices only", IDC_SELECTED_ONLY, 8, 77, 96, 10),
    };
    return {rollup, AboutDialogTemplate(IDB_ABOUT, IDC_BUILD_DATE)};
}

const ResourceTables& blendResources() {
    // Initialised by position: empty braces hold the places of tables without entries. Building
    // inside the function also ensures the cursor rows, a global of another source file, aren't
    // read during static initialisation.
    static const ResourceTables tables{blendStrings(), blendDialogs(), {},
                                       blendCursors(), blendBitmaps(), {}};
    return tables;
}

} // namespace blendplugin
