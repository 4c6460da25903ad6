// Class identity by name with single inheritance, used to tell timelines, attachments and
// constraints apart.
#pragma once

#include <cstring>

#include "spine/SpineObject.h"

namespace spine {

class RTTI : public SpineObject {
public:
    explicit RTTI(const char* className);
    RTTI(const char* className, const RTTI& baseRTTI);

    const char* getClassName() const { return _className; }
    // Names, not addresses, decide. Inline, as the animation state asks it of every timeline each
    // frame: the record itself and a first letter that differs settle most questions at once.
    bool isExactly(const RTTI& rtti) const
    {
        return this == &rtti || (_className[0] == rtti._className[0] && strcmp(_className, rtti._className) == 0);
    }
    bool instanceOf(const RTTI& rtti) const;

private:
    RTTI(const RTTI&) = delete;
    RTTI& operator=(const RTTI&) = delete;

    const char* _className;
    const RTTI* _pBaseRTTI;
};

} // namespace spine

#define RTTI_DECL                                  \
public:                                            \
    static const spine::RTTI rtti;                 \
    const spine::RTTI& getRTTI() const override;

#define RTTI_DECL_NOPARENT                         \
public:                                            \
    static const spine::RTTI rtti;                 \
    virtual const spine::RTTI& getRTTI() const;

#define RTTI_IMPL_NOPARENT(name)                   \
    const spine::RTTI name::rtti(#name);           \
    const spine::RTTI& name::getRTTI() const { return rtti; }

#define RTTI_IMPL(name, parent)                    \
    const spine::RTTI name::rtti(#name, parent::rtti); \
    const spine::RTTI& name::getRTTI() const { return rtti; }
