// The bones or the slots of an armature by name, so that finding one by name does not search the
// list: building an armature looks up a parent for every bone and slot, which a search would make
// quadratic in their number. Used by Armature only.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dragonBones {

// T has getName(). The index answers as a search of the list in its order would: the first
// object of a name. The list is the armature's; the index is told of every object appended to it.
template <typename T>
class NameIndex {
public:
    // Whether the object is in the list already.
    bool contains(const T* value, const std::vector<T*>& list)
    {
        if (_members.count(value) == 0) return false;
        // A member found under its name is in place; otherwise its name changed (a script may
        // rename the data, or a bone added before its data was set), and the index is redone.
        const auto it = _byName.find(value->getName());
        if (it == _byName.end() || (it->second.count == 1 && it->second.first != value)) _rebuild(list);
        return true;
    }

    // Records an object just appended to the list.
    void add(T* value)
    {
        _members.emplace(value);
        _insert(value);
    }

    // The first object of the list with this name, or null.
    T* find(const std::string& name, const std::vector<T*>& list)
    {
        auto it = _byName.find(name);
        if (it == _byName.end()) return nullptr;
        if (it->second.first->getName() != name) {
            _rebuild(list);
            it = _byName.find(name);
            if (it == _byName.end()) return nullptr;
        }
        if (it->second.count == 1) return it->second.first;
        // Several objects share the name (only scripts can make such lists): the list decides,
        // as its order may have changed since they were added (slots are sorted by z order).
        for (auto* value : list) {
            if (value->getName() == name) return value;
        }
        return nullptr;
    }

    void clear()
    {
        _byName.clear();
        _members.clear();
    }

private:
    struct Entry {
        T* first;
        unsigned count;
    };

    void _insert(T* value)
    {
        const auto inserted = _byName.emplace(value->getName(), Entry{value, 1});
        if (!inserted.second) ++inserted.first->second.count;
    }

    void _rebuild(const std::vector<T*>& list)
    {
        _byName.clear();
        for (auto* value : list) _insert(value);
    }

    std::unordered_map<std::string, Entry> _byName;
    std::unordered_set<const T*> _members;
};

} // namespace dragonBones
