// Tab: the host's growable table of plain values (node lists, hit lists), with counts as the
// host passes them.
#pragma once

#include <cstddef>
#include <vector>

template <class T> class Tab {
public:
    int Count() const { return int(items.size()); }
    void ZeroCount() { items.clear(); }
    void SetCount(int n) { items.resize(n > 0 ? std::size_t(n) : 0); }
    void Resize(int n) { items.reserve(n > 0 ? std::size_t(n) : 0); }
    void Shrink() { items.shrink_to_fit(); }
    T* Addr(int i) { return items.data() + i; }
    const T* Addr(int i) const { return items.data() + i; }
    T& operator[](int i) { return items[std::size_t(i)]; }
    const T& operator[](int i) const { return items[std::size_t(i)]; }
    // Appends num values from el; returns the index of the first. extra is a growth hint.
    int Append(int num, const T* el, int extra = 0) {
        (void)extra;
        int at = Count();
        items.insert(items.end(), el, el + num);
        return at;
    }
    int Insert(int at, int num, const T* el) {
        items.insert(items.begin() + at, el, el + num);
        return at;
    }
    // Removes num values from start; returns the count left.
    int Delete(int start, int num) {
        items.erase(items.begin() + start, items.begin() + start + num);
        return Count();
    }
    void Append(const T& v) { items.push_back(v); }
    std::vector<T>& Vector() { return items; }
    const std::vector<T>& Vector() const { return items; }

private:
    std::vector<T> items;
};

class INode;
typedef Tab<INode*> INodeTab;
