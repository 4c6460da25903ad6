// Skin entries, reference counting of the attachments they hold, and skin merging.
#include "spine/Skin.h"

#include "spine/Attachments.h"
#include "spine/ConstraintData.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"

#include <cstdio>

namespace spine {

Skin::AttachmentMap::AttachmentMap() = default;

// Each entry owns one reference, taken in put(), so the map gives back exactly one per entry here.
// The same attachment stored under two names is released twice.
Skin::AttachmentMap::~AttachmentMap()
{
    for (size_t i = 0; i < _buckets.size(); i++) {
        Vector<Entry>& bucket = _buckets[i];
        for (size_t j = 0; j < bucket.size(); j++) Attachment::release(bucket[j]._attachment);
    }
}

// The key only views the characters of the name, so whoever stores it must keep that name alive
// and unmoved. Every empty name maps to the same default view, without reading its buffer.
Skin::AttachmentMap::Key Skin::AttachmentMap::keyOf(size_t slotIndex, const String& name)
{
    return {slotIndex, name.isEmpty() ? std::string_view() : std::string_view(name.buffer(), name.length())};
}

// Looks up the position by hash instead of scanning the bucket; -1 means there is no such entry.
int Skin::AttachmentMap::findInBucket(size_t slotIndex, const String& attachmentName)
{
    auto found = _positions.find(keyOf(slotIndex, attachmentName));
    return found == _positions.end() ? -1 : static_cast<int>(found->second);
}

void Skin::AttachmentMap::put(size_t slotIndex, const String& attachmentName, Attachment* attachment)
{
    // The table grows to reach the slot index: storing for slot 5 in an empty map makes six
    // buckets, the first five empty.
    if (slotIndex >= _buckets.size()) _buckets.setSize(slotIndex + 1, Vector<Entry>());
    Vector<Entry>& bucket = _buckets[slotIndex];
    int existing = findInBucket(slotIndex, attachmentName);
    // The new reference is taken before the old one is released. If the same attachment is stored
    // again under its own name, its count goes from 1 to 2 and back to 1, never touching zero.
    attachment->reference();
    if (existing >= 0) {
        Attachment* old = bucket[existing]._attachment;
        // Replacing keeps the entry's place and its name string, so the stored key and position
        // remain valid.
        bucket[existing]._attachment = attachment;
        Attachment::release(old);
    } else {
        bucket.add(Entry(slotIndex, attachmentName, attachment));
        // The key is built from the name inside the bucket, not from the argument, which may die
        // before the map does.
        _positions.emplace(keyOf(slotIndex, bucket[bucket.size() - 1]._name), bucket.size() - 1);
    }
}

Attachment* Skin::AttachmentMap::get(size_t slotIndex, const String& attachmentName)
{
    if (slotIndex >= _buckets.size()) return nullptr;
    int existing = findInBucket(slotIndex, attachmentName);
    return existing >= 0 ? _buckets[slotIndex][existing]._attachment : nullptr;
}

void Skin::AttachmentMap::remove(size_t slotIndex, const String& attachmentName)
{
    if (slotIndex >= _buckets.size()) return;
    Vector<Entry>& bucket = _buckets[slotIndex];
    int existing = findInBucket(slotIndex, attachmentName);
    if (existing < 0) return;
    // The entries after it move up, and moving copies their names: their keys are made anew.
    size_t at = static_cast<size_t>(existing);
    // Keys must go while the names they view still exist. Removing the first of a, b, c erases all
    // three keys, then adds b at 0 and c at 1.
    for (size_t i = at; i < bucket.size(); i++) _positions.erase(keyOf(slotIndex, bucket[i]._name));
    Attachment* old = bucket[at]._attachment;
    bucket.removeAt(at);
    for (size_t i = at; i < bucket.size(); i++) _positions.emplace(keyOf(slotIndex, bucket[i]._name), i);
    Attachment::release(old);
}

Skin::Skin(const String& name) : _name(name) {}

Skin::~Skin() = default;

void Skin::setAttachment(size_t slotIndex, const String& name, Attachment* attachment)
{
    // A null attachment would be counted and later deleted through a null pointer.
    if (!attachment) return;
    _attachments.put(slotIndex, name, attachment);
}

Attachment* Skin::getAttachment(size_t slotIndex, const String& name)
{
    return _attachments.get(slotIndex, name);
}

void Skin::removeAttachment(size_t slotIndex, const String& name)
{
    _attachments.remove(slotIndex, name);
}

void Skin::findNamesForSlot(size_t slotIndex, Vector<String>& names)
{
    if (slotIndex >= _attachments._buckets.size()) return;
    Vector<AttachmentMap::Entry>& bucket = _attachments._buckets[slotIndex];
    for (size_t i = 0; i < bucket.size(); i++) names.add(bucket[i]._name);
}

// Appends to the caller's vector without clearing it. No references are taken, so the pointers
// last only as long as something else holds the attachments.
void Skin::findAttachmentsForSlot(size_t slotIndex, Vector<Attachment*>& attachments)
{
    if (slotIndex >= _attachments._buckets.size()) return;
    Vector<AttachmentMap::Entry>& bucket = _attachments._buckets[slotIndex];
    for (size_t i = 0; i < bucket.size(); i++) attachments.add(bucket[i]._attachment);
}

// Only slots still showing what the old skin supplied are switched, to this skin's attachment of
// the same slot and name. Without a counterpart the slot keeps its current one.
void Skin::attachAll(Skeleton& skeleton, Skin& oldSkin)
{
    Vector<Slot*>& slots = skeleton.getSlots();
    AttachmentMap::Entries entries = oldSkin.getAttachments();
    while (entries.hasNext()) {
        AttachmentMap::Entry& entry = entries.next();
        // A skin may hold entries for slot indices this skeleton does not have.
        if (entry._slotIndex >= slots.size()) continue;
        Slot* slot = slots[entry._slotIndex];
        if (slot->getAttachment() == entry._attachment) {
            Attachment* attachment = getAttachment(entry._slotIndex, entry._name);
            if (attachment) slot->setAttachment(attachment);
        }
    }
}

// Items already present are skipped, so merging the same skin twice adds nothing; new ones are
// appended in the other skin's order.
void Skin::mergeBonesAndConstraints(Skin* other)
{
    for (size_t i = 0; i < other->getBones().size(); i++)
        if (!_bones.contains(other->getBones()[i])) _bones.add(other->getBones()[i]);
    for (size_t i = 0; i < other->getConstraints().size(); i++)
        if (!_constraints.contains(other->getConstraints()[i])) _constraints.add(other->getConstraints()[i]);
}

bool Skin::addSkin(Skin* other)
{
    if (!other) {
        printf("Skin %s: addSkin without a skin\n", _name.buffer());
        return false;
    }
    mergeBonesAndConstraints(other);
    AttachmentMap::Entries entries = other->getAttachments();
    while (entries.hasNext()) {
        AttachmentMap::Entry& entry = entries.next();
        // The attachment itself is shared, with one more reference. Where both skins have the same
        // slot and name, the other skin's attachment replaces this one's.
        setAttachment(entry._slotIndex, entry._name, entry._attachment);
    }
    return true;
}

bool Skin::copySkin(Skin* other)
{
    if (!other) {
        printf("Skin %s: copySkin without a skin\n", _name.buffer());
        return false;
    }
    mergeBonesAndConstraints(other);
    AttachmentMap::Entries entries = other->getAttachments();
    while (entries.hasNext()) {
        AttachmentMap::Entry& entry = entries.next();
        // The exact type is tested, so only plain meshes become linked meshes; every other kind,
        // including types derived from it, goes through copy(). Unlike addSkin(), this skin then
        // holds new objects instead of sharing the other's.
        if (entry._attachment->getRTTI().isExactly(MeshAttachment::rtti))
            setAttachment(entry._slotIndex, entry._name, static_cast<MeshAttachment*>(entry._attachment)->newLinkedMesh());
        else
            setAttachment(entry._slotIndex, entry._name, entry._attachment->copy());
    }
    return true;
}

} // namespace spine
