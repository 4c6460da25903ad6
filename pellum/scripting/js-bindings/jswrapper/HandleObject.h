// se::HandleObject: keeps a freshly created se::Object rooted for a native scope, adopting its
// creation reference, so that filling it cannot let the collector take it.
#pragma once

namespace se {

class Object;

class HandleObject {
public:
    explicit HandleObject(Object* obj);
    ~HandleObject();

    Object* get() const { return _obj; }
    Object* operator->() const { return _obj; }
    Object& operator*() const { return *_obj; }
    bool isEmpty() const { return _obj == nullptr; }

private:
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;

    Object* _obj;
};

} // namespace se
