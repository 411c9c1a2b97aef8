// Resource IDs of the Blend plug-in: string table, dialogs, controls, cursor and bitmap.
#pragma once

// Strings.
constexpr unsigned IDS_TENSION = 1;
constexpr unsigned IDS_CONCAVE_ONLY = 2;
constexpr unsigned IDS_FLIP_NORMALS = 3;
constexpr unsigned IDS_SELECTED_ONLY = 4;
constexpr unsigned IDS_FREEZE_BOUNDARY = 5;
constexpr unsigned IDS_ROLLUP_TITLE = 6; // also the sub-animatable's name
constexpr unsigned IDS_OBJECT_NAME = 7;  // also the progress prompt's first word
constexpr unsigned IDS_CLASS_NAME = 8;   // the modifier's class name
constexpr unsigned IDS_DESC_NAME = 9;    // the class descriptor's class name
constexpr unsigned IDS_CATEGORY = 10;
constexpr unsigned IDS_LIB_DESCRIPTION = 11;
constexpr unsigned IDS_WORKING = 12; // middle of the progress prompt

// Dialogs.
constexpr int IDD_BLEND_ROLLUP = 101;
constexpr int IDD_ABOUT = 106;

// Rollup controls.
constexpr int IDC_FREEZE_BOUNDARY = 1001;
constexpr int IDC_FLIP_NORMALS = 1002;
constexpr int IDC_SELECTED_ONLY = 1003;
constexpr int IDC_CONCAVE_ONLY = 1004;
constexpr int IDC_ABOUT = 1005;
constexpr int IDC_TENSION_SPIN = 1007;
constexpr int IDC_TENSION_EDIT = 1008;
// The About box's build-date text.
constexpr int IDC_BUILD_DATE = 1009;

// The link cursor of the About box (hot spot at (3, 0)) and the About picture.
constexpr int IDCUR_LINK = 6009;
constexpr int IDB_ABOUT = 130;
