// The library's resources: string table, the rollup, the options dialog, the About box with its
// picture, and the link cursor.
//
// The About picture is drawn when the tables are built: the utility's name in a block font over
// a dusk gradient, and an arm frozen in five poses from dim to bright, as frames of a range
// snapshot, with the contact badge in the About box's hot rectangle; its colours are reduced to
// a 6 x 6 x 6 cube, as a 256-colour picture.
#include "foundation/aboutbox.h"
#include "foundation/artwork.h"
#include "foundation/utility.h"
#include "stillmesh/stillmesh.h"

#include <algorithm>
#include <cmath>

using namespace foundation;

namespace stillmeshutil {

namespace {

using artwork::distanceToSegment;
using artwork::mix;

constexpr int ABOUT_W = 547, ABOUT_H = 256;

BitmapResource aboutPicture() {
    artwork::Canvas cv(ABOUT_W, ABOUT_H);
    const COLORREF TOP = RGB(40, 20, 60), BOTTOM = RGB(150, 80, 70);
    for (int y = 0; y < ABOUT_H; ++y)
        for (int x = 0; x < ABOUT_W; ++x) cv.plot(x, y, mix(TOP, BOTTOM, y / double(ABOUT_H - 1)));

    artwork::drawText(cv, "STILLMESH", 24, 24, 5, RGB(250, 236, 210),
                      artwork::TextShadow{RGB(20, 8, 30), 3});

    // Five frames of an arm lifting its forearm, the last one brightest; each is an upper arm
    // and a forearm as rounded bars with a hand at the end.
    const COLORREF DIM = RGB(90, 60, 90), BRIGHT = RGB(255, 220, 170);
    for (int f = 0; f < 5; ++f) {
        double sx = 306 + f * 46, sy = 214;
        double a1 = -1.25 + 0.08 * f, a2 = a1 + 0.35 + 0.3 * f;
        double ex = sx + 52 * std::cos(a1), ey = sy + 52 * std::sin(a1);
        double hx = ex + 44 * std::cos(a2), hy = ey + 44 * std::sin(a2);
        COLORREF c = mix(DIM, BRIGHT, f / 4.0);
        COLORREF edge = mix(c, RGB(0, 0, 0), 0.45);
        int x0 = int(std::min({sx, ex, hx})) - 14, x1 = int(std::max({sx, ex, hx})) + 14;
        int y0 = int(std::min({sy, ey, hy})) - 14, y1 = int(std::max({sy, ey, hy})) + 14;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double d = std::min({distanceToSegment(x, y, sx, sy, ex, ey) - 9.0,
                                     distanceToSegment(x, y, ex, ey, hx, hy) - 7.0,
                                     std::hypot(x - hx, y - hy) - 8.0});
                if (d <= 0) cv.plot(x, y, d > -1.5 ? edge : c);
            }
    }

    // The contact badge fills the hot rectangle: a light card with a ring.
    artwork::drawContactBadge(cv, ABOUT_HOT_RECT,
                              {RGB(255, 200, 120), RGB(250, 244, 236), RGB(120, 50, 90)});

    // 256 colours: every channel on six levels.
    artwork::reduceToColourCube(cv, 6, 6, 6);
    return BitmapResource{IDB_STILLMESH_ABOUT, ABOUT_W, ABOUT_H, std::move(cv.pixels)};
}

DialogResource rollup() {
    DialogResource d{IDD_STILLMESH_ROLLUP, "", 0, 0, 108, 26, WS_CHILD | WS_VISIBLE, {}};
    d.items = {
        customButton("Stillmesh", IDC_STILLMESH_RUN, 4, 7, 62, 12),
        customButton("About", IDC_STILLMESH_ABOUT_BUTTON, 70, 7, 34, 12),
    };
    return d;
}

DialogResource optionsDialog() {
    DialogResource d{
        IDD_SP_OPT, "Stillmesh", 0, 0, 256, 119, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
        {}};
    d.items = {
        rc::groupBox("Stillmesh", IDC_STATIC, 4, 2, 248, 94),
        rc::lText("Node", IDC_STATIC, 12, 16, 24, 8),
        rc::editText(IDC_SP_NODE, 40, 14, 150, 12, ES_READONLY),
        rc::pushButton("Select", IDC_SP_SELECT, 196, 14, 48, 12),
        rc::radioButton("Single", IDC_SP_SINGLE, 12, 34, 50, 10, WS_GROUP | WS_TABSTOP),
        rc::radioButton("Range", IDC_SP_RANGE, 12, 48, 50, 10),
        rc::lText("From", IDC_STATIC, 70, 48, 20, 8),
        rc::editText(IDC_SP_FROM, 92, 46, 36, 12),
        rc::lText("To", IDC_STATIC, 134, 48, 24, 8),
        rc::editText(IDC_SP_TO, 160, 46, 36, 12),
        rc::lText("Step", IDC_STATIC, 70, 66, 20, 8),
        rc::editText(IDC_SP_STEP, 92, 64, 36, 12),
        rc::lText("Copies", IDC_STATIC, 134, 66, 24, 8),
        rc::editText(IDC_SP_COPIES, 160, 64, 36, 12),
        rc::checkBox("Reset Transform", IDC_SP_RESET, 12, 80, 80, 10),
        rc::defPushButton("OK", IDC_SP_OK, 140, 100, 50, 14),
        rc::pushButton("Cancel", IDC_SP_CANCEL, 196, 100, 50, 14),
    };
    return d;
}

} // namespace

ResourceTables stillmeshResources() {
    ResourceTables t;
    t.strings = {
        {IDS_NOT_GEOMETRY, "Node %s|doesn't refer to geometrical object"},
        {IDS_NO_MESH, "Can't get mesh|Node %s"},
        {IDS_NO_SNAPSHOT, "Can't snapshot|Node %s"},
        {IDS_ROLLUP_TITLE, "Stillmesh"},
        {IDS_SELECT_BUTTON, "Select"},
        {IDS_SELECT_TITLE, "Select node for Stillmesh"},
        {IDS_BAD_FROM, "Parameter out of range|From"},
        {IDS_BAD_TO, "Parameter out of range|To"},
        {IDS_BAD_COPIES, "Parameter out of range|Copies"},
        {IDS_BAD_STEP, "Parameter out of range|Step"},
        {IDS_NO_NODE, "No node selected|Select a mesh node first"},
    };
    t.dialogs = {rollup(), optionsDialog(),
                 AboutDialogTemplate(IDB_STILLMESH_ABOUT, IDC_STILLMESH_BUILD_DATE)};
    t.bitmaps = {aboutPicture()};
    t.cursors = {linkCursorResource(IDC_STILLMESH_LINK)};
    return t;
}

} // namespace stillmeshutil
