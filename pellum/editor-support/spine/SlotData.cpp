// Slot setup data: what outlives it lets go of it.
#include "spine/SlotData.h"

#include "spine/Attachments.h"

namespace spine {

SlotData::~SlotData() { ClippingAttachment::forgetEndSlot(this); }

} // namespace spine
