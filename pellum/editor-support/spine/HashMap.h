// A small map kept as a doubly linked list searched from the newest entry; the maps it serves
// hold a handful of keys.
#pragma once

#include "spine/SpineObject.h"

namespace spine {

// Stores key and value pairs in separately allocated list nodes that the map owns and frees in
// clear, which the destructor also calls. Lookups and put walk the list from the head and compare
// keys with ==, so their cost grows with the number of entries. Iteration hands out references
// into the nodes, so a Pair or an Entries must not be used after clear or after the map is gone.
template <typename K, typename V>
class HashMap : public SpineObject {
private:
    class Entry;

public:
    class Pair {
    public:
        Pair(K& k, V& v) : key(k), value(v) {}
        K& key;
        V& value;
    };

    // Visits the entries from the newest to the oldest.
    class Entries {
    public:
        explicit Entries(Entry* entry) : _entry(entry) {}
        bool hasNext() const { return _entry != nullptr; }
        // Call only when hasNext is true, as the entry is dereferenced without a test. Writing
        // through the pair's value changes the map itself.
        Pair next()
        {
            Pair pair(_entry->_key, _entry->_value);
            _entry = _entry->next;
            return pair;
        }

    private:
        Entry* _entry;
    };

    HashMap() : _head(nullptr), _size(0) {}
    ~HashMap() override { clear(); }

    void clear()
    {
        for (Entry* entry = _head; entry != nullptr;) {
            // Read the link before the delete, because it lives inside the node being freed.
            Entry* next = entry->next;
            delete entry;
            entry = next;
        }
        _head = nullptr;
        _size = 0;
    }

    size_t size() const { return _size; }

    // Replaces the value in place when the key exists, so size and iteration order stay the same;
    // a new key goes in front.
    void put(const K& key, const V& value)
    {
        for (Entry* entry = _head; entry != nullptr; entry = entry->next) {
            if (entry->_key == key) {
                entry->_key = key;
                entry->_value = value;
                return;
            }
        }
        Entry* entry = new (__FILE__, __LINE__) Entry();
        entry->_key = key;
        entry->_value = value;
        Entry* oldHead = _head;
        if (oldHead) {
            _head = entry;
            oldHead->prev = entry;
            entry->next = oldHead;
        } else {
            _head = entry;
        }
        _size++;
    }

    bool hasKey(const K& key) const
    {
        for (Entry* entry = _head; entry != nullptr; entry = entry->next)
            if (entry->_key == key) return true;
        return false;
    }

    // Callers test hasKey first.
    V operator[](const K& key) const
    {
        for (Entry* entry = _head; entry != nullptr; entry = entry->next)
            if (entry->_key == key) return entry->_value;
        // A missing key gives a value-initialised V, such as 0 or a null pointer, and adds no
        // entry.
        return V();
    }

    V get(const K& key) const { return (*this)[key]; }

    Entries getEntries() const { return Entries(_head); }

private:
    class Entry : public SpineObject {
    public:
        K _key;
        V _value;
        Entry* next = nullptr;
        Entry* prev = nullptr;
    };

    Entry* _head;
    size_t _size;
};

} // namespace spine
