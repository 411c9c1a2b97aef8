// The GDI subset: memory device contexts and bitmaps, lines with the last pixel left out, fills,
// block copies into a window, painting, and PNG files read back pixel for pixel.
#include "uitest.h"

#include <cstdio>
#include <unistd.h>

namespace {

class GdiTest : public UiTest {};

// Collects the pixels of one colour row by row from the top, so the result is ordered by y first
// and x second.
std::vector<POINT> drawnPixels(HDC dc, int w, int h, COLORREF c) {
    std::vector<POINT> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (GetPixel(dc, x, y) == c) out.push_back(POINT{x, y});
    return out;
}

TEST_F(GdiTest, LinesLeaveOutTheirLastPixel) {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, 8, 8);
    // SelectObject hands back the object it replaces. The old bitmap and pen are kept because the
    // new ones can be deleted only once they are no longer selected.
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    ASSERT_NE(oldBmp, nullptr);
    RECT all{0, 0, 8, 8};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(mem, &all, black);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(mem, red);

    // The lists hold the pixels expected for a line in each direction. For (0,0) to (4,2) the
    // exact heights at x = 1, 2, 3 are 0.5, 1 and 1.5, which give 1, 1 and 2; x = 4 is the end and
    // stays undrawn.
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {1, 1, 5, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {2, 6, 2, 3, {{2, 4}, {2, 5}, {2, 6}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}}, // the half step goes away from the start
        {3, 3, 3, 3, {}},
    };
    for (const Case& c : cases) {
        // Wipes the previous case's line, whose red pixels would otherwise be collected again.
        FillRect(mem, &all, black);
        MoveToEx(mem, c.x0, c.y0, nullptr);
        // LineTo starts at the position set by MoveToEx and moves it to the end point, even though
        // that pixel is not drawn. A following LineTo would draw it as its own first pixel.
        LineTo(mem, c.x1, c.y1);
        std::vector<POINT> got = drawnPixels(mem, 8, 8, RGB(255, 0, 0));
        std::vector<std::pair<int, int>> pairs;
        for (auto& p : got) pairs.emplace_back(p.x, p.y);
        // The scan gives pixels by row while pairs sort by x first, so both sides are sorted
        // before they are compared.
        std::sort(pairs.begin(), pairs.end());
        auto want = c.pixels;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(pairs, want) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
        POINT at;
        GetCurrentPositionEx(mem, &at);
        EXPECT_EQ(at.x, c.x1);
    }
    // Off the bitmap nothing is drawn and nothing breaks.
    MoveToEx(mem, -20, 4, nullptr);
    LineTo(mem, 40, 4);
    // The line from -20 to 40 is clipped, not dropped: column 7, the last on the bitmap, is red.
    // Reading or setting a pixel outside reports an error value.
    EXPECT_EQ(GetPixel(mem, 7, 4), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(mem, 8, 4), CLR_INVALID);
    EXPECT_EQ(SetPixel(mem, 9, 9, 0), COLORREF(-1));

    // Order matters here: pen and bitmap are swapped out before they are deleted, and the context
    // goes last. The black brush was handed to FillRect and not selected, so it needs no swap.
    SelectObject(mem, oldPen);
    EXPECT_FALSE(DeleteObject(bmp)); // still selected
    SelectObject(mem, oldBmp);
    EXPECT_TRUE(DeleteObject(bmp));
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(black));
    DeleteDC(mem);
}

// A viewer-like window: draws into its off-screen bitmap, copies it when it paints.
struct Viewer {
    HDC mem = nullptr;
    HBITMAP bmp = nullptr;
    // Counts the WM_PAINT messages handled, which lets the test tell a repaint from a call that
    // did nothing.
    int paints = 0;
};
// The window procedure finds its viewer through this pointer. It must be set before the window can
// paint and stay valid until the window is destroyed, as it points at a local of the test.
Viewer* viewer = nullptr;

LRESULT CALLBACK viewerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint also marks the window as valid again. Without that the update region would
        // remain and WM_PAINT would keep coming.
        HDC dc = BeginPaint(h, &ps);
        BitBlt(dc, 0, 0, 64, 48, viewer->mem, 0, 0, SRCCOPY);
        EndPaint(h, &ps);
        ++viewer->paints;
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

TEST_F(GdiTest, AViewerWindowShowsItsBitmapAndThePixelsSurviveAPngFile) {
    // A window class stays registered for the whole process and a second registration under its
    // name fails, so the flag lets the test run more than once.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = viewerProc;
        wc.lpszClassName = "GdiTestViewer";
        wc.hInstance = testModule();
        registered = RegisterClassA(&wc) != 0;
    }
    Viewer v;
    viewer = &v;
    HWND w = CreateWindowExA(0, "GdiTestViewer", "", WS_POPUP | WS_VISIBLE, 10, 10, 64, 48, nullptr,
                             nullptr, testModule(), nullptr);
    ASSERT_NE(w, nullptr);
    // The window's context is needed just to create a matching memory context and bitmap, so it is
    // released before the drawing starts.
    HDC screen = GetDC(w);
    v.mem = CreateCompatibleDC(screen);
    v.bmp = CreateCompatibleBitmap(screen, 64, 48);
    ReleaseDC(w, screen);
    SelectObject(v.mem, v.bmp);
    RECT all{0, 0, 64, 48};
    HBRUSH bg = CreateSolidBrush(RGB(0xAF, 0xAF, 0xAF));
    FillRect(v.mem, &all, bg);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 128, 255));
    SelectObject(v.mem, pen);
    // Three points give two lines, (5,5) to (50,10) and on to (20,40). No line leads back to the
    // start.
    POINT tri[] = {{5, 5}, {50, 10}, {20, 40}};
    Polyline(v.mem, tri, 3); // the open polyline of a bone triangle
    // The bottom right corner gets a colour of its own, so a copy that falls short by a row or
    // column would be noticed.
    SetPixel(v.mem, 63, 47, RGB(1, 2, 3));

    // The window was created visible, but its paint waits for the messages to be pumped. By now
    // the bitmap is fully drawn, so the first paint already copies the final picture.
    HostPumpMessages(); // shown: the first paint
    EXPECT_EQ(v.paints, 1);
    // Invalidating just marks the window. UpdateWindow then paints at once, without the message
    // queue, provided that something is marked.
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
    EXPECT_EQ(v.paints, 2);
    UpdateWindow(w); // nothing invalid: no paint
    EXPECT_EQ(v.paints, 2);

    int width, height;
    std::vector<COLORREF> shown, drawn;
    // One set of pixels is read from the window and the other from the bitmap behind it. Both are
    // stored by rows, so pixel (x, y) is at y * 64 + x.
    ASSERT_TRUE(HostWindowPixels(w, &width, &height, shown));
    ASSERT_TRUE(HostBitmapPixels(v.bmp, nullptr, nullptr, drawn));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(shown, drawn);
    EXPECT_EQ(shown[5 * 64 + 5], RGB(0, 128, 255));
    EXPECT_EQ(shown[40 * 64 + 20], RGB(0xAF, 0xAF, 0xAF)); // the polyline's end is left out
    EXPECT_EQ(shown[47 * 64 + 63], RGB(1, 2, 3));

    std::string path = "/tmp/hostui-viewer-" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(HostWriteWindowPng(w, path.c_str()));
    std::vector<COLORREF> back;
    int bw = 0, bh = 0;
    ASSERT_TRUE(HostReadPng(path.c_str(), &bw, &bh, back));
    std::remove(path.c_str());
    EXPECT_EQ(bw, 64);
    EXPECT_EQ(bh, 48);
    EXPECT_EQ(back, drawn);
    EXPECT_FALSE(HostReadPng("/nonexistent/x.png", &bw, &bh, back));

    // The window goes first because its procedure copies from the memory context. Deleting that
    // context frees the bitmap and pen still selected into it, and after that they can be deleted.
    DestroyWindow(w);
    DeleteDC(v.mem);
    DeleteObject(v.bmp);
    DeleteObject(pen);
    DeleteObject(bg);
    viewer = nullptr;
}

TEST_F(GdiTest, DibSectionsImageListsAndBitmapResources) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = 2; // bottom-up rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // The call stores the address of the pixel memory in bits. That memory belongs to the bitmap
    // and is gone once the bitmap is deleted.
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    SelectObject(mem, dib);
    SetPixel(mem, 1, 0, RGB(10, 20, 30)); // top row = the last row in memory
    // With two rows of four pixels the top row starts at index 4, so (1, 0) is at 5. The memory
    // holds red in the higher byte, 0x0A141E, whereas a COLORREF has it in the lowest.
    EXPECT_EQ(static_cast<uint32_t*>(bits)[4 + 1], 0x000A141Eu);
    bi.bmiHeader.biBitCount = 24;
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);

    ResourceTables t;
    // The strip holds two 4 by 2 images side by side. Red is ten times the column and green is the
    // row, so each colour tells where its pixel came from.
    BitmapResource strip{500, 8, 2, {}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) strip.pixels.push_back(RGB(x * 10, y, 0));
    BitmapResource mask{501, 8, 2, std::vector<COLORREF>(16, 0)};
    // Index 5 is row 0, column 5 of the strip, and column 5 is column 1 of the second image. White
    // in the mask means transparent and black means drawn.
    mask.pixels[5] = RGB(255, 255, 255); // image 1, pixel (1, 0) transparent
    t.bitmaps = {strip, mask};
    RegisterResources(testModule(), t);
    HBITMAP image = LoadBitmapA(testModule(), MAKEINTRESOURCE(500));
    HBITMAP imageMask = LoadBitmapA(testModule(), MAKEINTRESOURCE(501));
    ASSERT_NE(image, nullptr);
    BITMAP bm;
    ASSERT_EQ(GetObjectA(image, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 8);
    HIMAGELIST list = ImageList_Create(4, 2, ILC_COLOR24 | ILC_MASK, 2, 0);
    // The width decides how many images are added: 8 / 4 = 2. The result is the index of the first
    // new one, hence 0.
    EXPECT_EQ(ImageList_Add(list, image, imageMask), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    // Pixel (0, 1) of image 1 is column 4, row 1 of the strip: red 4 * 10 = 40, green 1.
    EXPECT_EQ(HostImageListPixel(list, 1, 0, 1), RGB(40, 1, 0));
    EXPECT_EQ(HostImageListPixel(list, 1, 1, 0), CLR_NONE);
    RECT all{0, 0, 4, 2};
    // White differs from the strip's colours, so a pixel skipped by the mask can be told from a
    // drawn one.
    FillRect(mem, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(list, 1, mem, 0, 0, ILD_NORMAL);
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(40, 0, 0));
    EXPECT_EQ(GetPixel(mem, 1, 0), RGB(255, 255, 255)); // masked: left alone
    ImageList_Destroy(list);
    // The DIB section is still selected into this context, so the context has to go before the
    // bitmap can be deleted.
    DeleteDC(mem);
    DeleteObject(dib);
    DeleteObject(image);
    DeleteObject(imageMask);
}

} // namespace
