// Type records compared by class name along the parent chain.
#include "spine/RTTI.h"

#include <cstring>

namespace spine {

RTTI::RTTI(const char* className) : _className(className), _pBaseRTTI(nullptr) {}

RTTI::RTTI(const char* className, const RTTI& baseRTTI) : _className(className), _pBaseRTTI(&baseRTTI) {}

bool RTTI::instanceOf(const RTTI& rtti) const
{
    for (const RTTI* p = this; p; p = p->_pBaseRTTI)
        if (strcmp(p->_className, rtti._className) == 0) return true;
    return false;
}

} // namespace spine
