// Reference counting of se::Object holders.
#include "scripting/js-bindings/jswrapper/RefCounter.h"

namespace se {

void RefCounter::incRef() {
    ++_refCount;
}

void RefCounter::decRef() {
    if (--_refCount == 0) {
        delete this;
    }
}

} // namespace se
