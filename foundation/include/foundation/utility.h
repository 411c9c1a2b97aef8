// A utility plug-in whose panel is one rollup page: the utility object that opens and closes
// the page, and the class descriptor of its static instance.
#pragma once

#include "host/classdesc.h"
#include "host/interfaceui.h"
#include "host/resources.h"

#include <string>

namespace foundation {

// Where the plug-in keeps its panel: the module whose dialog the page is, and the interface,
// the utility panel and the page while the utility is open.
struct UtilityPanelSlots {
    HINSTANCE* hInstance;
    Interface** ip;
    IUtil** iu;
    HWND* rollup;
};

// Opening adds the page (titled by the string of titleId, untitled for 0) and keeps the
// interface and the panel; closing removes the page and forgets them. The instance is static:
// DeleteThis does nothing.
class RollupUtility : public UtilityObj {
public:
    RollupUtility(UtilityPanelSlots panelSlots, int rollupDialog, DLGPROC dialogProc,
                  UINT rollupTitle = 0)
        : slots(panelSlots), dialogId(rollupDialog), proc(dialogProc), titleId(rollupTitle) {}
    void BeginEditParams(Interface* ip, IUtil* iu) override;
    void EndEditParams(Interface* ip, IUtil* iu) override;
    void DeleteThis() override {}

private:
    UtilityPanelSlots slots;
    int dialogId;
    DLGPROC proc;
    UINT titleId;
};

// The public class descriptor of a static utility instance.
class UtilityClassDesc : public ClassDesc {
public:
    UtilityClassDesc(UtilityObj* utility, const TCHAR* name, Class_ID id, const TCHAR* inCategory)
        : instance(utility), className(name), classId(id), category(inCategory) {}
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return instance; }
    const TCHAR* ClassName() override { return className; }
    SClass_ID SuperClassID() override { return UTILITY_CLASS_ID; }
    Class_ID ClassID() override { return classId; }
    const TCHAR* Category() override { return category; }

private:
    UtilityObj* instance;
    const TCHAR* className;
    Class_ID classId;
    const TCHAR* category;
};

// A custom button of a utility's rollup, reached with Tab.
DialogItem customButton(const std::string& text, int id, int x, int y, int cx, int cy);

// The cursor over the About box's contact badge: a pointing hand, its fingertip the hot spot.
CursorResource linkCursorResource(int id);

} // namespace foundation
