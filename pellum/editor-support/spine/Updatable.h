// What the skeleton's update cache holds: bones and constraints.
#pragma once

#include "spine/RTTI.h"

namespace spine {

class Updatable : public SpineObject {
    RTTI_DECL_NOPARENT

public:
    Updatable();
    ~Updatable() override;
    virtual void update() = 0;
    virtual bool isActive() = 0;
    virtual void setActive(bool inValue) = 0;
};

} // namespace spine
