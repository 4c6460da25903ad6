// Base of the animation timelines; the concrete kinds tell themselves apart by type record.
#pragma once

#include "spine/RTTI.h"

namespace spine {

class Timeline : public SpineObject {
    RTTI_DECL_NOPARENT

public:
    Timeline();
    ~Timeline() override;
};

} // namespace spine
