// The scene half of the host's Interface: the scene (root, nodes, handles, names, selection),
// time and the animate mode, redraw counting, the prompt line and the default viewport. Its
// user-interface operations (InterfaceUI) are the window system's: the window system derives
// the host's one Interface from this class and installs it with SetCOREInterfaceMaker.
#pragma once

#include "host/interface.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>

namespace hostscene {

class SceneInterface;
// The interface that INode::SetName reports renames to, once it is made (the root's name is no
// node's).
void SetRenameListener(SceneInterface* host);

class SceneInterface : public Interface {
public:
    SceneInterface() {
        RegisterBuiltinClasses();
        root.MakeRoot();
        root.SetName("Scene Root");
        range = Interval(0, 100 * GetTicksPerFrame());
        SetRenameListener(this);
    }

    void renamed(INode* node, const TSTR& before) {
        if (unindex(node, before)) index(node);
    }
    void rehandled(INode* node, ULONG before) {
        if (unhandle(node, before)) byHandle[node->GetHandle()].push_back(node);
    }

    // ---- Time
    TimeValue GetTime() override { return now; }
    void SetTime(TimeValue t, BOOL redraw) override {
        now = t;
        if (redraw) RedrawViews(t);
    }
    Interval GetAnimRange() override { return range; }
    void SetAnimRange(Interval r) override { range = r; }
    void SetAnimateButtonState(BOOL onOff) override { animate = onOff != 0; }
    BOOL GetAnimateButtonState() override { return animate; }

    // ---- Nodes
    INode* GetRootNode() override { return &root; }

    INode* GetINodeByName(const TCHAR* name) override {
        if (!name) return nullptr;
        auto named = byName.find(name);
        if (named == byName.end()) return nullptr;
        if (named->second.size() == 1) return named->second.front();
        // Several of that name: the first in the scene's order.
        INode* found = nullptr;
        walk([&](INode* n) {
            if (!found && std::string(n->GetName()) == name) found = n;
        });
        return found;
    }

    INode* GetINodeByHandle(ULONG handle) override {
        auto it = byHandle.find(handle);
        if (it != byHandle.end()) return it->second.front();
        return handle == root.GetHandle() ? &root : nullptr;
    }

    void MakeNameUnique(TSTR& name) override {
        if (!GetINodeByName(name.c_str())) return;
        TSTR base;
        unsigned long long num = 0;
        size_t digits = 0;
        splitNumber(name, base, num, digits);
        const size_t width = std::max<size_t>(2, digits);
        unsigned long long& mark = takenBelow[base][width];
        // Taken: the numbers below the mark, this name's, and those the search passes. With
        // no gap between them, the one found is the new mark.
        const bool fromMark = num <= std::max<unsigned long long>(mark, 1);
        num = std::max(num, mark > 0 ? mark - 1 : 0);
        TSTR candidate;
        do {
            ++num;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%0*llu", int(width), num);
            candidate = base + buf;
        } while (GetINodeByName(candidate.c_str()));
        if (fromMark) mark = num;
        name = candidate;
    }

    void* CreateInstance(SClass_ID superID, Class_ID classID) override {
        return ::CreateInstance(superID, classID);
    }

    INode* CreateObjectNode(Object* obj) override {
        if (!obj) return nullptr;
        INode* n = CreateEmptyNode();
        n->ReplaceReference(0, obj);
        TSTR nm;
        obj->InitNodeName(nm);
        nm += "01";
        MakeNameUnique(nm);
        n->SetName(nm.c_str());
        return n;
    }

    INode* CreateEmptyNode() override {
        auto* n = new INode();
        // A loaded scene gives its nodes their saved handles; new ones go round those.
        while (GetINodeByHandle(nextHandle)) ++nextHandle;
        n->SetHandle(nextHandle++);
        n->Relink(&root);
        nodes.push_back(n);
        byHandle[n->GetHandle()].push_back(n);
        index(n);
        return n;
    }

    void AddLoadedNode(INode* node) override {
        if (!node || std::find(nodes.begin(), nodes.end(), node) != nodes.end()) return;
        node->Relink(&root);
        nodes.push_back(node);
        byHandle[node->GetHandle()].push_back(node);
        index(node);
    }

    void DeleteNode(INode* node, BOOL redraw, BOOL) override {
        if (!node || node->IsRootNode()) return;
        auto it = std::find(nodes.begin(), nodes.end(), node);
        if (it == nodes.end()) return;
        INode* parent = node->GetParentNode();
        if (!parent) parent = &root;
        while (node->NumberOfChildren() > 0) parent->AttachChild(node->GetChildNode(0), 1);
        DeselectNode(node);
        nodes.erase(std::find(nodes.begin(), nodes.end(), node));
        unhandle(node, node->GetHandle());
        unindex(node, node->GetName());
        node->Relink(nullptr);
        node->DeleteMe();
        if (redraw) RedrawViews(now);
    }

    void AddModifier(INode& node, Modifier& mod, int before) override {
        if (mod.SuperClassID() == WSM_CLASS_ID) {
            node.CreateWSMDerivedObject()->AddModifier(&mod, nullptr, before);
        } else {
            Object* ob = node.GetObjectRef();
            IDerivedObject* d = nullptr;
            if (ob && ob->SuperClassID() == GEN_DERIVOB_CLASS_ID &&
                !static_cast<IDerivedObject*>(ob)->IsWSMDerivedObject()) {
                d = static_cast<IDerivedObject*>(ob);
            } else {
                d = CreateDerivedObject(ob);
                node.SetObjectRef(d);
            }
            d->AddModifier(&mod, nullptr, before);
        }
        node.InvalidateWS();
    }

    void AddModifierAboveWSM(INode& node, Modifier& mod, int before) override {
        IDerivedObject* w = node.GetWSMDerivedObject();
        bool hasWSM = false;
        for (int i = 0; w && i < w->NumModifiers(); ++i) {
            Modifier* m = w->GetModifier(i);
            hasWSM = hasWSM || (m && m->SuperClassID() == WSM_CLASS_ID);
        }
        if (!hasWSM || mod.SuperClassID() == WSM_CLASS_ID) {
            AddModifier(node, mod, before);
            return;
        }
        w->AddModifier(&mod, nullptr, before);
        node.InvalidateWS();
    }

    BOOL DeleteModifier(INode& node, Modifier& mod) override {
        for (Object* ob : {node.GetObjOrWSMRef(), node.GetObjectRef()}) {
            if (!ob || ob->SuperClassID() != GEN_DERIVOB_CLASS_ID) continue;
            auto* d = static_cast<IDerivedObject*>(ob);
            for (int i = 0; i < d->NumModifiers(); ++i)
                if (d->GetModifier(i) == &mod) {
                    d->DeleteModifier(i);
                    node.InvalidateWS();
                    return TRUE;
                }
        }
        return FALSE;
    }

    void GetAllNodes(INodeTab& out) override {
        walk([&](INode* n) { out.Append(n); });
    }

    void ResetScene() override {
        // Leaves first, the last made first; a loop down and up the tree.
        selection.clear();
        for (INode* n = &root; n != &root || n->NumberOfChildren() > 0;) {
            if (n->NumberOfChildren() > 0) {
                n = n->GetChildNode(n->NumberOfChildren() - 1);
                continue;
            }
            INode* up = n->GetParentNode();
            nodes.erase(std::find(nodes.begin(), nodes.end(), n));
            unhandle(n, n->GetHandle());
            unindex(n, n->GetName());
            n->Relink(nullptr);
            n->DeleteMe();
            n = up ? up : &root;
        }
        now = 0;
        range = Interval(0, 100 * GetTicksPerFrame());
        animate = false;
        redraws = 0;
        lastRedraw = 0;
        prompts.clear();
        history.clear();
        temp.clear();
        hasTemp = false;
        viewportsInUse = 0;
        viewport = std::make_unique<ViewExp>();
    }

    // ---- Selection
    int GetSelNodeCount() override { return int(selection.size()); }
    INode* GetSelNode(int i) override {
        return i >= 0 && i < int(selection.size()) ? selection[size_t(i)] : nullptr;
    }
    void SelectNode(INode* node, int clearSel) override {
        if (clearSel) ClearNodeSelection(FALSE);
        if (!node || node->IsRootNode() || node->Selected()) return;
        selection.push_back(node);
        node->SetSelectedFlag(true);
    }
    void DeselectNode(INode* node) override {
        auto it = std::find(selection.begin(), selection.end(), node);
        if (it == selection.end()) return;
        selection.erase(it);
        node->SetSelectedFlag(false);
    }
    void ClearNodeSelection(BOOL redraw) override {
        for (INode* n : selection) n->SetSelectedFlag(false);
        selection.clear();
        if (redraw) RedrawViews(now);
    }
    void SelectNodeTab(INodeTab& tab, BOOL sel, BOOL redraw) override {
        for (int i = 0; i < tab.Count(); ++i) {
            if (sel)
                SelectNode(tab[i], 0);
            else
                DeselectNode(tab[i]);
        }
        if (redraw) RedrawViews(now);
    }

    // ---- Redraw
    void RedrawViews(TimeValue t, DWORD = REDRAW_NORMAL, ReferenceTarget* = nullptr) override {
        ++redraws;
        lastRedraw = t;
    }
    void ForceCompleteRedraw(BOOL) override { RedrawViews(now, REDRAW_NORMAL, nullptr); }
    int GetRedrawCount() override { return redraws; }
    TimeValue GetLastRedrawTime() override { return lastRedraw; }

    // ---- Prompt line
    void PushPrompt(const TCHAR* s) override {
        prompts.push_back(s ? s : "");
        shown(prompts.back());
    }
    void PopPrompt() override {
        if (!prompts.empty()) prompts.pop_back();
    }
    void ReplacePrompt(const TCHAR* s) override {
        if (prompts.empty())
            prompts.push_back(s ? s : "");
        else
            prompts.back() = s ? s : "";
        shown(prompts.back());
    }
    void DisplayTempPrompt(const TCHAR* s, int) override {
        temp = s ? s : "";
        hasTemp = true;
        shown(temp);
    }
    void RemoveTempPrompt() override { hasTemp = false; }
    TSTR GetPromptText() override {
        if (hasTemp) return temp;
        return prompts.empty() ? TSTR() : prompts.back();
    }
    const std::vector<TSTR>& GetPromptStack() override { return prompts; }
    const std::vector<TSTR>& GetPromptHistory() override { return history; }

    // ---- Viewports
    ViewExp* GetActiveViewport() override {
        ++viewportsInUse;
        return viewport.get();
    }
    void ReleaseViewport(ViewExp* vpt) override {
        if (vpt == viewport.get() && viewportsInUse > 0) --viewportsInUse;
    }
    int GetViewportsInUse() override { return viewportsInUse; }

protected:
    // A prompt the person sees, after it went into the history (the window system tells the
    // person at the host).
    virtual void promptShown(const TSTR&) {}

private:
    void shown(const TSTR& text) {
        history.push_back(text);
        promptShown(text);
    }

    // Every node under the root, each before its children: a loop, so that no depth of
    // nesting runs out of stack.
    template <class F> void walk(F f) {
        std::vector<INode*> todo;
        for (int i = root.NumberOfChildren(); i-- > 0;) todo.push_back(root.GetChildNode(i));
        while (!todo.empty()) {
            INode* n = todo.back();
            todo.pop_back();
            f(n);
            for (int i = n->NumberOfChildren(); i-- > 0;) todo.push_back(n->GetChildNode(i));
        }
    }

    // A name as a base and the number it ends in (up to nine digits; none: digits is 0).
    static void splitNumber(const TSTR& name, TSTR& base, unsigned long long& num, size_t& digits) {
        size_t k = name.size();
        while (k > 0 && std::isdigit(static_cast<unsigned char>(name[k - 1]))) --k;
        digits = name.size() - k;
        base = name;
        num = 0;
        if (digits == 0 || digits > 9) {
            digits = 0;
            return;
        }
        base = name.substr(0, k);
        num = std::stoull(name.substr(k));
    }

    void index(INode* n) { byName[n->GetName()].push_back(n); }
    // Whether n was known by that handle.
    bool unhandle(INode* n, ULONG handle) {
        auto it = byHandle.find(handle);
        if (it == byHandle.end() || std::erase(it->second, n) == 0) return false;
        if (it->second.empty()) byHandle.erase(it);
        return true;
    }

    // Whether n was known by that name. A number it leaves free lowers its base's marks.
    bool unindex(INode* n, const TSTR& name) {
        auto named = byName.find(name);
        if (named == byName.end()) return false;
        auto& all = named->second;
        auto it = std::find(all.begin(), all.end(), n);
        if (it == all.end()) return false;
        all.erase(it);
        if (all.empty()) byName.erase(named);
        TSTR base;
        unsigned long long num = 0;
        size_t digits = 0;
        splitNumber(name, base, num, digits);
        auto marks = takenBelow.find(base);
        if (digits > 0 && marks != takenBelow.end())
            for (auto& [width, mark] : marks->second) mark = std::min(mark, num);
        return true;
    }

    INode root;
    std::vector<INode*> nodes; // every node but the root, in creation order
    // The nodes of each name, kept as names change, so that a name is found without a walk.
    std::unordered_map<TSTR, std::vector<INode*>> byName;
    // The nodes of each handle, kept as handles change, so that a new node's free handle is
    // found without a walk.
    std::unordered_map<ULONG, std::vector<INode*>> byHandle;
    // By a base name and the width of its number: every number below the mark is taken.
    std::unordered_map<TSTR, std::map<size_t, unsigned long long>> takenBelow;
    ULONG nextHandle = 1;
    TimeValue now = 0;
    Interval range;
    bool animate = false;
    std::vector<INode*> selection;
    int redraws = 0;
    TimeValue lastRedraw = 0;
    std::vector<TSTR> prompts, history;
    TSTR temp;
    bool hasTemp = false;
    std::unique_ptr<ViewExp> viewport = std::make_unique<ViewExp>();
    int viewportsInUse = 0;
};

} // namespace hostscene
