// Type record of the update-cache entries.
#include "spine/Updatable.h"

namespace spine {

RTTI_IMPL_NOPARENT(Updatable)

Updatable::Updatable() = default;
Updatable::~Updatable() = default;

} // namespace spine
