// Resource IDs of the Stillmesh utility: dialogs, controls, cursor, bitmap and strings. The
// program and the tests drive its windows by these.
#pragma once

enum : int {
    IDD_STILLMESH_ROLLUP = 101,
    IDD_SP_OPT = 102, // the options dialog
    IDD_STILLMESH_ABOUT = 106,
    IDB_STILLMESH_ABOUT = 130,
    IDC_STILLMESH_LINK = 6009, // cursor

    // Rollup.
    IDC_STILLMESH_RUN = 1000,
    IDC_STILLMESH_ABOUT_BUTTON = 1001,
    // About box.
    IDC_STILLMESH_BUILD_DATE = 1009,
    // Options dialog.
    IDC_SP_OK = 1007,
    IDC_SP_CANCEL = 1008,
    IDC_SP_SINGLE = 1009,
    IDC_SP_RANGE = 1010,
    IDC_SP_FROM = 1012,
    IDC_SP_TO = 1014,
    IDC_SP_COPIES = 1016,
    IDC_SP_STEP = 1018,
    IDC_SP_NODE = 1020,
    IDC_SP_SELECT = 1021,
    IDC_SP_RESET = 1022,

    // Strings.
    IDS_NOT_GEOMETRY = 6,
    IDS_NO_MESH = 7,
    IDS_NO_SNAPSHOT = 8,
    IDS_ROLLUP_TITLE = 9,
    IDS_SELECT_BUTTON = 10,
    IDS_SELECT_TITLE = 11,
    IDS_BAD_FROM = 12,
    IDS_BAD_TO = 13,
    IDS_BAD_COPIES = 14,
    IDS_BAD_STEP = 15,
    IDS_NO_NODE = 17,
};
