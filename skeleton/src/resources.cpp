// The library's resources: string table, the rollup, the "Generate Boxes" dialog, the About box
// with its picture, and the link cursor.
//
// The About picture is drawn when the tables are built: the utility's name in a block font over
// a night-blue gradient, a bent chain of bones each wrapped in the box the utility makes for it,
// and the contact badge in the About box's hot rectangle; its colours are reduced to a 6 x 6 x 6
// cube, as a 256-colour picture.
#include "foundation/aboutbox.h"
#include "foundation/artwork.h"
#include "foundation/utility.h"
#include "skeleton/skeleton.h"

#include <algorithm>
#include <cmath>

using namespace foundation;

namespace skeletonutil {

namespace {

using artwork::mix;

constexpr int ABOUT_W = 547, ABOUT_H = 256;

BitmapResource aboutPicture() {
    artwork::Canvas cv(ABOUT_W, ABOUT_H);
    const COLORREF TOP = RGB(16, 24, 56), BOTTOM = RGB(64, 84, 132);
    for (int y = 0; y < ABOUT_H; ++y)
        for (int x = 0; x < ABOUT_W; ++x) cv.plot(x, y, mix(TOP, BOTTOM, y / double(ABOUT_H - 1)));

    artwork::drawText(cv, "SKELETON", 24, 24, 5, RGB(236, 232, 214),
                      artwork::TextShadow{RGB(8, 12, 28), 3});

    // The chain of joints; every bone but the first gets its box.
    const double joints[][2] = {{318, 222}, {352, 150}, {430, 118}, {486, 60}, {530, 36}};
    constexpr int JOINTS = 5;
    const COLORREF BOX_FILL = RGB(60, 150, 170), BOX_EDGE = RGB(120, 230, 240);
    const COLORREF BONE = RGB(232, 222, 190), JOINT = RGB(250, 246, 230);
    for (int y = 0; y < ABOUT_H; ++y)
        for (int x = 0; x < ABOUT_W; ++x) {
            for (int b = 1; b + 1 < JOINTS; ++b) {
                double ax = joints[b][0], ay = joints[b][1];
                double bx = joints[b + 1][0], by = joints[b + 1][1];
                double len = std::hypot(bx - ax, by - ay);
                double ux = (bx - ax) / len, uy = (by - ay) / len;
                // Box coordinates: along the bone and across it.
                double s = (x - ax) * ux + (y - ay) * uy, q = -(x - ax) * uy + (y - ay) * ux;
                const double half = 13;
                if (s >= 0 && s <= len && std::fabs(q) <= half) {
                    bool edge = s < 2 || s > len - 2 || std::fabs(q) > half - 2;
                    cv.plot(x, y, edge ? BOX_EDGE : mix(cv.at(x, y), BOX_FILL, 0.55));
                }
            }
            for (int b = 0; b + 1 < JOINTS; ++b) {
                double d = artwork::distanceToSegment(x, y, joints[b][0], joints[b][1],
                                                      joints[b + 1][0], joints[b + 1][1]);
                if (d <= 3.0) cv.plot(x, y, BONE);
            }
            for (const auto& j : joints)
                if (std::hypot(x - j[0], y - j[1]) <= 6.0) cv.plot(x, y, JOINT);
        }

    // The contact badge fills the hot rectangle: a light card with a ring.
    artwork::drawContactBadge(cv, ABOUT_HOT_RECT,
                              {RGB(120, 230, 240), RGB(244, 244, 236), RGB(40, 70, 140)});

    // 256 colours: every channel on six levels.
    artwork::reduceToColourCube(cv, 6, 6, 6);
    return BitmapResource{IDB_SKELETON_ABOUT, ABOUT_W, ABOUT_H, std::move(cv.pixels)};
}

DialogResource rollup() {
    DialogResource d{IDD_SKELETON_ROLLUP, "", 0, 0, 108, 96, WS_CHILD | WS_VISIBLE, {}};
    d.items = {
        rc::cText("For use with Tendral MAX", IDC_STATIC, 4, 4, 100, 8),
        rc::lText("1.", IDC_STATIC, 6, 18, 10, 8),
        rc::lText("Select Bones", IDC_STATIC, 18, 18, 86, 8),
        rc::lText("2.", IDC_STATIC, 6, 34, 10, 8),
        customButton("Generate Boxes", IDC_GENERATE_BOXES, 18, 32, 84, 12),
        rc::lText("3.", IDC_STATIC, 6, 52, 10, 8),
        rc::lText("Use generated boxes as", IDC_STATIC, 18, 52, 86, 8),
        rc::lText("bones for Tendral MAX", IDC_STATIC, 18, 61, 86, 8),
        customButton("About", IDC_SKELETON_ABOUT_BUTTON, 29, 78, 50, 12),
    };
    return d;
}

DialogResource generateBoxesDialog() {
    DialogResource d{IDD_BXBW,
                     "Generate Boxes",
                     0,
                     0,
                     138,
                     76,
                     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                     {}};
    d.items = {
        rc::lText("Selected bones:", IDC_STATIC, 8, 8, 60, 8),
        rc::lText("", IDC_BXBW_COUNT, 72, 8, 58, 8),
        rc::lText("Box width:", IDC_STATIC, 8, 24, 60, 8),
        rc::editText(IDC_BXBW_WIDTH, 72, 22, 58, 12),
        rc::lText("Name prefix:", IDC_STATIC, 8, 40, 60, 8),
        rc::editText(IDC_BXBW_PREFIX, 72, 38, 58, 12),
        rc::defPushButton("OK", IDC_BXBW_OK, 14, 56, 50, 14),
        rc::pushButton("Cancel", IDC_BXBW_CANCEL, 74, 56, 50, 14),
    };
    return d;
}

} // namespace

ResourceTables skeletonResources() {
    ResourceTables t;
    t.strings = {
        {IDS_DEGENERATE_BONES, "Selected bones are degenerate|Bones should not have zero length"},
        {IDS_NO_NODES_SELECTED, "No nodes selected|Select some bones first"},
        {IDS_NO_BONES_FOUND, "No bones found|Select some bones first"},
        {IDS_BOX_NOT_CREATED, "Failed to create box object|for bone %s"},
        {IDS_DEFAULT_PREFIX, "Skeleton"},
        {IDS_INVALID_WIDTH, "Invalid witdh value|Width = %g"},
    };
    t.dialogs = {rollup(), generateBoxesDialog(),
                 AboutDialogTemplate(IDB_SKELETON_ABOUT, IDC_SKELETON_BUILD_DATE)};
    t.bitmaps = {aboutPicture()};
    t.cursors = {linkCursorResource(IDC_SKELETON_LINK)};
    return t;
}

} // namespace skeletonutil
