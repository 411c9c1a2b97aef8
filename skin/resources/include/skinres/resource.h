// Resource IDs of the skin plug-in: string table entries, dialog templates with their
// controls, menus, cursors, bitmaps and the accelerator table. The tables themselves are in
// skinres/resources.h.
#pragma once

// ---- String table -------------------------------------------------------------------------

// Library, class and panel names.
constexpr unsigned IDS_LIB_DESCRIPTION = 10033;
// The %s makes this a format: a call such as skinMessage(style, IDS_INPUT_ERROR, path) has to
// supply exactly one C string, and neither the ID nor the compiler checks that it does.
constexpr unsigned IDS_INPUT_ERROR = 10034; // "Tendral|Input Error\n\rReading file\n\r%s"
constexpr unsigned IDS_WRITE_ERROR = 10035; // "Output Error|Writing file\n\r%s"
constexpr unsigned IDS_CLASS_NAME = 10036;
constexpr unsigned IDS_CATEGORY = 10037;
constexpr unsigned IDS_ROLLUP_MAIN = 10038;
constexpr unsigned IDS_ROLLUP_PARAMETERS = 10039;
constexpr unsigned IDS_ROLLUP_BONES = 10040;
constexpr unsigned IDS_ROLLUP_VERTICES = 10041;
constexpr unsigned IDS_SELECT_FILE_TO_READ = 10042;
constexpr unsigned IDS_SELECT_FILE_TO_SAVE = 10043;
constexpr unsigned IDS_INVALID_INSTANCE = 10044;
constexpr unsigned IDS_PARAM_INERTIA = 10045;
constexpr unsigned IDS_PARAM_OSCILLATION = 10046;
constexpr unsigned IDS_PARAM_USESTACK = 10047;
constexpr unsigned IDS_LEVEL_VERTEX = 10048; // "Vertex": sub-object level and button text
constexpr unsigned IDS_LEVEL_BONE = 10049;   // "Bone"
constexpr unsigned IDS_ASSIGN_BONES_TITLE = 10050;
constexpr unsigned IDS_SELECT_BONES_TITLE = 10051;
constexpr unsigned IDS_OK = 10052;
constexpr unsigned IDS_REASSIGN_BONES = 10053;

// Messages.
constexpr unsigned IDS_NO_BONES = 10061;
// Message numbers have gaps and are interleaved with the sections below: 10070 to 10122 are panel
// texts, yet 10155 is back in this list. Check a new number against the whole string table, not
// just its neighbours here.
constexpr unsigned IDS_BONES_NOT_FOUND = 10066;
constexpr unsigned IDS_CANCEL = 10155;
constexpr unsigned IDS_RESET_EXCLUSION_QUESTION = 10208;
constexpr unsigned IDS_NO_BONES_SELECTED = 10209;
constexpr unsigned IDS_EXCLUDE_ALL_BONES_QUESTION = 10210;
constexpr unsigned IDS_CANT_GET_MESH = 10211;
constexpr unsigned IDS_NO_MEMORY = 10212;
constexpr unsigned IDS_NO_VERTICES_SELECTED = 10213;
constexpr unsigned IDS_FORCED_WEIGHT_QUESTION = 10237;
constexpr unsigned IDS_CANT_OPEN_OUTPUT = 10244;
constexpr unsigned IDS_CANT_OPEN_INPUT = 10250;
constexpr unsigned IDS_UNKNOWN_FILE_VERSION = 10251;
constexpr unsigned IDS_WRONG_BONE = 10252;
constexpr unsigned IDS_RESET_WEIGHTS_QUESTION = 10263;
constexpr unsigned IDS_REPORT_ONE = 10264;
// Not adjacent to IDS_REPORT_ONE (10264 against 10267), so choose between the two by name and not
// by adding one to the first.
constexpr unsigned IDS_REPORT_MANY = 10267;
constexpr unsigned IDS_EQUALIZE_QUESTION = 10273;
constexpr unsigned IDS_EXPORT_FROM_AFTER_TO = 10291;
constexpr unsigned IDS_EXPORT_BAD_STEP = 10292;
constexpr unsigned IDS_EXPORT_INTERVAL_QUESTION = 10293;
constexpr unsigned IDS_BONE_PROMPT = 10297;
constexpr unsigned IDS_CANT_CREATE_SET = 10319;
constexpr unsigned IDS_ALL_SETS_USED = 10321;
constexpr unsigned IDS_MATERIAL_REPORT = 10322;
constexpr unsigned IDS_SET_EXISTS = 10323;

// Texts and tooltips of the panel's controls.
constexpr unsigned IDS_TIP_BONE_MODE = 10070;
constexpr unsigned IDS_TIP_VERTEX_MODE = 10071;
// From here a control's text is followed by its tooltip at text + 1, as in 10072 and 10073. The
// rule holds up to 10085 and resumes at IDS_RESET; the entries in between have a tooltip only.
constexpr unsigned IDS_ASSIGN = 10072;
constexpr unsigned IDS_TIP_ASSIGN = 10073;
constexpr unsigned IDS_REFRESH = 10074;
constexpr unsigned IDS_TIP_REFRESH_REDRAW = 10075;
constexpr unsigned IDS_SHOW = 10076;
constexpr unsigned IDS_TIP_SHOW_BONES = 10077;
constexpr unsigned IDS_HIDE = 10078;
constexpr unsigned IDS_TIP_HIDE_BONES = 10079;
constexpr unsigned IDS_VISUALIZE_VIEWER = 10080;
constexpr unsigned IDS_TIP_VISUALIZE_VIEWER = 10081;
constexpr unsigned IDS_APPLY = 10082;
constexpr unsigned IDS_TIP_APPLY = 10083;
constexpr unsigned IDS_REAL_TIME = 10084;
constexpr unsigned IDS_TIP_REAL_TIME = 10085;
// The twelve IDs from here to 10097 run in the order of the ICON_ indices at the end of this
// header, so tooltip = 10086 + icon index. ICON_EXCLUDE is 9, which gives 10095, IDS_TIP_EXCLUDE.
// Reordering one list breaks the match with the other.
constexpr unsigned IDS_TIP_SELECT_ALL_BONES = 10086;
constexpr unsigned IDS_TIP_DESELECT_ALL_BONES = 10087;
constexpr unsigned IDS_TIP_INVERT_BONES = 10088;
constexpr unsigned IDS_TIP_PICK_BONES = 10089;
constexpr unsigned IDS_TIP_PICK_UNLINKED_BONES = 10090;
constexpr unsigned IDS_TIP_BONES_BY_NAME = 10091;
constexpr unsigned IDS_TIP_SELECT_ALL_VERTICES = 10092;
constexpr unsigned IDS_TIP_DESELECT_ALL_VERTICES = 10093;
constexpr unsigned IDS_TIP_INVERT_VERTICES = 10094;
constexpr unsigned IDS_TIP_EXCLUDE = 10095;
constexpr unsigned IDS_TIP_INCLUDE = 10096;
// One string serves two places, so rewording it for the tooltip also changes the menu.
constexpr unsigned IDS_UNLINKED_VERTICES = 10097; // tooltip and bone menu entry
constexpr unsigned IDS_RESET = 10098;
constexpr unsigned IDS_TIP_RESET = 10099;
constexpr unsigned IDS_REPORT = 10100;
constexpr unsigned IDS_TIP_REPORT = 10101;
constexpr unsigned IDS_SHOW_VERTS = 10102;
constexpr unsigned IDS_TIP_SHOW_VERTS = 10103;
constexpr unsigned IDS_HIDE_SHOW_MESH = 10104;
constexpr unsigned IDS_TIP_HIDE_SHOW_MESH = 10105;
constexpr unsigned IDS_SET_WEIGHT = 10106;
constexpr unsigned IDS_TIP_SET_WEIGHT = 10107;
constexpr unsigned IDS_SHOW_ZONE = 10108;
constexpr unsigned IDS_TIP_SHOW_ZONE = 10109;
constexpr unsigned IDS_EFFECTS = 10110;
constexpr unsigned IDS_TIP_EFFECTS = 10111;
// A tooltip without a text of its own. It shifts the pairs after it: up to here texts have even
// numbers, from IDS_OPTIONS on odd ones. Text + 1 still finds the tooltip.
constexpr unsigned IDS_TIP_REFRESH_ALL = 10112;
constexpr unsigned IDS_OPTIONS = 10113;
constexpr unsigned IDS_TIP_OPTIONS = 10114;
constexpr unsigned IDS_ABOUT = 10115;
constexpr unsigned IDS_TIP_ABOUT = 10116;
constexpr unsigned IDS_INFO = 10117;
constexpr unsigned IDS_TIP_INFO = 10118;
constexpr unsigned IDS_EXPORT = 10119;
constexpr unsigned IDS_TIP_EXPORT = 10120;
constexpr unsigned IDS_IMPORT = 10121;
constexpr unsigned IDS_TIP_IMPORT = 10122;

// Popup menu entries.
constexpr unsigned IDS_MENU_SELECT = 10130;
constexpr unsigned IDS_MENU_DESELECT = 10131;
constexpr unsigned IDS_MENU_SELECT_ONLY = 10132;
constexpr unsigned IDS_MENU_EXCLUDED = 10133;
constexpr unsigned IDS_MENU_INCLUDED = 10134;
constexpr unsigned IDS_MENU_MAXIMUM_ZONE = 10135;
constexpr unsigned IDS_MENU_SELECT_ZONE_ONLY = 10136;
constexpr unsigned IDS_MENU_EXCLUDE = 10137;
constexpr unsigned IDS_MENU_INCLUDE = 10138;
constexpr unsigned IDS_MENU_RESET_EXCLUSION = 10139;
constexpr unsigned IDS_MENU_RESET_WEIGHTS = 10140;
constexpr unsigned IDS_MENU_SELECTED = 10141;
constexpr unsigned IDS_MENU_ALL = 10142;
constexpr unsigned IDS_MENU_BONES_LIMIT = 10143;
constexpr unsigned IDS_MENU_EQUALIZE = 10144;
// The end of the consecutive menu run: the next number, 10146, is the first Euler order name, so a
// further menu entry needs a number from elsewhere, as the ones below have.
constexpr unsigned IDS_MENU_SELECT_BY_FACE_ID = 10145;
constexpr unsigned IDS_UNLINKED_BONES = 10222;
constexpr unsigned IDS_VISUALIZE_ONE = 10224;
constexpr unsigned IDS_RETURN_TO_MAX = 10231;
// The entries here are grouped by use, not sorted: 10290 stands before 10249. The numbers cannot
// serve as a range for the menu strings.
constexpr unsigned IDS_VISUALIZE_ALL = 10290;
constexpr unsigned IDS_MENU_TND_FILE = 10249;
constexpr unsigned IDS_MENU_STRUCTURE = 10274;
constexpr unsigned IDS_MENU_ANIMATION = 10283;

// Colour picker titles.
constexpr unsigned IDS_COLOR_SELECTED_BONES = 10230;
constexpr unsigned IDS_COLOR_GRADIENT = 10308;
constexpr unsigned IDS_COLOR_BACKGROUND = 10309;

// File dialog filter descriptions.
constexpr unsigned IDS_FILTER_TND_OPEN = 10160;
constexpr unsigned IDS_FILTER_TND_SAVE = 10161;
constexpr unsigned IDS_FILTER_STRUCTURE = 10162;
constexpr unsigned IDS_FILTER_ANIMATION = 10163;

// Names of the animation export settings, in the index order of each list.
constexpr unsigned IDS_MODE_MESH_ABSOLUTE = 10193; // output modes 0, 1, 2
// The name of a list entry is the first ID of its list plus the index: output mode 1 is 10193 + 1
// = 10194. The same holds for the units, systems and representations below, so entries must stay
// consecutive and in index order.
constexpr unsigned IDS_MODE_BONES = 10194;
constexpr unsigned IDS_MODE_MESH_BONE_SPACE = 10195;
constexpr unsigned IDS_UNITS_DEGREES = 10196; // angle units 0, 1
constexpr unsigned IDS_UNITS_RADIANS = 10197;
constexpr unsigned IDS_SYSTEM_ABSOLUTE = 10198; // transform systems 0, 1
constexpr unsigned IDS_SYSTEM_RELATIVE = 10199;
constexpr unsigned IDS_REPR_MATRIX = 10200; // representations 0, 1
constexpr unsigned IDS_REPR_EULER = 10201;
// Only the first order is named; the others are reached by adding the code, so searching for a
// constant will not find them. Code 2 is 10148. The numbers up to 10154 have to stay free of other
// strings, and a code of 9 would already land on IDS_CANCEL, 10155.
constexpr unsigned IDS_EULER_ORDER_FIRST = 10146; // "XYZ" .. "ZXZ": 10146 + order code

// Comments of the text exports.
constexpr unsigned IDS_CMT_BONE_COUNT = 10170;
constexpr unsigned IDS_CMT_VERTEX_COUNT = 10171;
constexpr unsigned IDS_CMT_BONES_LIST = 10172;
constexpr unsigned IDS_CMT_PARENT_INDEX = 10173;
constexpr unsigned IDS_CMT_NO_PARENT = 10174;
constexpr unsigned IDS_CMT_BONE_DIMENSIONS = 10175;
constexpr unsigned IDS_CMT_BONE_TRANSFORM = 10176;
constexpr unsigned IDS_CMT_NODE_TRANSFORM = 10177;
constexpr unsigned IDS_CMT_VERTEX_LIST = 10178;
constexpr unsigned IDS_CMT_VERTEX_POSITION = 10179;
constexpr unsigned IDS_CMT_VERTEX_BONE_COUNT = 10180;
constexpr unsigned IDS_CMT_WEIGHT_HEADER = 10181;
constexpr unsigned IDS_CMT_FRAME_COUNT = 10182;
constexpr unsigned IDS_CMT_EXPORT_MODE = 10183;
constexpr unsigned IDS_CMT_TRANSFORM_SYSTEM = 10184;
constexpr unsigned IDS_CMT_REPRESENTATION = 10185;
constexpr unsigned IDS_CMT_EULER_ORDER = 10186;
constexpr unsigned IDS_CMT_ANGLE_UNITS = 10187;
constexpr unsigned IDS_CMT_FROM_FRAME = 10188;
constexpr unsigned IDS_CMT_TO_FRAME = 10189;
constexpr unsigned IDS_CMT_STEP = 10190;
constexpr unsigned IDS_CMT_WORLD_VERTEX = 10191;
// The comment strings fill 10170 to 10192 without a gap and the output mode names start at 10193,
// so this block cannot grow at its end.
constexpr unsigned IDS_CMT_BONE_GROUP = 10192;

// ---- Dialog templates -------------------------------------------------------------------------

constexpr int IDD_ABOUT = 106;
// Two number ranges are in use, 106 to 142 and 7002 to 7035. The order within them carries no
// meaning, so refer to a template by name.
constexpr int IDD_BONES_LIMIT = 123;
constexpr int IDD_MAIN_ROLLUP = 139;
constexpr int IDD_BONES_ROLLUP = 140;
constexpr int IDD_PARAMETERS_ROLLUP = 141;
constexpr int IDD_VERTICES_ROLLUP = 142;
constexpr int IDD_INVALID_ROLLUP = 7002;
constexpr int IDD_INCLUDE = 7028;
constexpr int IDD_STATUS = 7029;
constexpr int IDD_VIEWER = 7032;
constexpr int IDD_EXPORT_ANIMATION = 7033;
constexpr int IDD_OPTIONS = 7034;
constexpr int IDD_SELECT_BY_MATERIAL = 7035;

// About dialog.
constexpr int IDC_ABOUT_DATE = 1163;

// Main rollup.
constexpr int IDC_BONE_LEVEL = 1019;
// Control IDs are unique only within their own dialog. The value 1020 is this button in the main
// rollup, IDC_VISUALIZE_VIEWER in the "Bones" rollup and IDC_STATUS_HIDDEN_BONES in the status
// dialog, so a handler has to know which window a command came from.
constexpr int IDC_VERTEX_LEVEL = 1020;
constexpr int IDC_ASSIGN = 1144;
constexpr int IDC_SHOW_BONES = 1146;
constexpr int IDC_HIDE_BONES = 1147;
constexpr int IDC_INERTIA = 1148;
constexpr int IDC_OSCILLATION = 1149;
constexpr int IDC_USE_STACK = 1150;
constexpr int IDC_VISUALIZE = 1151;
constexpr int IDC_MAIN_REFRESH = 1152;

// "Bones" rollup.
constexpr int IDC_VISUALIZE_VIEWER = 1020;
constexpr int IDC_SELECT_ALL_BONES = 1021;
constexpr int IDC_BONES_BY_NAME = 1022;
constexpr int IDC_PICK_BONES = 1023;
constexpr int IDC_INVERT_BONES = 1042;
constexpr int IDC_PICK_UNLINKED_BONES = 1043;
constexpr int IDC_FALLOFF_EDIT = 1044;
constexpr int IDC_FALLOFF_SPIN = 1045;
constexpr int IDC_STRENGTH_EDIT = 1046;
constexpr int IDC_DESELECT_ALL_BONES = 1047;
// The spinner is two above its edit field, since 1047 between them is a button. Falloff uses edit
// + 1, so the partner of a field cannot be computed by one rule.
constexpr int IDC_STRENGTH_SPIN = 1048;
constexpr int IDC_APPLY = 1078;
constexpr int IDC_INFLUENCE_GROUP = 1080;
constexpr int IDC_REAL_TIME = 1089;
constexpr int IDC_FALLOFF_LABEL = 1097;
constexpr int IDC_STRENGTH_LABEL = 1098;

// "Vertices" rollup.
constexpr int IDC_SET_WEIGHT = 1027;
constexpr int IDC_SHOW_ZONE = 1030;
constexpr int IDC_EXCLUDE = 1032;
constexpr int IDC_INCLUDE = 1033;
constexpr int IDC_EFFECTS = 1034;
constexpr int IDC_RESET = 1035;
constexpr int IDC_SELECT_ALL_VERTICES = 1036;
constexpr int IDC_SHOW_VERTS = 1037;
constexpr int IDC_REPORT = 1038;
constexpr int IDC_UNLINKED_VERTICES = 1039;
constexpr int IDC_INVERT_VERTICES = 1048;
constexpr int IDC_DESELECT_ALL_VERTICES = 1049;
// Here the spinner comes before its edit field: 1055 with 1056, and 1057 with 1058 for the zone.
constexpr int IDC_SET_WEIGHT_SPIN = 1055;
constexpr int IDC_SET_WEIGHT_EDIT = 1056;
constexpr int IDC_SHOW_ZONE_SPIN = 1057;
constexpr int IDC_SHOW_ZONE_EDIT = 1058;
constexpr int IDC_HIDE_SHOW_MESH = 1088;
// A second set of the bone selection buttons, with numbers separate from those of the "Bones"
// rollup. The six IDs follow the bone icons, so icon index = ID - 1150: IDC_V_PICK_BONES gives 3,
// ICON_PICK_BONES. The "Bones" rollup's own IDs have no such order.
constexpr int IDC_V_SELECT_ALL_BONES = 1150;
constexpr int IDC_V_DESELECT_ALL_BONES = 1151;
constexpr int IDC_V_INVERT_BONES = 1152;
constexpr int IDC_V_PICK_BONES = 1153;
constexpr int IDC_V_PICK_UNLINKED_BONES = 1154;
constexpr int IDC_V_BONES_BY_NAME = 1155;
constexpr int IDC_BONE_SELECTION_GROUP = 1156;

// "Parameters" rollup.
constexpr int IDC_P_ABOUT = 1015;
constexpr int IDC_P_INFO = 1026;
constexpr int IDC_P_OPTIONS = 1027;
constexpr int IDC_P_EXPORT = 1028;
constexpr int IDC_P_REFRESH = 1029;
constexpr int IDC_P_IMPORT = 1030;

// Invalid-instance rollup.
constexpr int IDC_INVALID_TEXT = 1001;

// Include dialog.
constexpr int IDC_INC_VERTS_SELECTED = 1100;
constexpr int IDC_INC_VERTS_TOTAL = 1101;
constexpr int IDC_INC_BONES_SELECTED = 1102;
constexpr int IDC_INC_BONES_TOTAL = 1103;
constexpr int IDC_INC_EXCLUDE_UNSELECTED_VERTS = 1104;
constexpr int IDC_INC_EXCLUDE_FROM_UNSELECTED_BONES = 1105;

// Bones Limit dialog.
constexpr int IDC_LIMIT_EDIT = 1120;
constexpr int IDC_LIMIT_SPIN = 1121;
constexpr int IDC_LIMIT_SELECTED_ONLY = 1122;

// Options dialog.
constexpr int IDC_COLOR_SELECTED_BONES = 1128;
constexpr int IDC_COLOR_BACKGROUND = 1129;
constexpr int IDC_COLOR_EXCLUDED = 1130;
constexpr int IDC_COLOR_GRADIENT_0 = 1131; // 1131 .. 1136: 0 % .. 100 %
// The last colour button, inclusive: 1136 - 1131 + 1 makes six. The colour index is the ID minus
// 1131, so the IDs between the two ends must stay unused by other controls of this dialog.
constexpr int IDC_COLOR_GRADIENT_100 = 1136;
constexpr int IDC_MINIMUM_WIDTH = 1138;
constexpr int IDC_TOLERANCE = 1139;
// The spinners are in the opposite order to their fields: 1140 belongs to 1139, while 1141 belongs
// to 1138.
constexpr int IDC_TOLERANCE_SPIN = 1140;
constexpr int IDC_MINIMUM_WIDTH_SPIN = 1141;
constexpr int IDC_OLD_BOUNDING_BOX = 1161;
constexpr int IDC_OLD_BOUNDING_BOX_BIPED = 1162;

// Current status dialog.
constexpr int IDC_STATUS_APPLIED_TO = 1013;
constexpr int IDC_STATUS_FACES = 1014;
constexpr int IDC_STATUS_VERTICES = 1015;
constexpr int IDC_STATUS_SELECTED_VERTICES = 1016;
constexpr int IDC_STATUS_BONES = 1017;
constexpr int IDC_STATUS_MASTER_TIME = 1018;
constexpr int IDC_STATUS_SELECTED_BONES = 1019;
constexpr int IDC_STATUS_HIDDEN_BONES = 1020;

// Animation export dialog.
constexpr int IDC_EXP_OUTPUT_MODE = 1005;
// The four selection controls from here on do not follow the order of the name lists in the string
// table: representation comes second here and last there. Pair each control with its list by name.
constexpr int IDC_EXP_REPRESENTATION = 1006;
constexpr int IDC_EXP_EULER_ORDER = 1007;
constexpr int IDC_EXP_ANGLE_UNITS = 1008;
constexpr int IDC_EXP_TRANSFORM_SYSTEM = 1009;
constexpr int IDC_EXP_FROM = 1108;
// In this dialog each spinner is its edit field plus one: 1108 and 1109, 1110 and 1111, 1112 and
// 1113.
constexpr int IDC_EXP_FROM_SPIN = 1109;
constexpr int IDC_EXP_TO = 1110;
constexpr int IDC_EXP_TO_SPIN = 1111;
constexpr int IDC_EXP_STEP = 1112;
constexpr int IDC_EXP_STEP_SPIN = 1113;

// Select vertices by face material ID.
constexpr int IDC_MAT_ID_SPIN = 1157;
constexpr int IDC_MAT_ID = 1158;
constexpr int IDC_MAT_SET_NAME = 1159;
constexpr int IDC_MAT_CLEAR_SELECTION = 1160;

// ---- Menus, accelerators, cursors, bitmaps ----------------------------------------------------

constexpr int IDR_VIEWER_MENU = 125;
constexpr int ID_VIEWER_SELECT_ALL = 40020;
constexpr int ID_VIEWER_SELECT_NONE = 40021;
constexpr int ID_VIEWER_SELECT_INVERT = 40022;
constexpr int ID_VIEWER_SELECT_LIST = 40023;
constexpr int ID_VIEWER_VISUALIZE_ONE = 40024;
constexpr int ID_VIEWER_VISUALIZE_ALL = 40025;
// The value of the Win32 IDCANCEL, which a dialog also sends for the Escape key, so the menu entry
// and that key arrive as the same command.
constexpr int ID_VIEWER_EXIT = 2;

constexpr int IDR_ACCELERATORS = 135; // V: command 1020 of the "Bones" rollup

constexpr int IDCUR_PICK_OVER_BONE = 6001;     // hand and bone, tip at x 11
// The variant shown over a bone has no fixed distance from the plain one: it is one lower for this
// pair and the V pair, but one higher for the U pair. Switch between them by name.
constexpr int IDCUR_PICK = 6002;               // hand and bone, tip at x 3
constexpr int IDCUR_WAIT = 6003;               // hourglass
constexpr int IDCUR_UNLINKED = 6004;           // hand with U and bone, tip at x 3
constexpr int IDCUR_UNLINKED_OVER_BONE = 6005; // the same, tip at x 11
constexpr int IDCUR_VIEW_OVER_BONE = 6006;     // hand with V and bone, tip at x 11
constexpr int IDCUR_VIEW = 6007;               // the same, tip at x 3
constexpr int IDCUR_DISK_WAIT = 6008;          // hourglass with a disk
constexpr int IDCUR_LINK = 6009;               // pointing hand
constexpr int IDCUR_FIRST = 6001;
// Both ends belong to the range, so it holds nine cursors, and a cursor added as 6010 falls
// outside it until this value is raised.
constexpr int IDCUR_LAST = 6009;

// skinBitmaps makes the strip 16 * ICON_COUNT = 192 pixels wide and places icon i at x = 16 * i.
// ICON_EXCLUDE, index 9, covers columns 144 to 159.
constexpr int IDB_ICONS = 126;     // twelve 16 x 16 panel icons side by side
// Needed because unused pixels of the strip are black, like the outlines of the icons: only the
// mask tells the two apart.
constexpr int IDB_ICON_MASK = 127; // their mask: white where transparent
constexpr int IDB_ABOUT = 130;

// Indices of the panel icons in IDB_ICONS.
constexpr int ICON_SELECT_ALL_BONES = 0;
// An index is both the position in the strip and the case that draws the icon, so renumbering
// moves the picture along with the name. Code that relies on the parallel tooltip and control IDs
// has to be changed with it.
constexpr int ICON_DESELECT_ALL_BONES = 1;
constexpr int ICON_INVERT_BONES = 2;
constexpr int ICON_PICK_BONES = 3;
constexpr int ICON_UNLINKED_BONES = 4;
constexpr int ICON_BONES_BY_NAME = 5;
// The first three vertex icons repeat the order of the bone icons six places further on: invert is
// 2 for bones and 8 for vertices.
constexpr int ICON_SELECT_ALL_VERTICES = 6;
constexpr int ICON_DESELECT_ALL_VERTICES = 7;
constexpr int ICON_INVERT_VERTICES = 8;
constexpr int ICON_EXCLUDE = 9;
constexpr int ICON_INCLUDE = 10;
constexpr int ICON_UNLINKED_VERTICES = 11;
// Sets the strip and mask width and the number of icons drawn. Raising it without a new case in
// icon() leaves the added slot wholly transparent, since an untouched canvas sets no pixel.
constexpr int ICON_COUNT = 12;
