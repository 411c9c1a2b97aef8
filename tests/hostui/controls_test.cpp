// Controls: check boxes and radio groups, edits, combo boxes, up-down controls and the host's
// custom controls, driven by the person as a desktop would deliver it.
#include "uitest.h"

namespace {

constexpr int IDD_CONTROLS = 310;
enum {
    ID_CHECK = 1,
    ID_SMALL,
    ID_LARGE,
    ID_HUGE,
    ID_OTHER,
    ID_COMBO,
    ID_SORTED,
    ID_COUNT,
    ID_COUNT_SPIN,
    ID_FREE_SPIN,
    ID_CEDIT,
    ID_SPINNER,
    ID_CBUTTON,
    ID_SWATCH,
    ID_NAME
};

// What the dialog's handler has heard, in order of arrival. The tests compare it with what they
// did, and clear a list when they need to count afresh.
struct Seen {
    std::vector<std::pair<int, int>> commands; // id, notification
    // Whole structures are copied, because the one a notification points to is good only while the
    // message is handled.
    std::vector<NMUPDOWN> deltas;
    std::vector<std::pair<UINT, WPARAM>> spinner;
    std::vector<COLORREF> colours;
    // When not zero, the handler refuses each step of an up-down control.
    int preventDeltas = 0;
};

class ControlTest : public UiTest {
protected:
    Seen seen;
    HWND dlg = nullptr;

    void SetUp() override {
        UiTest::SetUp();
        DialogResource d{IDD_CONTROLS, "Controls", 0, 0, 220, 140, MODAL_STYLE, {}};
        // The order of the items counts. WS_GROUP on Small and on Other group makes Small, Large
        // and Huge one radio group. UDS_AUTOBUDDY takes the control just before it, so the
        // ID_COUNT edit must stay directly ahead of ID_COUNT_SPIN. ID_FREE_SPIN lacks that style
        // and has no buddy.
        d.items = {
            rc::checkBox("Check", ID_CHECK, 4, 4, 60, 10),
            rc::radioButton("Small", ID_SMALL, 4, 16, 40, 10, WS_GROUP),
            rc::radioButton("Large", ID_LARGE, 4, 28, 40, 10),
            rc::radioButton("Huge", ID_HUGE, 4, 40, 40, 10),
            rc::radioButton("Other group", ID_OTHER, 4, 52, 60, 10, WS_GROUP),
            rc::comboBox(ID_COMBO, 70, 4, 60, 60),
            rc::comboBox(ID_SORTED, 140, 4, 60, 60, CBS_DROPDOWNLIST | CBS_SORT),
            rc::editText(ID_COUNT, 70, 24, 40, 12, ES_NUMBER),
            rc::control("", ID_COUNT_SPIN, UPDOWN_CLASS,
                        UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_NOTHOUSANDS, 110, 24,
                        10, 12),
            rc::control("", ID_FREE_SPIN, UPDOWN_CLASS, 0, 130, 24, 10, 14),
            rc::control("", ID_CEDIT, CUSTEDITWINDOWCLASS, WS_TABSTOP, 70, 44, 40, 10),
            rc::control("", ID_SPINNER, SPINNERWINDOWCLASS, 0, 111, 44, 8, 10),
            rc::control("Lock", ID_CBUTTON, CUSTBUTTONWINDOWCLASS, WS_TABSTOP, 70, 60, 40, 12),
            rc::control("", ID_SWATCH, COLORSWATCHWINDOWCLASS, WS_TABSTOP, 120, 60, 20, 12),
            rc::editText(ID_NAME, 70, 80, 80, 12),
            rc::defPushButton("OK", IDOK, 100, 120, 50, 14),
        };
        registerDialog(d);
        // The handler captures the fixture, so it may run only while the fixture exists.
        testDialogHandler() = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
            switch (m) {
            case WM_INITDIALOG:
                return TRUE;
            case WM_COMMAND:
                // The low word is the control and the high word its notification. FALSE leaves the
                // message to the normal handling.
                seen.commands.emplace_back(LOWORD(w), HIWORD(w));
                return FALSE;
            case WM_NOTIFY: {
                auto* nm = reinterpret_cast<NMUPDOWN*>(l);
                // Until the code is known, only hdr may be read: every notification starts with
                // it, but the rest of NMUPDOWN is there only for UDN_DELTAPOS.
                if (nm->hdr.code != UDN_DELTAPOS) return FALSE;
                seen.deltas.push_back(*nm);
                if (seen.preventDeltas) {
                    // A dialog procedure passes a notification's result through DWLP_MSGRESULT and
                    // returns TRUE to say it is set. The 1 stored here is what stops the step;
                    // returning TRUE alone would not.
                    SetWindowLongPtrA(h, DWLP_MSGRESULT, 1);
                    return TRUE;
                }
                return FALSE;
            }
            case CC_SPINNER_CHANGE:
            case CC_SPINNER_BUTTONDOWN:
            case CC_SPINNER_BUTTONUP:
                seen.spinner.emplace_back(m, w);
                return TRUE;
            case CC_COLOR_CHANGE:
                // The message carries the swatch's interface, and the colour is read at once, so
                // each entry is the colour at that moment.
                seen.colours.push_back(reinterpret_cast<IColorSwatch*>(l)->GetColor());
                return TRUE;
            default:
                return FALSE;
            }
        };
        // The dialog is created only after the handler is in place, so the handler hears the
        // messages sent during creation as well.
        dlg = modeless(IDD_CONTROLS);
        ASSERT_NE(dlg, nullptr);
        // The dialog has to be shown, because a person's click on a hidden control is refused.
        ShowWindow(dlg, SW_SHOW);
    }
    int count(int id, int code) const {
        int n = 0;
        // Each comparison adds 1 or 0, so n is the number of commands with both this id and this
        // code.
        for (auto& c : seen.commands) n += c.first == id && c.second == code;
        return n;
    }
};

TEST_F(ControlTest, CheckBoxesAndRadioGroupsFollowThePersonsClicks) {
    EXPECT_EQ(SendDlgItemMessageA(dlg, ID_CHECK, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    ASSERT_TRUE(person::click(dlg, ID_CHECK));
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_CHECK), BST_CHECKED);
    EXPECT_EQ(count(ID_CHECK, BN_CLICKED), 1);
    ASSERT_TRUE(person::setCheck(dlg, ID_CHECK, true)); // already checked: no click
    EXPECT_EQ(count(ID_CHECK, BN_CLICKED), 1);

    // Set by message and not by a click, to have a checked button in the neighbouring group before
    // the first group is used.
    SendDlgItemMessageA(dlg, ID_OTHER, BM_SETCHECK, BST_CHECKED, 0);
    ASSERT_TRUE(person::click(dlg, ID_SMALL));
    ASSERT_TRUE(person::click(dlg, ID_HUGE));
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_SMALL), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_HUGE), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_OTHER), BST_CHECKED); // another group
    // Clicking a radio button cannot clear it, so asking the person to uncheck one has to fail.
    EXPECT_FALSE(person::setCheck(dlg, ID_HUGE, false));

    // A click at the control's place works the same as the direct click.
    RECT r;
    GetWindowRect(GetDlgItem(dlg, ID_CHECK), &r);
    // Two pixels inside the control's corner. GetWindowRect gives screen coordinates while clickAt
    // takes the dialog's own, hence the conversion.
    POINT p{r.left + 2, r.top + 2};
    ScreenToClient(dlg, &p);
    ASSERT_TRUE(person::clickAt(dlg, p.x, p.y));
    // The box was still checked from the first click, so this one clears it.
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_CHECK), BST_UNCHECKED);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, ID_CHECK));

    EnableWindow(GetDlgItem(dlg, ID_CHECK), FALSE);
    EXPECT_FALSE(person::click(dlg, ID_CHECK));
    ShowWindow(GetDlgItem(dlg, ID_LARGE), SW_HIDE);
    EXPECT_FALSE(person::click(dlg, ID_LARGE));
    EXPECT_NE(person::lastError().find("hidden"), std::string::npos);
}

TEST_F(ControlTest, ComboBoxesKeepTheirEntriesAndSelection) {
    HWND c = GetDlgItem(dlg, ID_COMBO);
    // Asks for room for three entries of 256 bytes; the answer is the number of entries there is
    // room for, not a count of entries present.
    EXPECT_EQ(SendMessageA(c, CB_INITSTORAGE, 3, 3 * 256), 3);
    const char* items[] = {"Mesh (absolute)", "Bones", "Mesh (bones c.s.)"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SendMessageA(c, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(items[i])), i);
    // Three entries allow insertion at 0 to 3, so 5 is refused and adds nothing: the next string
    // gets index 3.
    EXPECT_EQ(SendMessageA(c, CB_INSERTSTRING, 5, reinterpret_cast<LPARAM>("x")), CB_ERR);
    EXPECT_EQ(SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Last")), 3);
    EXPECT_EQ(SendMessageA(c, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(HostWindowText(c), "Bones");
    // An index out of range returns CB_ERR and also clears the selection, so "Bones" does not stay
    // chosen.
    EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, 9, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(count(ID_COMBO, CBN_SELCHANGE), 0); // the program's choice does not notify

    ASSERT_TRUE(person::pickCombo(dlg, ID_COMBO, "Mesh (bones c.s.)"));
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(count(ID_COMBO, CBN_SELCHANGE), 1);
    // Four entries have the indices 0 to 3, so 4 is the first that does not exist.
    EXPECT_FALSE(person::pickCombo(dlg, ID_COMBO, 4));

    SendMessageA(c, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(c, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), -1);

    HWND s = GetDlgItem(dlg, ID_SORTED);
    // CBS_SORT puts the strings in order as they are added, so XYZ comes first although it was
    // added second.
    for (const char* t : {"ZXY", "XYZ", "YZX"}) SendMessageA(s, CB_ADDSTRING, 0, LPARAM(t));
    char buf[8];
    SendMessageA(s, CB_GETLBTEXT, 0, LPARAM(buf));
    EXPECT_STREQ(buf, "XYZ");
}

TEST_F(ControlTest, UpDownWithBuddyStepsTheNumberAndCanBeHeldBack) {
    HWND ud = GetDlgItem(dlg, ID_COUNT_SPIN);
    HWND edit = GetDlgItem(dlg, ID_COUNT);
    EXPECT_EQ(SendMessageA(ud, UDM_GETBUDDY, 0, 0), reinterpret_cast<LRESULT>(edit));
    // Maximum in the low word, minimum in the high word.
    SendMessageA(ud, UDM_SETRANGE, 0, MAKELONG(12, 10));
    EXPECT_EQ(SendMessageA(ud, UDM_GETRANGE, 0, 0), MAKELONG(12, 10));
    SendMessageA(ud, UDM_SETPOS, 0, MAKELONG(11, 0));
    EXPECT_EQ(HostWindowText(edit), "11");

    // From 11 the steps go to 12 and are then held there. The parent is still told of all three,
    // because it is asked before the limit is applied; iPos is therefore the position before the
    // step, 11 in the first.
    ASSERT_TRUE(person::spin(dlg, ID_COUNT_SPIN, 3));
    EXPECT_EQ(HostWindowText(edit), "12"); // kept at the maximum
    ASSERT_EQ(seen.deltas.size(), 3u);
    EXPECT_EQ(seen.deltas[0].iPos, 11);
    EXPECT_EQ(seen.deltas[0].iDelta, 1);
    EXPECT_EQ(seen.deltas[0].hdr.idFrom, UINT_PTR(ID_COUNT_SPIN));

    // The position comes from the buddy's text.
    ASSERT_TRUE(person::typeText(dlg, ID_COUNT, "10"));
    // Had the control used its own last position, 12, the text would be 12 again; 11 shows it
    // started from the typed 10.
    ASSERT_TRUE(person::spin(dlg, ID_COUNT_SPIN, 1));
    EXPECT_EQ(HostWindowText(edit), "11");

    seen.preventDeltas = 1;
    // The parent hears of the step and refuses it, so the text stays at 11 while the delta of -1
    // is recorded.
    ASSERT_TRUE(person::spin(dlg, ID_COUNT_SPIN, -1));
    EXPECT_EQ(HostWindowText(edit), "11");
    EXPECT_EQ(seen.deltas.back().iDelta, -1);

    // Without a buddy the parent still hears every click, at the limits too.
    seen.preventDeltas = 0;
    seen.deltas.clear();
    HWND free = GetDlgItem(dlg, ID_FREE_SPIN);
    SendMessageA(free, UDM_SETRANGE, 0, MAKELONG(1, -1));
    ASSERT_TRUE(person::spin(dlg, ID_FREE_SPIN, 3));
    ASSERT_EQ(seen.deltas.size(), 3u);
    // The third click starts at the maximum, 1, and cannot move the position, yet it is reported
    // like the others.
    EXPECT_EQ(seen.deltas[2].iPos, 1);
    // UDM_GETPOS gives the position in the low word; the high word tells of an error and has to be
    // cut off.
    EXPECT_EQ(LOWORD(SendMessageA(free, UDM_GETPOS, 0, 0)), 1);
}

TEST_F(ControlTest, DigitsOnlyEditRefusesOtherCharacters) {
    // The letter and the minus sign are both dropped and the digits around them kept, so a
    // negative number cannot be typed here.
    ASSERT_TRUE(person::typeText(dlg, ID_COUNT, "1a2-3"));
    EXPECT_EQ(HostWindowText(GetDlgItem(dlg, ID_COUNT)), "123");
    ASSERT_TRUE(person::typeText(dlg, ID_NAME, "Box-01"));
    EXPECT_EQ(HostWindowText(GetDlgItem(dlg, ID_NAME)), "Box-01");
    // At least one change for each of the six characters; replacing the old text may add more.
    EXPECT_GE(count(ID_NAME, EN_CHANGE), 6);
    // Typing replaces the whole text.
    ASSERT_TRUE(person::typeText(dlg, ID_NAME, "B"));
    EXPECT_EQ(HostWindowText(GetDlgItem(dlg, ID_NAME)), "B");
}

TEST_F(ControlTest, SpinnerKeepsItsRangeAndTellsTheParentAboutEachStep) {
    ISpinnerControl* spin = GetISpinner(GetDlgItem(dlg, ID_SPINNER));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(GetISpinner(GetDlgItem(dlg, ID_CEDIT)), nullptr);
    EXPECT_EQ(GetISpinner(GetDlgItem(dlg, ID_SPINNER)), spin); // the same object
    // Gives back one of the two interfaces obtained above. The other keeps spin usable until the
    // release at the end of the test.
    ReleaseISpinner(spin);
    spin->LinkToEdit(GetDlgItem(dlg, ID_CEDIT), EDITTYPE_FLOAT);
    // FALSE here and in SetValue keeps the set-up silent, so the list of spinner messages is still
    // empty before the drag.
    spin->SetLimits(0.0f, 1.0f, FALSE);
    spin->SetScale(0.25f);
    spin->SetValue(0.5f, FALSE);
    EXPECT_EQ(HostWindowText(GetDlgItem(dlg, ID_CEDIT)), "0.500");
    EXPECT_TRUE(seen.spinner.empty());

    ASSERT_TRUE(person::dragSpinner(dlg, ID_SPINNER, 3)); // 0.75, 1.0, then held at 1.0
    EXPECT_FLOAT_EQ(spin->GetFVal(), 1.0f);
    // Button down, change to 0.75, change to 1.0, button up. The third step leaves the value at
    // 1.0 and sends no change.
    ASSERT_EQ(seen.spinner.size(), 4u);
    EXPECT_EQ(seen.spinner[0].first, CC_SPINNER_BUTTONDOWN);
    EXPECT_EQ(seen.spinner[1].first, CC_SPINNER_CHANGE);
    EXPECT_EQ(HIWORD(seen.spinner[1].second), TRUE); // dragging
    EXPECT_EQ(seen.spinner[3].first, CC_SPINNER_BUTTONUP);
    EXPECT_EQ(HostWindowText(GetDlgItem(dlg, ID_CEDIT)), "1.000");

    // A value typed into the linked edit is clamped and reported.
    seen.spinner.clear();
    ASSERT_TRUE(person::typeText(dlg, ID_CEDIT, "-3"));
    EXPECT_FLOAT_EQ(spin->GetFVal(), 0.0f);
    ASSERT_EQ(seen.spinner.size(), 1u);
    EXPECT_EQ(seen.spinner[0].first, CC_SPINNER_CHANGE);
    EXPECT_EQ(count(ID_CEDIT, 0), 0); // custom edits send no WM_COMMAND

    // An integer spinner rounds.
    spin->LinkToEdit(GetDlgItem(dlg, ID_CEDIT), EDITTYPE_INT);
    spin->SetLimits(1, 100, TRUE);
    // Rounding gives 50, where cutting off the fraction would give 49.
    spin->SetValue(49.6f, FALSE);
    EXPECT_EQ(spin->GetIVal(), 50);
    EXPECT_EQ(HostWindowText(GetDlgItem(dlg, ID_CEDIT)), "50");
    ReleaseISpinner(spin);
}

TEST_F(ControlTest, CustomButtonsEditsAndSwatches) {
    ICustButton* b = GetICustButton(GetDlgItem(dlg, ID_CBUTTON));
    ASSERT_NE(b, nullptr);
    // The button must be a check button before the person checks it, since a plain push button
    // keeps no state.
    b->SetType(CBT_CHECK);
    b->SetTooltip(TRUE, "Toggle the lock");
    EXPECT_STREQ(b->GetTooltip(), "Toggle the lock");
    ASSERT_TRUE(person::setCheck(dlg, ID_CBUTTON, true));
    EXPECT_TRUE(b->IsChecked());
    EXPECT_EQ(count(ID_CBUTTON, BN_CLICKED), 1);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK, 2, 0);
    // The four indices are for released and pressed when enabled, then the same two when disabled.
    // Index 2 is thus the first disabled image, 1.
    b->SetImage(list, 0, 0, 1, 1, 16, 16);
    EXPECT_EQ(b->GetImageIndex(2), 1);

    ICustEdit* e = GetICustEdit(GetDlgItem(dlg, ID_CEDIT));
    e->SetText(2.5f, 1);
    char buf[16];
    e->GetText(buf, sizeof buf);
    EXPECT_STREQ(buf, "2.5");
    BOOL valid = FALSE;
    EXPECT_FLOAT_EQ(e->GetFloat(&valid), 2.5f);
    EXPECT_TRUE(valid);
    e->SetText("x1");
    // Text that does not start as a number reads as 0, so only the valid flag tells it from a real
    // 0.
    EXPECT_EQ(e->GetInt(&valid), 0);
    EXPECT_FALSE(valid);

    IColorSwatch* s = GetIColorSwatch(GetDlgItem(dlg, ID_SWATCH), RGB(1, 2, 3), "Color for test");
    testsupport::TestUser user;
    // The answer has to be lined up before the click, because the click itself opens the picker.
    user.expectColorPicker().title("Color for test").answer(RGB(200, 100, 50));
    ASSERT_TRUE(person::click(dlg, ID_SWATCH));
    EXPECT_EQ(s->GetColor(), RGB(200, 100, 50));
    ASSERT_EQ(seen.colours.size(), 1u);
    EXPECT_EQ(seen.colours[0], RGB(200, 100, 50));
    user.expectColorPicker().cancel();
    ASSERT_TRUE(person::click(dlg, ID_SWATCH));
    EXPECT_EQ(seen.colours.size(), 1u); // a cancelled picker changes nothing

    // Interfaces outlive their window harmlessly.
    DestroyWindow(dlg);
    // Once the window is gone the interface reports no window, and its calls do nothing. It still
    // has to be released, as below.
    EXPECT_EQ(b->GetHwnd(), nullptr);
    b->SetText("gone");
    EXPECT_FALSE(b->IsEnabled());
    ReleaseICustButton(b);
    ReleaseICustEdit(e);
    ReleaseIColorSwatch(s);
    // The list belongs to the test, not to the button, and is destroyed after the button's
    // interface has been released.
    ImageList_Destroy(list);
}

} // namespace
