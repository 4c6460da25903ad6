// A named set of attachments keyed by slot index and name, plus the bones and constraints that
// are active only while the skin is current.
#pragma once

#include "spine/SpineString.h"
#include "spine/Vector.h"

#include <string_view>
#include <unordered_map>

namespace spine {

class Attachment;
class Skeleton;
class BoneData;
class ConstraintData;

class Skin : public SpineObject {
    friend class Skeleton;

public:
    // One bucket per slot index; each bucket keeps its entries in insertion order.
    class AttachmentMap : public SpineObject {
        friend class Skin;

    public:
        class Entry {
        public:
            Entry(size_t slotIndex, const String& name, Attachment* attachment)
                : _slotIndex(slotIndex), _name(name), _attachment(attachment)
            {
            }
            size_t _slotIndex;
            String _name;
            Attachment* _attachment;
        };

        // Buckets in slot-index order, skipping empty ones; entries in insertion order.
        class Entries {
        public:
            Entries(Vector<Vector<Entry>>& buckets) : _buckets(buckets), _slotIndex(0), _bucketIndex(0) {}

            bool hasNext()
            {
                for (; _slotIndex < _buckets.size(); _slotIndex++, _bucketIndex = 0)
                    if (_bucketIndex < _buckets[_slotIndex].size()) return true;
                return false;
            }

            Entry& next()
            {
                hasNext();
                return _buckets[_slotIndex][_bucketIndex++];
            }

        private:
            Vector<Vector<Entry>>& _buckets;
            size_t _slotIndex;
            size_t _bucketIndex;
        };

        AttachmentMap();
        ~AttachmentMap() override;

        void put(size_t slotIndex, const String& attachmentName, Attachment* attachment);
        Attachment* get(size_t slotIndex, const String& attachmentName);
        void remove(size_t slotIndex, const String& attachmentName);
        Entries getEntries() { return Entries(_buckets); }

    private:
        // An entry's place in its bucket, by slot index and name: searching the bucket for
        // every entry stored would make a skin of many entries quadratic to build. The names are
        // views of the entries' own names.
        struct Key {
            size_t slotIndex;
            std::string_view name;
            bool operator==(const Key& other) const { return slotIndex == other.slotIndex && name == other.name; }
        };
        struct KeyHash {
            size_t operator()(const Key& key) const
            {
                return std::hash<std::string_view>()(key.name) * 31 + key.slotIndex;
            }
        };
        static Key keyOf(size_t slotIndex, const String& name);
        int findInBucket(size_t slotIndex, const String& attachmentName);

        Vector<Vector<Entry>> _buckets;
        std::unordered_map<Key, size_t, KeyHash> _positions;
    };

    explicit Skin(const String& name);
    ~Skin() override;

    void setAttachment(size_t slotIndex, const String& name, Attachment* attachment);
    Attachment* getAttachment(size_t slotIndex, const String& name);
    void removeAttachment(size_t slotIndex, const String& name);
    void findNamesForSlot(size_t slotIndex, Vector<String>& names);
    void findAttachmentsForSlot(size_t slotIndex, Vector<Attachment*>& attachments);

    const String& getName() { return _name; }
    AttachmentMap::Entries getAttachments() { return _attachments.getEntries(); }

    // Merge another skin into this one; false (nothing merged) when `other` is null.
    bool addSkin(Skin* other);
    bool copySkin(Skin* other);

    Vector<ConstraintData*>& getConstraints() { return _constraints; }
    Vector<BoneData*>& getBones() { return _bones; }

private:
    // For the skeleton's update order: the size of the table by slot index, and the entries of
    // one slot in insertion order (null past the table).
    size_t slotTableSize() { return _attachments._buckets.size(); }
    Vector<AttachmentMap::Entry>* slotEntries(size_t slotIndex)
    {
        return slotIndex < _attachments._buckets.size() ? &_attachments._buckets[slotIndex] : nullptr;
    }
    void attachAll(Skeleton& skeleton, Skin& oldSkin);
    void mergeBonesAndConstraints(Skin* other);

    const String _name;
    AttachmentMap _attachments;
    Vector<BoneData*> _bones;
    Vector<ConstraintData*> _constraints;
};

} // namespace spine
