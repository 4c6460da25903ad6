// Reference counting for engine objects. Counts are plain integers: retain, release and
// autorelease only on the main thread.
#pragma once

namespace pellum2d {

class Ref {
public:
    void retain();
    // Deletes the object when the last reference goes.
    void release();
    // Hands one reference the caller holds to the current autorelease pool, which releases
    // it when the frame ends.
    Ref* autorelease();
    unsigned int getReferenceCount() const;

    virtual ~Ref();

protected:
    Ref();

    unsigned int _refCount;
};

} // namespace pellum2d
