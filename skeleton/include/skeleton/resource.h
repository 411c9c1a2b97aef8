// Resource IDs of the Skeleton utility: dialogs, controls, cursor, bitmap and strings. The
// program and the tests drive its windows by these.
#pragma once

enum : int {
    IDD_SKELETON_ROLLUP = 101,
    IDD_BXBW = 102, // the "Generate Boxes" dialog
    IDD_SKELETON_ABOUT = 106,
    IDB_SKELETON_ABOUT = 130,
    IDC_SKELETON_LINK = 6009, // cursor

    // Rollup.
    IDC_SKELETON_ABOUT_BUTTON = 1000,
    IDC_GENERATE_BOXES = 1002,
    // Generate Boxes dialog.
    IDC_BXBW_OK = 1005,
    IDC_BXBW_CANCEL = 1006,
    IDC_BXBW_COUNT = 1008,
    IDC_BXBW_WIDTH = 1010,
    IDC_BXBW_PREFIX = 1012,
    // About box.
    IDC_SKELETON_BUILD_DATE = 1009,

    // Strings (the table has no entry 1).
    IDS_DEGENERATE_BONES = 2,
    IDS_NO_NODES_SELECTED = 3,
    IDS_NO_BONES_FOUND = 4,
    IDS_BOX_NOT_CREATED = 5,
    IDS_DEFAULT_PREFIX = 6,
    IDS_INVALID_WIDTH = 7,
};
