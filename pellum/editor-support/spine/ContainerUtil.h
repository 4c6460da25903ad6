// Name lookups in vectors of runtime objects and the clean-up of vectors of owned pointers.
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
