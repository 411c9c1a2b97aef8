// The host's custom controls: buttons with images and tooltips, edits, spinners and colour
// swatches. Dialog templates name their classes; GetICustButton and its kin hand out the
// control's interface (the same object for the same window), the matching Release gives it
// back. An interface outlives its window harmlessly: its calls then do nothing.
//
// Notifications to the parent:
// - a button click: WM_COMMAND(MAKEWPARAM(id, BN_CLICKED), hwnd); a check button toggles first;
// - an edit: WM_CUSTEDIT_ENTER(id, hwnd) when the person presses Enter in it or leaves it;
// - a spinner: CC_SPINNER_BUTTONDOWN(MAKEWPARAM(id, 0), spinner) when pressed,
//   CC_SPINNER_CHANGE(MAKEWPARAM(id, dragging), spinner) for each new value and
//   CC_SPINNER_BUTTONUP(MAKEWPARAM(id, accepted), spinner) when released; a value typed into
//   the linked edit sends CC_SPINNER_CHANGE(MAKEWPARAM(id, FALSE), spinner);
// - a colour swatch: CC_COLOR_CHANGE(MAKEWPARAM(id, TRUE), swatch) after the picker gave a
//   colour (the picker is asked of the current HostUser).
// lParam is the control's interface pointer.
#pragma once

#include "host/commctrl.h"
#include "host/edittype.h"
#include "host/win.h"

#define CUSTBUTTONWINDOWCLASS "CustButton"
#define CUSTEDITWINDOWCLASS "CustEdit"
#define SPINNERWINDOWCLASS "SpinnerControl"
#define COLORSWATCHWINDOWCLASS "ColorSwatch"

constexpr UINT CC_SPINNER_CHANGE = WM_USER + 600;
constexpr UINT CC_SPINNER_BUTTONDOWN = WM_USER + 601;
constexpr UINT CC_SPINNER_BUTTONUP = WM_USER + 602;
constexpr UINT CC_COLOR_CHANGE = WM_USER + 603;
constexpr UINT WM_CUSTEDIT_ENTER = WM_USER + 685;

// Registers the custom control classes for the library; dialogs that use them fail to open
// before it has been called once.
void InitCustomControls(HINSTANCE hinst);

class ICustomControl {
public:
    virtual ~ICustomControl() = default;
    virtual HWND GetHwnd() = 0;
    virtual void Enable(BOOL onOff = TRUE) = 0;
    virtual void Disable() = 0;
    virtual BOOL IsEnabled() = 0;
};

constexpr int CBT_PUSH = 0;
constexpr int CBT_CHECK = 1;

class ICustButton : public ICustomControl {
public:
    virtual void GetText(char* buf, int bufSize) = 0;
    virtual void SetText(const char* text) = 0;
    // Image indices of the list for the four states (out/in, enabled/disabled).
    virtual void SetImage(HIMAGELIST list, int outEnabled, int inEnabled, int outDisabled,
                          int inDisabled, int width, int height) = 0;
    virtual void SetType(int type) = 0; // CBT_PUSH or CBT_CHECK
    virtual int GetType() = 0;
    virtual void SetCheck(BOOL checked) = 0;
    virtual BOOL IsChecked() = 0;
    virtual void SetTooltip(BOOL onOff, const char* text) = 0;
    virtual void SetHighlightColor(COLORREF color) = 0;
    // Host extras for tests.
    virtual const char* GetTooltip() = 0; // empty when off
    virtual HIMAGELIST GetImageList() = 0;
    virtual int GetImageIndex(int state) = 0; // state 0..3 as in SetImage, -1 without images
};

class ICustEdit : public ICustomControl {
public:
    virtual void GetText(char* buf, int bufSize) = 0;
    virtual void SetText(const char* text) = 0;
    virtual void SetText(int value) = 0;
    virtual void SetText(float value, int precision = 3) = 0;
    virtual int GetInt(BOOL* valid = nullptr) = 0;
    virtual float GetFloat(BOOL* valid = nullptr) = 0;
    virtual void SetLeading(int leading) = 0;
    virtual void WantReturn(BOOL yes) = 0;
    virtual BOOL GotReturn() = 0; // the last WM_CUSTEDIT_ENTER came from Enter (then cleared)
    virtual void GiveFocus() = 0;
    virtual BOOL HasFocus() = 0;
    virtual void SetReadOnly(BOOL yes) = 0;
};

// The value is kept as a float; integer spinners round it. The linked edit shows the value
// ("%d" for integer types, "%.3f" for the others).
class ISpinnerControl : public ICustomControl {
public:
    virtual float GetFVal() = 0;
    virtual int GetIVal() = 0;
    virtual void SetAutoScale(BOOL on = TRUE) = 0;
    virtual void SetScale(float scale) = 0; // the value change of one arrow click or drag step
    virtual float GetScale() = 0;
    virtual void SetValue(float value, int notify) = 0;
    virtual void SetValue(int value, int notify) = 0;
    void SetValue(double value, int notify) { SetValue(float(value), notify); }
    // limitCurValue: clamp the current value into the new range now.
    virtual void SetLimits(int min, int max, int limitCurValue = TRUE) = 0;
    virtual void SetLimits(float min, float max, int limitCurValue = TRUE) = 0;
    void SetLimits(double min, double max, int limitCurValue = TRUE) {
        SetLimits(float(min), float(max), limitCurValue);
    }
    virtual float GetFMin() = 0;
    virtual float GetFMax() = 0;
    virtual int GetIMin() = 0;
    virtual int GetIMax() = 0;
    virtual void LinkToEdit(HWND edit, EditSpinnerType type) = 0;
    virtual void SetIndeterminate(BOOL on = TRUE) = 0;
    virtual BOOL IsIndeterminate() = 0;
    virtual void SetResetValue(float value) = 0;
    virtual void SetResetValue(int value) = 0;
    virtual EditSpinnerType GetEditType() = 0;
};

class IColorSwatch : public ICustomControl {
public:
    virtual COLORREF GetColor() = 0;
    virtual COLORREF SetColor(COLORREF color, int notify = FALSE) = 0; // the previous colour
    virtual void SetModal() = 0;
    virtual BOOL IsModal() = 0;
    virtual void Activate(int onOff) = 0;
    virtual void SetName(const char* name) = 0; // titles the picker
    virtual const char* GetName() = 0;
};

ICustButton* GetICustButton(HWND hwnd); // null when the window is no custom button
ICustEdit* GetICustEdit(HWND hwnd);
ISpinnerControl* GetISpinner(HWND hwnd);
IColorSwatch* GetIColorSwatch(HWND hwnd, COLORREF color, const char* name);
IColorSwatch* GetIColorSwatch(HWND hwnd);
void ReleaseICustButton(ICustButton* button);
void ReleaseICustEdit(ICustEdit* edit);
void ReleaseISpinner(ISpinnerControl* spinner);
void ReleaseIColorSwatch(IColorSwatch* swatch);
