// The fixture of the user-interface tests: a clean window manager, the controls registered,
// and the tests' own resources under a module handle of their own.
#pragma once

#include "host/commctrl.h"
#include "host/custctrl.h"
#include "host/gdi.h"
#include "host/plugins.h"
#include "host/resources.h"
#include "host/win.h"
#include "hostuser_gtest.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

constexpr DWORD MODAL_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

inline HINSTANCE testModule() {
    static HINSTANCE h = CreateModuleHandle("hostui-tests");
    return h;
}

// A dialog procedure that hands every message to the test's function of the moment.
inline std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>& testDialogHandler() {
    static std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> f;
    return f;
}
inline INT_PTR CALLBACK testDialogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto& f = testDialogHandler();
    if (f) return f(h, m, w, l);
    if (m == WM_INITDIALOG) return TRUE;
    if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        EndDialog(h, LOWORD(w));
        return TRUE;
    }
    return FALSE;
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostResetWindowManager();
        HostSetScreenSize(1280, 1024);
        InitCommonControls();
        InitCustomControls(testModule());
        testDialogHandler() = nullptr;
    }
    void TearDown() override {
        HostResetWindowManager();
        testDialogHandler() = nullptr;
    }
    void registerDialog(const DialogResource& d) {
        ResourceTables t;
        t.dialogs.push_back(d);
        RegisterResources(testModule(), t);
    }
    HWND modeless(int id, HWND parent = nullptr) {
        return CreateDialogParamA(testModule(), MAKEINTRESOURCE(id), parent, testDialogProc, 0);
    }
    INT_PTR modal(int id, HWND owner = nullptr) {
        return DialogBoxParamA(testModule(), MAKEINTRESOURCE(id), owner, testDialogProc, 0);
    }
};
