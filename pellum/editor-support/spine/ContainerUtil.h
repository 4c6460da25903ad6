// Name and data lookups in vectors of runtime objects and the clean-up of vectors of owned pointers.
#pragma once

#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class ContainerUtil : public SpineObject {
public:
    template <typename T>
    static T* findWithName(Vector<T*>& items, const String& name)
    {
        for (size_t i = 0; i < items.size(); ++i) {
            T* item = items[i];
            if (item->getName() == name) return item;
        }
        return nullptr;
    }

    template <typename T>
    static int findIndexWithName(Vector<T*>& items, const String& name)
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->getName() == name) return static_cast<int>(i);
        return -1;
    }

    template <typename T>
    static T* findWithDataName(Vector<T*>& items, const String& name)
    {
        for (size_t i = 0; i < items.size(); ++i) {
            T* item = items[i];
            if (item->getData().getName() == name) return item;
        }
        return nullptr;
    }

    // The item made from `data`: the one at the data's index when that item really is made from
    // it, so that resolving many references costs one step each; otherwise the first item whose
    // data bears the same name.
    template <typename T, typename D>
    static T* findWithData(Vector<T*>& items, D& data)
    {
        const int index = data.getIndex();
        if (index >= 0 && static_cast<size_t>(index) < items.size()) {
            T* item = items[static_cast<size_t>(index)];
            if (&item->getData() == &data) return item;
        }
        return findWithDataName(items, data.getName());
    }

    template <typename T>
    static int findIndexWithDataName(Vector<T*>& items, const String& name)
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->getData().getName() == name) return static_cast<int>(i);
        return -1;
    }

    template <typename T>
    static void cleanUpVectorOfPointers(Vector<T*>& items)
    {
        for (int i = static_cast<int>(items.size()) - 1; i >= 0; i--) {
            T* item = items[i];
            delete item;
            items.removeAt(i);
        }
    }
};

} // namespace spine
