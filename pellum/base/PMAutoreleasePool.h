// The per-frame autorelease pool: objects handed to it are released when the frame loop
// clears it after every frame.
#pragma once

#include <string>
#include <vector>

namespace pellum2d {

class Ref;

class AutoreleasePool {
public:
    // Pushes itself onto the pool manager's stack.
    explicit AutoreleasePool(const std::string& name);

    // Takes over one reference the caller holds (no retain).
    void addObject(Ref* object);
    // Releases every object in the order added. Objects autoreleased by destructors during
    // the clear land in the emptied pool and are released by the next clear.
    void clear();

    const std::string& getName() const { return _name; }
    size_t getObjectCount() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
    std::string _name;
};

class PoolManager {
public:
    // Creates the manager and its single pool "autorelease pool" on first use.
    static PoolManager* getInstance();

    AutoreleasePool* getCurrentPool() const;
    void push(AutoreleasePool* pool);

private:
    PoolManager();

    static PoolManager* s_singleInstance;
    std::vector<AutoreleasePool*> _poolStack;
};

} // namespace pellum2d
