// The binary skeleton reader: one forward pass over the bytes, checked at every step.
#include "spine/SkeletonBinary.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "spine/Animation.h"
#include "spine/Atlas.h"
#include "spine/Attachment.h"
#include "spine/AttachmentLoader.h"
#include "spine/Attachments.h"
#include "spine/BoneData.h"
#include "spine/ConstraintData.h"
#include "spine/ContainerUtil.h"
#include "spine/Event.h"
#include "spine/EventData.h"
#include "spine/MathUtil.h"
#include "spine/SkeletonData.h"
#include "spine/Skin.h"
#include "spine/SlotData.h"
#include "spine/Timelines.h"

namespace spine {

namespace {

// Turns a byte buffer into a SkeletonData, or into null plus a message in _error. The bytes pass
// through a DataInput whose _failed flag stays set once a read goes wrong, so parsing code can run
// on with zeros and test the flag at chosen points. Sections come in a fixed order in which later
// ones refer to earlier ones by index. What is built gets attached to the SkeletonData early, so
// that deleting it cleans up a failed read. Linked meshes are collected while skins are read and
// joined to their parents afterwards, before animations need their vertices.
const char* const kDamaged = "Skeleton data is truncated or damaged: ";
// Longest message setError builds, not counting the terminating zero.
const size_t kMaxError = 255;

// Reads an index below `size`; false (input marked failed) otherwise.
bool readIndex(SkeletonBinary::DataInput& input, size_t size, int& out)
{
    // A varint with its top bit set comes back as a negative int, hence the test for value < 0
    // before the cast. With size 0 no index passes. On failure `out` is left unassigned, so
    // callers must leave without using it.
    int value = input.readVarint(true);
    if (input._failed || value < 0 || static_cast<size_t>(value) >= size) {
        input._failed = true;
        return false;
    }
    out = value;
    return true;
}

// Four bytes in the order r, g, b, a, mapped to 0..1: byte 51 gives 0.2. Truncated input yields
// zero channels and no result code, so the caller has to test input._failed afterwards.
void readColor(SkeletonBinary::DataInput& input, Color& color)
{
    color.r = input.readByte() / 255.0f;
    color.g = input.readByte() / 255.0f;
    color.b = input.readByte() / 255.0f;
    color.a = input.readByte() / 255.0f;
}

} // namespace

// --- DataInput ---------------------------------------------------------------------------------

unsigned char SkeletonBinary::DataInput::readByte()
{
    // At the end the cursor stays put and zero is returned, so a decoder that is halfway through a
    // value finishes normally. The flag is the one sign that the zero was not in the data.
    if (_cursor >= _end) {
        _failed = true;
        return 0;
    }
    return *_cursor++;
}

signed char SkeletonBinary::DataInput::readSByte() { return static_cast<signed char>(readByte()); }

bool SkeletonBinary::DataInput::readBoolean() { return readByte() != 0; }

// Most significant byte first, whatever the host's byte order: 00 00 01 02 gives 258. Shifting an
// unsigned value avoids overflowing a signed one.
int SkeletonBinary::DataInput::readInt()
{
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | readByte();
    return static_cast<int>(value);
}

float SkeletonBinary::DataInput::readFloat()
{
    // The four bytes are assembled as an integer and its bit pattern copied, so 3F 80 00 00
    // becomes 1.0. memcpy is used because reading an int through a float pointer breaks the
    // aliasing rules.
    int bits = readInt();
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Seven bits per byte, lowest group first, the high bit meaning that another byte follows: AC 02
// is 0x2C + (2 << 7) = 300. At most five bytes are taken. With optimizePositive the 32 bits are
// returned as they are, so a large value can come out negative and callers must test for that.
int SkeletonBinary::DataInput::readVarint(bool optimizePositive)
{
    unsigned b = readByte();
    unsigned value = b & 0x7F;
    if (b & 0x80) {
        b = readByte();
        value |= (b & 0x7F) << 7;
        if (b & 0x80) {
            b = readByte();
            value |= (b & 0x7F) << 14;
            if (b & 0x80) {
                b = readByte();
                value |= (b & 0x7F) << 21;
                // Four groups fill 28 bits, so just the low four bits of the fifth byte still fit
                // in 32. Its continuation bit is ignored, which ends the number here.
                if (b & 0x80) value |= (readByte() & 0x0Fu) << 28;
            }
        }
    }
    // Signed values are stored zigzag, with the sign in the lowest bit: 1 decodes to -1, 2 to 1
    // and 3 to -2. Subtracting from unsigned zero gives either no bits or all bits for the xor.
    if (!optimizePositive) value = (value >> 1) ^ (0u - (value & 1));
    return static_cast<int>(value);
}

// Reads an element count and refuses one that the remaining bytes could not hold, given that an
// element takes at least minSize bytes. With 100 bytes left and minSize 8, 12 passes and 13 fails.
// This keeps later reserve calls and loops in proportion to the input. A failure returns 0, so
// loops over the count do nothing, and the caller must look at _failed to tell that from an empty
// list.
int SkeletonBinary::DataInput::readCount(size_t minSize)
{
    int count = readVarint(true);
    if (count < 0 || static_cast<size_t>(count) > remaining() / (minSize ? minSize : 1)) {
        _failed = true;
        return 0;
    }
    return count;
}

// The prefix holds the byte count plus one: 0 stands for no string, 1 for an empty one, 6 for five
// bytes. The result is a zero-terminated copy that the caller frees with SpineExtension::free.
// Null means either no string or a failed read.
char* SkeletonBinary::DataInput::readString()
{
    int length = readVarint(true);
    if (_failed || length == 0) return nullptr;
    // Going through unsigned keeps the subtraction well defined for a negative length, which the
    // next test then refuses before the size is used.
    size_t bytes = static_cast<size_t>(static_cast<unsigned>(length)) - 1;
    if (length < 0 || bytes > remaining()) {
        _failed = true;
        return nullptr;
    }
    char* string = SpineExtension::calloc<char>(bytes + 1, __FILE__, __LINE__);
    memcpy(string, _cursor, bytes);
    string[bytes] = 0;
    _cursor += bytes;
    return string;
}

// --- SkeletonBinary ----------------------------------------------------------------------------

SkeletonBinary::SkeletonBinary(Atlas* atlas)
    : _attachmentLoader(new (__FILE__, __LINE__) AtlasAttachmentLoader(atlas)), _ownsLoader(true)
{
}

// Leaves _ownsLoader at its declared default, whereas the atlas constructor sets it to true. The
// destructor deletes the loader on that flag alone.
SkeletonBinary::SkeletonBinary(AttachmentLoader* attachmentLoader) : _attachmentLoader(attachmentLoader) {}

SkeletonBinary::~SkeletonBinary()
{
    clearLinkedMeshes();
    if (_ownsLoader) delete _attachmentLoader;
}

void SkeletonBinary::clearLinkedMeshes() { dropLinkedMeshes(_linkedMeshes); }

// Joins the two parts in a fixed buffer and cuts what does not fit. After "Skin not found: ",
// which is 16 characters, 239 remain for the name. value2 may be null, which callers rely on when
// a name was absent from the data.
void SkeletonBinary::setError(const char* value1, const char* value2)
{
    char message[kMaxError + 1];
    size_t length = strlen(value1);
    if (length > kMaxError) length = kMaxError;
    memcpy(message, value1, length);
    if (value2) {
        size_t more = strlen(value2);
        if (more > kMaxError - length) more = kMaxError - length;
        memcpy(message + length, value2, more);
        length += more;
    }
    message[length] = 0;
    _error = message;
}

// Loads the whole file, parses it and frees the buffer on each path. An empty file is reported as
// unreadable, not as damaged data.
SkeletonData* SkeletonBinary::readSkeletonDataFile(const String& path)
{
    int length = 0;
    char* binary = SpineExtension::readFile(path, &length);
    if (length <= 0 || !binary) {
        if (binary) SpineExtension::free(binary, __FILE__, __LINE__);
        setError("Unable to read skeleton file: ", path.buffer());
        return nullptr;
    }
    SkeletonData* data = readSkeletonData(reinterpret_cast<unsigned char*>(binary), length);
    // Freeing here is possible because readString copies its bytes and numbers are taken by value,
    // so the result holds no pointer into the buffer.
    SpineExtension::free(binary, __FILE__, __LINE__);
    return data;
}

// Returns a SkeletonData that the caller owns, or null with _error set. A null buffer or negative
// length is treated as empty input, which then fails on the first read.
SkeletonData* SkeletonBinary::readSkeletonData(const unsigned char* binary, int length)
{
    // _error is also a control signal: readBody and readSkin stop when it is not empty. A message
    // left from an earlier call would make the next read fail at its skins.
    _error = "";
    clearLinkedMeshes();
    if (!binary || length < 0) length = 0;
    DataInput input(binary, binary + length);
    auto* data = new (__FILE__, __LINE__) SkeletonData();
    bool ok = readBody(input, data);
    // The records point at meshes held by the skins, so they are dropped before a failed read
    // deletes the data.
    clearLinkedMeshes();
    if (ok && input._failed) ok = false;
    if (!ok) {
        // Most failures just set input._failed. This generic text is filled in for them, while a
        // more specific message set deeper down is kept.
        if (_error.isEmpty()) setError(kDamaged, "unexpected end or value out of range");
        delete data;
        return nullptr;
    }
    return data;
}

// References into the string table count from 1, with 0 for none: in a table of three, 3 picks
// entry [2] and 4 fails. The pointer belongs to the SkeletonData, so callers must not free it.
// Truncated input also gives null, with input._failed set.
const char* SkeletonBinary::readStringRef(DataInput& input, SkeletonData* data)
{
    int index = input.readVarint(true);
    if (index == 0) return nullptr;
    if (index < 0 || static_cast<size_t>(index) > data->getStrings().size()) {
        input._failed = true;
        return nullptr;
    }
    return data->getStrings()[static_cast<size_t>(index) - 1];
}

// Reads the sections in their stored order, which cannot be changed: slots name bones, constraints
// name bones and slots, skins name constraints, and animations name nearly everything before them.
// False means that either input._failed or _error is set. Objects already attached to `data` are
// left for readSkeletonData to delete.
bool SkeletonBinary::readBody(DataInput& input, SkeletonData* data)
{
    // Passes an inline string to a setter and frees the copy; a missing string is stored as an
    // empty one.
    auto takeString = [&](void (SkeletonData::*setter)(const String&)) {
        char* s = input.readString();
        (data->*setter)(s ? s : "");
        if (s) SpineExtension::free(s, __FILE__, __LINE__);
    };
    takeString(&SkeletonData::setHash);
    takeString(&SkeletonData::setVersion);
    // Just this exact version string is turned away, before anything after the header strings is
    // read.
    if (data->getVersion() == String("3.8.75")) {
        setError("Unsupported skeleton data, please export with a newer version of Spine.", nullptr);
        return false;
    }
    data->setX(input.readFloat());
    data->setY(input.readFloat());
    data->setWidth(input.readFloat());
    data->setHeight(input.readFloat());
    bool nonessential = input.readBoolean();
    // The flag changes the layout of bones, attachments and meshes too, not just this block.
    // Wherever it is set the extra bytes must be consumed, even when the value is dropped, or the
    // following fields are read from the wrong place.
    if (nonessential) {
        data->setFps(input.readFloat());
        takeString(&SkeletonData::setImagesPath);
        takeString(&SkeletonData::setAudioPath);
    }
    if (input._failed) return false;

    int count = input.readCount();
    for (int i = 0; i < count && !input._failed; ++i) {
        char* s = input.readString();
        // A missing string becomes an allocated empty one, so table entries are non-null and come
        // from the same allocator. A null result of readStringRef can then mean no reference or a
        // failure, not an odd entry.
        if (!s) s = SpineExtension::calloc<char>(1, __FILE__, __LINE__);
        data->getStrings().add(s);
    }
    if (input._failed) return false;

    // Bones.
    count = input.readCount();
    // readCount has already held the count to what the remaining bytes can carry, so a damaged
    // count cannot ask for an arbitrarily large block.
    data->getBones().reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        char* name = input.readString();
        BoneData* parent = nullptr;
        // The root stores no parent index. The others must name a bone with a smaller index, e.g.
        // bone 3 may name 0 to 2, so the parent already exists when it is looked up and the
        // hierarchy cannot contain a cycle.
        if (i > 0) {
            int parentIndex;
            if (!readIndex(input, static_cast<size_t>(i), parentIndex)) {
                SpineExtension::free(name, __FILE__, __LINE__);
                return false;
            }
            parent = data->getBones()[parentIndex];
        }
        auto* bone = new (__FILE__, __LINE__) BoneData(i, name ? name : "", parent);
        if (name) SpineExtension::free(name, __FILE__, __LINE__);
        // The bone is listed before its fields are read, so that the early return below leaves it
        // to be deleted with the data.
        data->getBones().add(bone);
        bone->setRotation(input.readFloat());
        // _scale applies to distances, here x, y and length. Rotation, scale and shear have no
        // length unit and are taken as stored.
        bone->setX(input.readFloat() * _scale);
        bone->setY(input.readFloat() * _scale);
        bone->setScaleX(input.readFloat());
        bone->setScaleY(input.readFloat());
        bone->setShearX(input.readFloat());
        bone->setShearY(input.readFloat());
        bone->setLength(input.readFloat() * _scale);
        // An unknown mode falls back to normal instead of failing the read; its varint has been
        // consumed, so the following fields still line up.
        int mode = input.readVarint(true);
        bone->setTransformMode(mode >= 0 && mode <= TransformMode_NoScaleOrReflection ? static_cast<TransformMode>(mode)
                                                                                       : TransformMode_Normal);
        bone->setSkinRequired(input.readBoolean());
        if (nonessential) input.readInt();
        if (input._failed) return false;
    }

    // Slots.
    count = input.readCount();
    data->getSlots().reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        char* name = input.readString();
        int boneIndex;
        // Reading slots after bones lets the index be checked and turned into a bone reference at
        // once.
        if (!readIndex(input, data->getBones().size(), boneIndex)) {
            SpineExtension::free(name, __FILE__, __LINE__);
            return false;
        }
        auto* slot = new (__FILE__, __LINE__) SlotData(i, name ? name : "", *data->getBones()[boneIndex]);
        if (name) SpineExtension::free(name, __FILE__, __LINE__);
        data->getSlots().add(slot);
        readColor(input, slot->getColor());
        unsigned char a = input.readByte(), r = input.readByte(), g = input.readByte(), b = input.readByte();
        if (!(a == 0xff && r == 0xff && g == 0xff && b == 0xff)) {
            slot->getDarkColor().set(a / 255.0f, r / 255.0f, g / 255.0f, 1);
            slot->setHasDarkColor(true);
        }
        // A null reference leaves the slot's attachment name unset, which is how a slot that
        // starts empty is stored.
        const char* attachment = readStringRef(input, data);
        if (attachment) slot->setAttachmentName(attachment);
        int blend = input.readVarint(true);
        slot->setBlendMode(blend >= 0 && blend <= BlendMode_Screen ? static_cast<BlendMode>(blend) : BlendMode_Normal);
        if (input._failed) return false;
    }

    // Fills a list with pointers to bones that the data continues to own. On false input._failed
    // is set, so the caller can return without a message of its own.
    auto readBones = [&](Vector<BoneData*>& out) {
        int n = input.readCount();
        out.reserve(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            int index;
            if (!readIndex(input, data->getBones().size(), index)) return false;
            out.add(data->getBones()[index]);
        }
        return !input._failed;
    };
    auto readName = [&]() {
        char* s = input.readString();
        String name(s ? s : "");
        if (s) SpineExtension::free(s, __FILE__, __LINE__);
        return name;
    };

    // IK constraints.
    count = input.readCount();
    for (int i = 0; i < count; ++i) {
        auto* c = new (__FILE__, __LINE__) IkConstraintData(readName());
        // Listed before its fields are read, like the other constraint kinds, so that the returns
        // below do not leak it.
        data->getIkConstraints().add(c);
        // Without the cast through unsigned, a varint with its top bit set would be sign-extended
        // in a 64-bit size_t. This way FFFFFFFF stays 4294967295.
        c->setOrder(static_cast<size_t>(static_cast<unsigned>(input.readVarint(true))));
        c->setSkinRequired(input.readBoolean());
        if (!readBones(c->getBones())) return false;
        int target;
        if (!readIndex(input, data->getBones().size(), target)) return false;
        c->setTarget(data->getBones()[target]);
        c->setMix(input.readFloat());
        // Softness is a distance, so it scales with the skeleton; mix is a ratio and does not.
        c->setSoftness(input.readFloat() * _scale);
        c->setBendDirection(input.readSByte());
        c->setCompress(input.readBoolean());
        c->setStretch(input.readBoolean());
        c->setUniform(input.readBoolean());
        if (input._failed) return false;
    }

    // Transform constraints.
    count = input.readCount();
    for (int i = 0; i < count; ++i) {
        auto* c = new (__FILE__, __LINE__) TransformConstraintData(readName());
        data->getTransformConstraints().add(c);
        c->setOrder(static_cast<size_t>(static_cast<unsigned>(input.readVarint(true))));
        c->setSkinRequired(input.readBoolean());
        if (!readBones(c->_bones)) return false;
        int target;
        if (!readIndex(input, data->getBones().size(), target)) return false;
        c->_target = data->getBones()[target];
        c->_local = input.readBoolean();
        c->_relative = input.readBoolean();
        c->_offsetRotation = input.readFloat();
        c->_offsetX = input.readFloat() * _scale;
        c->_offsetY = input.readFloat() * _scale;
        c->_offsetScaleX = input.readFloat();
        c->_offsetScaleY = input.readFloat();
        c->_offsetShearY = input.readFloat();
        c->_rotateMix = input.readFloat();
        c->_translateMix = input.readFloat();
        c->_scaleMix = input.readFloat();
        c->_shearMix = input.readFloat();
        if (input._failed) return false;
    }

    // Path constraints.
    count = input.readCount();
    for (int i = 0; i < count; ++i) {
        auto* c = new (__FILE__, __LINE__) PathConstraintData(readName());
        data->getPathConstraints().add(c);
        c->setOrder(static_cast<size_t>(static_cast<unsigned>(input.readVarint(true))));
        c->setSkinRequired(input.readBoolean());
        if (!readBones(c->getBones())) return false;
        int target;
        // Unlike the other two constraint kinds, this one targets a slot, so the index is checked
        // against the slot list.
        if (!readIndex(input, data->getSlots().size(), target)) return false;
        c->setTarget(data->getSlots()[target]);
        int positionMode = input.readVarint(true), spacingMode = input.readVarint(true),
            rotateMode = input.readVarint(true);
        // Unrecognized mode numbers fall back to fixed, length and tangent respectively. The modes
        // are stored before the position and spacing are read, because they decide whether those
        // values are scaled.
        c->setPositionMode(positionMode == PositionMode_Percent ? PositionMode_Percent : PositionMode_Fixed);
        c->setSpacingMode(spacingMode == SpacingMode_Fixed     ? SpacingMode_Fixed
                          : spacingMode == SpacingMode_Percent ? SpacingMode_Percent
                                                               : SpacingMode_Length);
        c->setRotateMode(rotateMode == RotateMode_Chain        ? RotateMode_Chain
                         : rotateMode == RotateMode_ChainScale ? RotateMode_ChainScale
                                                               : RotateMode_Tangent);
        c->setOffsetRotation(input.readFloat());
        float position = input.readFloat();
        // A fixed position is a distance and scales; a percent position is a fraction of the path
        // and must not. With _scale 0.5, a fixed 100 becomes 50 while a percent 0.25 stays 0.25.
        if (c->getPositionMode() == PositionMode_Fixed) position *= _scale;
        c->setPosition(position);
        float spacing = input.readFloat();
        if (c->getSpacingMode() == SpacingMode_Length || c->getSpacingMode() == SpacingMode_Fixed) spacing *= _scale;
        c->setSpacing(spacing);
        c->setRotateMix(input.readFloat());
        c->setTranslateMix(input.readFloat());
        if (input._failed) return false;
    }

    // Skins: the default skin first, when it has slots.
    Skin* defaultSkin = readSkin(input, true, data, nonessential);
    // readSkin returns null both for a default skin without slots, which is fine, and for a
    // failure. The error state has to be tested to tell the two apart.
    if (!_error.isEmpty() || input._failed) return false;
    // A default skin takes index 0 in the skin list, and the skin indices of deform timelines
    // count it. Without one, the first named skin has index 0.
    if (defaultSkin) {
        data->setDefaultSkin(defaultSkin);
        data->getSkins().add(defaultSkin);
    }
    count = input.readCount();
    for (int i = 0; i < count; ++i) {
        // readSkin adds named skins to the data itself, so adding the result here would list and
        // free it twice.
        Skin* skin = readSkin(input, false, data, nonessential);
        if (!_error.isEmpty() || input._failed || !skin) return false;
    }

    // Linked meshes. Skins are found by name through an index, the first of each name, rather
    // than a search of the skin list per record.
    std::unordered_map<std::string, Skin*> skinsByName;
    // The index is built just when there are records to resolve. emplace leaves an existing key
    // alone, which is what makes the first skin of a name win.
    if (_linkedMeshes.size() > 0) {
        for (size_t i = 0; i < data->getSkins().size(); ++i) {
            Skin* skin = data->getSkins()[i];
            if (!skin->getName().isEmpty()) skinsByName.emplace(skin->getName().buffer(), skin);
        }
    }
    for (size_t i = 0; i < _linkedMeshes.size(); ++i) {
        LinkedMesh* linked = _linkedMeshes[i];
        // A mesh that a later entry of its skin replaced is dropped with its record.
        if (!isLinkedMeshStored(linked)) continue;
        // An empty skin name in the record means the default skin. That may be null as well, in
        // which case the error below is raised.
        Skin* skin = data->getDefaultSkin();
        if (!linked->_skin.isEmpty()) {
            auto named = skinsByName.find(linked->_skin.buffer());
            skin = named != skinsByName.end() ? named->second : nullptr;
        }
        if (!skin) {
            setError("Skin not found: ", linked->_skin.buffer());
            return false;
        }
        // The parent is looked up in the linked mesh's own slot, so a mesh of the same name in
        // another slot is not found.
        Attachment* parent = skin->getAttachment(linked->_slotIndex, linked->_parent);
        // Only another mesh can lend its geometry.
        if (!parent || !parent->getRTTI().isExactly(MeshAttachment::rtti) || parent == linked->_mesh) {
            setError("Parent mesh not found: ", linked->_parent.buffer());
            return false;
        }
        auto* parentMesh = static_cast<MeshAttachment*>(parent);
        // Decides whose deform timelines the mesh follows: those of its parent when it inherits
        // deformation, otherwise its own.
        linked->_mesh->setDeformAttachment(linked->_inheritDeform ? parentMesh : linked->_mesh);
        linked->_mesh->setParentMesh(parentMesh);
        // The texture coordinates can be worked out only once the parent has supplied the
        // geometry. For the same reason configureAttachment is called here and not when the linked
        // mesh is read.
        linked->_mesh->updateUVs();
        _attachmentLoader->configureAttachment(linked->_mesh);
    }
    clearLinkedMeshes();

    // Events.
    count = input.readCount();
    data->getEvents().reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = readStringRef(input, data);
        auto* event = new (__FILE__, __LINE__) EventData(name ? name : "");
        data->getEvents().add(event);
        event->setIntValue(input.readVarint(false));
        event->setFloatValue(input.readFloat());
        event->setStringValue(readName());
        event->setAudioPath(readName());
        // Volume and balance are present in the data only when there is an audio path. The event
        // timeline reader tests the same path to decide whether its frames carry the two floats,
        // so both tests must agree.
        if (!event->getAudioPath().isEmpty()) {
            event->setVolume(input.readFloat());
            event->setBalance(input.readFloat());
        }
        if (input._failed) return false;
    }

    // Animations: one failing fails the read.
    count = input.readCount();
    data->getAnimations().reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        String name = readName();
        // Animations come after linked meshes are resolved because deform timelines size their
        // frames from the attachment's vertices and bones.
        Animation* animation = readAnimation(name, input, data);
        if (!animation) return false;
        data->getAnimations().add(animation);
    }
    return !input._failed;
}

// Reads one skin. The default skin has no name, bone or constraint lists in the data and is
// returned unlisted, for readBody to add; a named skin is put in the data's list here. Null means
// failure, or for the default skin possibly just that it has no slots.
Skin* SkeletonBinary::readSkin(DataInput& input, bool defaultSkin, SkeletonData* data, bool nonessential)
{
    Skin* skin;
    int slotCount;
    if (defaultSkin) {
        slotCount = input.readCount();
        if (slotCount == 0) return nullptr;
        skin = new (__FILE__, __LINE__) Skin("default");
    } else {
        const char* name = readStringRef(input, data);
        skin = new (__FILE__, __LINE__) Skin(name ? name : "");
        // Listed at once so that everything it holds is freed with the data on failure.
        data->getSkins().add(skin);
        // Four index lists follow in a fixed order: bones, IK, transform and path constraints. The
        // three constraint kinds end up in one list, but each index is checked against the list of
        // its own kind.
        int n = input.readCount();
        for (int i = 0; i < n; ++i) {
            int index;
            if (!readIndex(input, data->getBones().size(), index)) return nullptr;
            skin->getBones().add(data->getBones()[index]);
        }
        n = input.readCount();
        for (int i = 0; i < n; ++i) {
            int index;
            if (!readIndex(input, data->getIkConstraints().size(), index)) return nullptr;
            skin->getConstraints().add(data->getIkConstraints()[index]);
        }
        n = input.readCount();
        for (int i = 0; i < n; ++i) {
            int index;
            if (!readIndex(input, data->getTransformConstraints().size(), index)) return nullptr;
            skin->getConstraints().add(data->getTransformConstraints()[index]);
        }
        n = input.readCount();
        for (int i = 0; i < n; ++i) {
            int index;
            if (!readIndex(input, data->getPathConstraints().size(), index)) return nullptr;
            skin->getConstraints().add(data->getPathConstraints()[index]);
        }
        slotCount = input.readCount();
    }
    for (int i = 0; i < slotCount; ++i) {
        int slotIndex;
        // Errors in these loops leave by break, so that the cleanup below the loops is reached; a
        // plain return would leak the default skin.
        if (!readIndex(input, data->getSlots().size(), slotIndex)) break;
        int attachmentCount = input.readCount();
        for (int ii = 0; ii < attachmentCount; ++ii) {
            const char* key = readStringRef(input, data);
            // The key under which the skin files the attachment. It can differ from the
            // attachment's own name, and readAttachment uses it when no name is stored.
            String skinKey(key ? key : "");
            Attachment* attachment = readAttachment(input, skin, slotIndex, skinKey, data, nonessential);
            if (input._failed || !_error.isEmpty()) {
                // A reference count of zero shows that no skin has taken the attachment, so it
                // would be leaked unless deleted here.
                if (attachment && attachment->getRefCount() == 0) delete attachment;
                break;
            }
            // Null without an error means that no attachment was made, for instance because the
            // loader declined. The entry is left out and reading goes on.
            if (attachment) skin->setAttachment(static_cast<size_t>(slotIndex), skinKey, attachment);
        }
        if (input._failed || !_error.isEmpty()) break;
    }
    if (input._failed || !_error.isEmpty()) {
        // The default skin is not in the data's list yet, so nothing else would free it. A named
        // skin is listed and must not be deleted here.
        if (defaultSkin) delete skin;
        return nullptr;
    }
    return skin;
}

// Fills the vertices in one of two layouts chosen by a leading boolean: plain x, y pairs, or a
// list of bone influences per vertex. An empty bones list is how readAnimation later recognizes
// the plain layout. On false input._failed is set, and the caller disposes of the attachment.
bool SkeletonBinary::readVertices(DataInput& input, VertexAttachment* attachment, int vertexCount, SkeletonData* data)
{
    // Counted in floats, two per vertex: 4 vertices give 8.
    size_t verticesLength = static_cast<size_t>(vertexCount) << 1;
    attachment->setWorldVerticesLength(verticesLength);
    if (!input.readBoolean()) {
        // A float takes four bytes, so 8 vertices need 16 floats and 64 bytes. Testing first
        // avoids reserving memory for values that cannot be there.
        if (verticesLength > input.remaining() / 4) {
            input._failed = true;
            return false;
        }
        Vector<float>& vertices = attachment->getVertices();
        vertices.clear();
        vertices.reserve(verticesLength);
        for (size_t i = 0; i < verticesLength; ++i) vertices.add(input.readFloat() * _scale);
        return !input._failed;
    }
    Vector<float>& weights = attachment->getVertices();
    Vector<size_t>& bones = attachment->getBones();
    for (int i = 0; i < vertexCount; ++i) {
        // An influence takes at least 13 bytes: one for the bone index and twelve for x, y and
        // weight. A vertex on bones 3 and 5 appends 2, 3, 5 to bones and two x, y, weight triples
        // to weights. Position is scaled, weight is not.
        int boneCount = input.readCount(13);
        bones.add(static_cast<size_t>(boneCount));
        for (int ii = 0; ii < boneCount; ++ii) {
            int boneIndex;
            if (!readIndex(input, data->getBones().size(), boneIndex)) return false;
            bones.add(static_cast<size_t>(boneIndex));
            weights.add(input.readFloat() * _scale);
            weights.add(input.readFloat() * _scale);
            weights.add(input.readFloat());
        }
        if (input._failed) return false;
    }
    return true;
}

// Reads one attachment of the type given by its type byte. Null with input._failed clear means
// that there is none to store; the loader may decline by returning null. Where it does, the
// attachment's bytes must still be consumed so that the next one starts at the right place. A new
// attachment belongs to the caller until a skin takes it.
Attachment* SkeletonBinary::readAttachment(DataInput& input, Skin* skin, int slotIndex, const String& attachmentName,
                                           SkeletonData* data, bool nonessential)
{
    const char* nameRef = readStringRef(input, data);
    // A missing or empty name falls back to the skin key, and readPath in turn falls back to this
    // name. So an attachment stored with neither uses its key for both.
    String name(nameRef && *nameRef ? nameRef : attachmentName.buffer() ? attachmentName.buffer() : "");
    int type = input.readByte();
    if (input._failed) return nullptr;
    auto readPath = [&]() {
        const char* path = readStringRef(input, data);
        return String(path && *path ? path : name.buffer() ? name.buffer() : "");
    };
    switch (type) {
    case 0: {
        String path = readPath();
        // The fields are read into locals before the loader is asked, so a truncated region leaves
        // nothing to delete and a declined one has already been consumed.
        float rotation = input.readFloat();
        float x = input.readFloat() * _scale, y = input.readFloat() * _scale;
        float scaleX = input.readFloat(), scaleY = input.readFloat();
        float width = input.readFloat() * _scale, height = input.readFloat() * _scale;
        Color color;
        readColor(input, color);
        if (input._failed) return nullptr;
        RegionAttachment* region = _attachmentLoader->newRegionAttachment(*skin, name, path);
        if (!region) return nullptr;
        region->setPath(path);
        region->setRotation(rotation);
        region->setX(x);
        region->setY(y);
        region->setScaleX(scaleX);
        region->setScaleY(scaleY);
        region->setWidth(width);
        region->setHeight(height);
        region->getColor() = color;
        // Must follow the setters above, since the corner offsets are derived from position,
        // scale, rotation and size.
        region->updateOffset();
        _attachmentLoader->configureAttachment(region);
        return region;
    }
    case 1: {
        int vertexCount = input.readCount(4);
        BoundingBoxAttachment* box = _attachmentLoader->newBoundingBoxAttachment(*skin, name);
        // Without an attachment the vertices are read into a scratch one to stay in step.
        BoundingBoxAttachment scratch("");
        VertexAttachment* target = box ? static_cast<VertexAttachment*>(box) : &scratch;
        bool ok = readVertices(input, target, vertexCount, data);
        if (nonessential) input.readInt();
        // Deleting null is harmless, so this also covers the case where the loader made no box and
        // the scratch one was filled.
        if (!ok || input._failed) {
            delete box;
            return nullptr;
        }
        if (box) _attachmentLoader->configureAttachment(box);
        return box;
    }
    case 2: {
        String path = readPath();
        Color color;
        readColor(input, color);
        // Eight bytes is the u, v pair stored for each vertex.
        int vertexCount = input.readCount(8);
        MeshAttachment* mesh = _attachmentLoader->newMeshAttachment(*skin, name, path);
        MeshAttachment scratch("");
        MeshAttachment* target = mesh ? mesh : &scratch;
        target->setPath(path);
        target->getColor() = color;
        Vector<float>& uvs = target->getRegionUVs();
        uvs.reserve(static_cast<size_t>(vertexCount) * 2);
        for (int i = 0; i < vertexCount * 2; ++i) uvs.add(input.readFloat());
        int triangleCount = input.readCount(2);
        Vector<unsigned short>& triangles = target->getTriangles();
        triangles.reserve(static_cast<size_t>(triangleCount));
        // Indices come in threes; a count such as 7 would leave a partial triangle, so the mesh is
        // refused.
        bool badIndex = triangleCount % 3 != 0;
        for (int i = 0; i < triangleCount; ++i) {
            unsigned short index = static_cast<unsigned short>((input.readByte() << 8) | input.readByte());
            // Indices past the vertices would send the renderer and the clipper past their arrays.
            if (index >= vertexCount) badIndex = true;
            triangles.add(index);
        }
        // Bad triangles skip the vertices altogether. The position in the data is then
        // meaningless, which is why the failure branch below sets input._failed itself.
        bool ok = !badIndex && readVertices(input, target, vertexCount, data);
        if (ok) {
            target->updateUVs();
            // Stored as a number of vertices but kept as a number of floats: 4 hull vertices
            // become 8. The shift is done unsigned because shifting a large signed value could
            // overflow.
            target->setHullLength(static_cast<int>(static_cast<unsigned>(input.readVarint(true)) << 1));
            if (nonessential) {
                int edgeCount = input.readCount(2);
                for (int i = 0; i < edgeCount; ++i)
                    target->getEdges().add(static_cast<unsigned short>((input.readByte() << 8) | input.readByte()));
                target->setWidth(input.readFloat() * _scale);
                target->setHeight(input.readFloat() * _scale);
            } else {
                target->setWidth(0);
                target->setHeight(0);
            }
        }
        if (!ok || input._failed) {
            delete mesh;
            input._failed = true;
            return nullptr;
        }
        if (mesh) _attachmentLoader->configureAttachment(mesh);
        return mesh;
    }
    case 3: {
        String path = readPath();
        Color color;
        readColor(input, color);
        const char* skinName = readStringRef(input, data);
        const char* parent = readStringRef(input, data);
        bool inheritDeform = input.readBoolean();
        float width = 0, height = 0;
        if (nonessential) {
            width = input.readFloat() * _scale;
            height = input.readFloat() * _scale;
        }
        // Tested before the mesh and its record exist, so a truncated entry leaves neither behind.
        if (input._failed) return nullptr;
        MeshAttachment* mesh = _attachmentLoader->newMeshAttachment(*skin, name, path);
        if (!mesh) return nullptr;
        mesh->setPath(path);
        mesh->getColor() = color;
        mesh->setWidth(width);
        mesh->setHeight(height);
        // The parent may sit in a skin that has not been read yet, so only its names are noted
        // here. readBody resolves the records once the skins are complete, and does the UV update
        // and configureAttachment call that other meshes get at once.
        addLinkedMesh(_linkedMeshes, new (__FILE__, __LINE__) LinkedMesh(mesh, skinName ? skinName : "",
                                                                         static_cast<size_t>(slotIndex),
                                                                         parent ? parent : "", inheritDeform));
        return mesh;
    }
    case 4: {
        PathAttachment* pathAttachment = _attachmentLoader->newPathAttachment(*skin, name);
        PathAttachment scratch("");
        PathAttachment* target = pathAttachment ? pathAttachment : &scratch;
        target->setClosed(input.readBoolean());
        target->setConstantSpeed(input.readBoolean());
        int vertexCount = input.readCount(4);
        bool ok = readVertices(input, target, vertexCount, data);
        if (ok) {
            // One length is stored per three vertices, so 12 vertices are followed by 4 floats.
            // The lengths are distances and scale like the vertices.
            int lengthCount = vertexCount / 3;
            target->getLengths().reserve(static_cast<size_t>(lengthCount));
            for (int i = 0; i < lengthCount && !input._failed; ++i) target->getLengths().add(input.readFloat() * _scale);
            if (nonessential) input.readInt();
        }
        if (!ok || input._failed) {
            delete pathAttachment;
            return nullptr;
        }
        if (pathAttachment) _attachmentLoader->configureAttachment(pathAttachment);
        return pathAttachment;
    }
    case 5: {
        float rotation = input.readFloat();
        float x = input.readFloat() * _scale, y = input.readFloat() * _scale;
        if (nonessential) input.readInt();
        if (input._failed) return nullptr;
        PointAttachment* point = _attachmentLoader->newPointAttachment(*skin, name);
        if (!point) return nullptr;
        point->setRotation(rotation);
        point->setX(x);
        point->setY(y);
        _attachmentLoader->configureAttachment(point);
        return point;
    }
    case 6: {
        int endSlot;
        // Refused before the loader is called, so there is no attachment to free on this return.
        if (!readIndex(input, data->getSlots().size(), endSlot)) return nullptr;
        int vertexCount = input.readCount(4);
        ClippingAttachment* clip = _attachmentLoader->newClippingAttachment(*skin, name);
        ClippingAttachment scratch("");
        ClippingAttachment* target = clip ? clip : &scratch;
        bool ok = readVertices(input, target, vertexCount, data);
        if (nonessential) input.readInt();
        if (!ok || input._failed) {
            delete clip;
            return nullptr;
        }
        if (clip) {
            clip->setEndSlot(data->getSlots()[endSlot]);
            _attachmentLoader->configureAttachment(clip);
        }
        return clip;
    }
    default:
        return nullptr;
    }
}

// Reads the easing from one frame to the next: 1 is stepped, 2 a Bézier curve with four control
// values, and any other byte leaves the frame as the timeline set it up. Callers ignore the result
// because the failure flag persists and they test it after their frame loop.
bool SkeletonBinary::readCurve(DataInput& input, int frameIndex, CurveTimeline* timeline)
{
    switch (input.readByte()) {
    case 1:
        timeline->setStepped(static_cast<size_t>(frameIndex));
        break;
    case 2: {
        float cx1 = input.readFloat(), cy1 = input.readFloat(), cx2 = input.readFloat(), cy2 = input.readFloat();
        timeline->setCurve(static_cast<size_t>(frameIndex), cx1, cy1, cx2, cy2);
        break;
    }
    default:
        break;
    }
    return !input._failed;
}

// Reads the timeline groups in stored order: slots, bones, the three constraint kinds, deforms,
// draw order and events. Unfinished timelines are held in a local list so that one exit, `fail`,
// can free them. The duration is the largest last-frame time found. Null means that _error or
// input._failed is set.
Animation* SkeletonBinary::readAnimation(const String& name, DataInput& input, SkeletonData* data)
{
    Vector<Timeline*> timelines;
    float duration = 0;
    // Single way out on failure: it frees the timelines gathered so far. Called with a message it
    // sets _error; called without one it makes sure input._failed is set, so that readSkeletonData
    // supplies the generic text.
    auto fail = [&](const char* message, const char* detail) -> Animation* {
        if (message) setError(message, detail);
        ContainerUtil::cleanUpVectorOfPointers(timelines);
        input._failed = input._failed || !message;
        return nullptr;
    };
    // Adds a completed timeline and extends the duration. Its time argument is that of the last
    // frame, which is taken as the latest one.
    auto finish = [&](Timeline* timeline, float lastTime) {
        timelines.add(timeline);
        if (lastTime > duration) duration = lastTime;
    };
    // Frames of a keyed timeline: at least the time float each.
    auto frames = [&](size_t frameSize) { return input.readCount(frameSize); };

    // Slot timelines.
    int count = input.readCount();
    for (int i = 0; i < count; ++i) {
        int slotIndex;
        if (!readIndex(input, data->getSlots().size(), slotIndex)) return fail(nullptr, nullptr);
        int timelineCount = input.readCount();
        for (int ii = 0; ii < timelineCount; ++ii) {
            int type = input.readByte();
            // Smallest possible frame: an attachment frame is a four-byte time plus at least one
            // byte of string reference, a color frame a time plus four channel bytes. Two-color
            // frames are longer, and 8 is still a valid lower bound for them.
            int frameCount = frames(type == 0 ? 5 : 8);
            if (input._failed) return fail(nullptr, nullptr);
            // An empty timeline is dropped, because the code below reads the time of frame
            // frameCount - 1. An unknown type is still an error even with no frames.
            if (frameCount == 0) {
                if (type > 2) return fail("Invalid timeline type for a slot: ", data->getSlots()[slotIndex]->getName().buffer());
                continue;
            }
            if (type == 0) {
                auto* t = new (__FILE__, __LINE__) AttachmentTimeline(frameCount);
                t->setSlotIndex(static_cast<size_t>(slotIndex));
                // Listed while its frames are read so that `fail` frees it.
                timelines.add(t);
                for (int f = 0; f < frameCount; ++f) {
                    float time = input.readFloat();
                    const char* attachment = readStringRef(input, data);
                    t->setFrame(f, time, attachment ? attachment : "");
                }
                if (input._failed) return fail(nullptr, nullptr);
                // finish adds the timeline again, so the provisional entry has to go first. Listed
                // twice, it would be deleted twice.
                timelines.removeAt(timelines.size() - 1);
                finish(t, t->getFrames()[static_cast<size_t>(frameCount) - 1]);
            } else if (type == 1) {
                auto* t = new (__FILE__, __LINE__) ColorTimeline(frameCount);
                t->setSlotIndex(slotIndex);
                timelines.add(t);
                for (int f = 0; f < frameCount; ++f) {
                    float time = input.readFloat();
                    Color c;
                    readColor(input, c);
                    t->setFrame(f, time, c.r, c.g, c.b, c.a);
                    // A curve describes the way to the next frame, so none is stored after the
                    // last one. Reading one there would swallow the first byte of what follows.
                    if (f < frameCount - 1) readCurve(input, f, t);
                }
                if (input._failed) return fail(nullptr, nullptr);
                timelines.removeAt(timelines.size() - 1);
                // The frames array is flat, with ENTRIES values per frame and the time first. For
                // three frames the last time is at 2 * ENTRIES.
                finish(t, t->getFrames()[static_cast<size_t>(frameCount - 1) * ColorTimeline::ENTRIES]);
            } else if (type == 2) {
                auto* t = new (__FILE__, __LINE__) TwoColorTimeline(frameCount);
                t->setSlotIndex(slotIndex);
                timelines.add(t);
                for (int f = 0; f < frameCount; ++f) {
                    float time = input.readFloat();
                    Color light;
                    readColor(input, light);
                    // The second color occupies four bytes, of which the first is not used; it is
                    // read to reach the other three.
                    input.readByte();
                    float r2 = input.readByte() / 255.0f, g2 = input.readByte() / 255.0f,
                          b2 = input.readByte() / 255.0f;
                    t->setFrame(f, time, light.r, light.g, light.b, light.a, r2, g2, b2);
                    if (f < frameCount - 1) readCurve(input, f, t);
                }
                if (input._failed) return fail(nullptr, nullptr);
                timelines.removeAt(timelines.size() - 1);
                finish(t, t->getFrames()[static_cast<size_t>(frameCount - 1) * TwoColorTimeline::ENTRIES]);
            } else {
                return fail("Invalid timeline type for a slot: ", data->getSlots()[slotIndex]->getName().buffer());
            }
        }
    }

    // Bone timelines.
    count = input.readCount();
    for (int i = 0; i < count; ++i) {
        int boneIndex;
        if (!readIndex(input, data->getBones().size(), boneIndex)) return fail(nullptr, nullptr);
        int timelineCount = input.readCount();
        for (int ii = 0; ii < timelineCount; ++ii) {
            int type = input.readByte();
            if (type > 3) return fail("Invalid timeline type for a bone: ", data->getBones()[boneIndex]->getName().buffer());
            // Time and angle make 8 bytes; time, x and y make 12.
            int frameCount = frames(type == 0 ? 8 : 12);
            if (input._failed) return fail(nullptr, nullptr);
            if (frameCount == 0) continue;
            if (type == 0) {
                auto* t = new (__FILE__, __LINE__) RotateTimeline(frameCount);
                t->setBoneIndex(boneIndex);
                timelines.add(t);
                for (int f = 0; f < frameCount; ++f) {
                    float time = input.readFloat();
                    float degrees = input.readFloat();
                    t->setFrame(f, time, degrees);
                    if (f < frameCount - 1) readCurve(input, f, t);
                }
                if (input._failed) return fail(nullptr, nullptr);
                timelines.removeAt(timelines.size() - 1);
                finish(t, t->getFrames()[static_cast<size_t>(frameCount - 1) * RotateTimeline::ENTRIES]);
                continue;
            }
            TranslateTimeline* t;
            // Only translation is a distance and takes _scale. Scale and shear share the x, y
            // frame layout and the base pointer but are stored unchanged.
            float factor = 1;
            if (type == 1) {
                t = new (__FILE__, __LINE__) TranslateTimeline(frameCount);
                factor = _scale;
            } else if (type == 2) {
                t = new (__FILE__, __LINE__) ScaleTimeline(frameCount);
            } else {
                t = new (__FILE__, __LINE__) ShearTimeline(frameCount);
            }
            t->_boneIndex = boneIndex;
            timelines.add(t);
            for (int f = 0; f < frameCount; ++f) {
                float time = input.readFloat();
                float x = input.readFloat() * factor, y = input.readFloat() * factor;
                t->setFrame(f, time, x, y);
                if (f < frameCount - 1) readCurve(input, f, t);
            }
            if (input._failed) return fail(nullptr, nullptr);
            timelines.removeAt(timelines.size() - 1);
            finish(t, t->getFrames()[static_cast<size_t>(frameCount - 1) * TranslateTimeline::ENTRIES]);
        }
    }

    // IK constraint timelines.
    count = input.readCount();
    for (int i = 0; i < count; ++i) {
        int index;
        if (!readIndex(input, data->getIkConstraints().size(), index)) return fail(nullptr, nullptr);
        // The fields take 15 bytes and a curve byte follows every frame but the last, so n frames
        // need at least 16n - 1. The bound of 16 still accepts valid data, since counts for the
        // later groups always follow and supply the missing byte.
        int frameCount = frames(16);
        if (input._failed) return fail(nullptr, nullptr);
        if (frameCount == 0) continue;
        auto* t = new (__FILE__, __LINE__) IkConstraintTimeline(frameCount);
        t->_ikConstraintIndex = index;
        timelines.add(t);
        float lastTime = 0;
        for (int f = 0; f < frameCount; ++f) {
            float time = input.readFloat(), mix = input.readFloat(), softness = input.readFloat() * _scale;
            signed char bend = input.readSByte();
            bool compress = input.readBoolean(), stretch = input.readBoolean();
            t->setFrame(f, time, mix, softness, bend, compress, stretch);
            if (f < frameCount - 1) readCurve(input, f, t);
            lastTime = time;
        }
        if (input._failed) return fail(nullptr, nullptr);
        timelines.removeAt(timelines.size() - 1);
        finish(t, lastTime);
    }

    // Transform constraint timelines.
    count = input.readCount();
    for (int i = 0; i < count; ++i) {
        int index;
        if (!readIndex(input, data->getTransformConstraints().size(), index)) return fail(nullptr, nullptr);
        int frameCount = frames(20);
        if (input._failed) return fail(nullptr, nullptr);
        if (frameCount == 0) continue;
        auto* t = new (__FILE__, __LINE__) TransformConstraintTimeline(frameCount);
        t->_transformConstraintIndex = index;
        timelines.add(t);
        float lastTime = 0;
        for (int f = 0; f < frameCount; ++f) {
            float time = input.readFloat(), rotate = input.readFloat(), translate = input.readFloat(),
                  scale = input.readFloat(), shear = input.readFloat();
            t->setFrame(static_cast<size_t>(f), time, rotate, translate, scale, shear);
            if (f < frameCount - 1) readCurve(input, f, t);
            lastTime = time;
        }
        if (input._failed) return fail(nullptr, nullptr);
        timelines.removeAt(timelines.size() - 1);
        finish(t, lastTime);
    }

    // Path constraint timelines.
    count = input.readCount();
    for (int i = 0; i < count; ++i) {
        int index;
        if (!readIndex(input, data->getPathConstraints().size(), index)) return fail(nullptr, nullptr);
        // The constraint's modes are needed below, because the timeline itself does not say
        // whether its values are distances.
        PathConstraintData* constraint = data->getPathConstraints()[index];
        int timelineCount = input.readCount();
        for (int ii = 0; ii < timelineCount; ++ii) {
            int type = input.readByte();
            // The format gives no way to skip frames of an unknown kind.
            if (type > 2) return fail(kDamaged, "unknown path constraint timeline");
            int frameCount = frames(type == 2 ? 12 : 8);
            if (input._failed) return fail(nullptr, nullptr);
            if (frameCount == 0) continue;
            float lastTime = 0;
            if (type == 2) {
                auto* t = new (__FILE__, __LINE__) PathConstraintMixTimeline(frameCount);
                t->_pathConstraintIndex = index;
                timelines.add(t);
                for (int f = 0; f < frameCount; ++f) {
                    float time = input.readFloat(), rotate = input.readFloat(), translate = input.readFloat();
                    t->setFrame(f, time, rotate, translate);
                    if (f < frameCount - 1) readCurve(input, f, t);
                    lastTime = time;
                }
                if (input._failed) return fail(nullptr, nullptr);
                timelines.removeAt(timelines.size() - 1);
                finish(t, lastTime);
                continue;
            }
            PathConstraintPositionTimeline* t;
            // Follows the rule used for the constraint's own position and spacing: distances
            // scale, percentages do not. Both places must agree, or an animated value would jump
            // away from the setup value.
            float factor = 1;
            if (type == 0) {
                t = new (__FILE__, __LINE__) PathConstraintPositionTimeline(frameCount);
                if (constraint->getPositionMode() == PositionMode_Fixed) factor = _scale;
            } else {
                t = new (__FILE__, __LINE__) PathConstraintSpacingTimeline(frameCount);
                if (constraint->getSpacingMode() == SpacingMode_Length ||
                    constraint->getSpacingMode() == SpacingMode_Fixed)
                    factor = _scale;
            }
            t->_pathConstraintIndex = index;
            timelines.add(t);
            for (int f = 0; f < frameCount; ++f) {
                float time = input.readFloat(), value = input.readFloat() * factor;
                t->setFrame(f, time, value);
                if (f < frameCount - 1) readCurve(input, f, t);
                lastTime = time;
            }
            if (input._failed) return fail(nullptr, nullptr);
            timelines.removeAt(timelines.size() - 1);
            finish(t, lastTime);
        }
    }

    // Deform timelines.
    count = input.readCount();
    for (int i = 0; i < count; ++i) {
        int skinIndex;
        if (!readIndex(input, data->getSkins().size(), skinIndex)) return fail(nullptr, nullptr);
        Skin* skin = data->getSkins()[skinIndex];
        int slotCount = input.readCount();
        for (int ii = 0; ii < slotCount; ++ii) {
            int slotIndex;
            if (!readIndex(input, data->getSlots().size(), slotIndex)) return fail(nullptr, nullptr);
            int attachmentCount = input.readCount();
            for (int iii = 0; iii < attachmentCount; ++iii) {
                const char* key = readStringRef(input, data);
                if (input._failed) return fail(nullptr, nullptr);
                Attachment* found = skin->getAttachment(static_cast<size_t>(slotIndex), key ? key : "");
                // The type has to be checked before the cast; a region or point in this place has
                // no vertices to deform.
                if (!found || !found->getRTTI().instanceOf(VertexAttachment::rtti))
                    return fail("Attachment not found: ", key);
                auto* attachment = static_cast<VertexAttachment*>(found);
                bool weighted = attachment->getBones().size() != 0;
                Vector<float>& vertices = attachment->getVertices();
                // Weighted vertices are x, y, weight triples, and a deform moves only x and y.
                // Four influences give 12 stored floats and 8 deform values.
                size_t deformLength = weighted ? vertices.size() / 3 * 2 : vertices.size();
                int frameCount = frames(5);
                if (input._failed) return fail(nullptr, nullptr);
                if (frameCount == 0) continue;
                auto* t = new (__FILE__, __LINE__) DeformTimeline(frameCount);
                t->setSlotIndex(slotIndex);
                t->setAttachment(attachment);
                // Stays in the list for good, unlike the timelines above that are removed and
                // passed to finish. That is why the duration is updated by hand after the loop.
                timelines.add(t);
                Vector<float> frameVertices;
                float lastTime = 0;
                for (int f = 0; f < frameCount; ++f) {
                    float time = input.readFloat();
                    // Despite its name this is the number of values stored, not an end position;
                    // the start index follows only when it is not zero.
                    int end = input.readVarint(true);
                    frameVertices.clear();
                    // Nothing stored means the undeformed shape: zero offsets for a weighted
                    // attachment, a copy of the setup vertices for a plain one.
                    if (end == 0) {
                        if (weighted)
                            frameVertices.setSize(deformLength, 0);
                        else
                            frameVertices.assign(vertices);
                    } else {
                        // Only one run of changed values is stored, and the rest keep the zero set
                        // here.
                        frameVertices.setSize(deformLength, 0);
                        int start = input.readVarint(true);
                        size_t first = static_cast<size_t>(static_cast<unsigned>(start));
                        size_t n = static_cast<size_t>(static_cast<unsigned>(end));
                        // Subtracting avoids the overflow that first + n could have. With
                        // deformLength 8 and first 6, n may be 2 but not 3.
                        if (start < 0 || end < 0 || first > deformLength || n > deformLength - first)
                            return fail(kDamaged, "deform values out of range");
                        for (size_t v = 0; v < n; ++v) frameVertices[first + v] = input.readFloat() * _scale;
                        // Plain attachments keep absolute positions in their frames, weighted ones
                        // keep offsets. A stored 2 on a setup value of 10 becomes 12 here.
                        if (!weighted) {
                            for (size_t v = 0; v < deformLength; ++v) frameVertices[v] += vertices[v];
                        }
                    }
                    if (input._failed) return fail(nullptr, nullptr);
                    t->setFrame(f, time, frameVertices);
                    if (f < frameCount - 1) readCurve(input, f, t);
                    lastTime = time;
                }
                if (input._failed) return fail(nullptr, nullptr);
                if (lastTime > duration) duration = lastTime;
            }
        }
    }

    // Draw order.
    int drawOrderCount = frames(5);
    if (drawOrderCount > 0) {
        auto* t = new (__FILE__, __LINE__) DrawOrderTimeline(drawOrderCount);
        timelines.add(t);
        size_t slotCount = data->getSlots().size();
        float lastTime = 0;
        for (int i = 0; i < drawOrderCount; ++i) {
            float time = input.readFloat();
            int offsetCount = input.readCount(2);
            if (input._failed) return fail(nullptr, nullptr);
            Vector<int> drawOrder;
            // A frame without offsets passes an empty list to the timeline instead of a full
            // order.
            if (offsetCount > 0) {
                // -1 marks a position that is still free. With four slots and slot 0 moved by 2,
                // the order starts as -1, -1, 0, -1.
                drawOrder.setSize(slotCount, -1);
                Vector<int> unchanged;
                unchanged.reserve(slotCount);
                size_t originalIndex = 0;
                for (int ii = 0; ii < offsetCount; ++ii) {
                    int slotIndex;
                    if (!readIndex(input, slotCount, slotIndex)) return fail(nullptr, nullptr);
                    // The varint is read as a plain 32-bit pattern, so an offset toward the front
                    // arrives as a negative int: FFFFFFFF is -1.
                    long target = static_cast<long>(slotIndex) + input.readVarint(true);
                    // Offsets must name slots in increasing order and keep them in the list.
                    if (static_cast<size_t>(slotIndex) < originalIndex || target < 0 ||
                        target >= static_cast<long>(slotCount) || drawOrder[static_cast<size_t>(target)] != -1)
                        return fail(kDamaged, "draw order offset out of range");
                    // Slots passed over on the way to the named one have not moved and are
                    // gathered in order. Afterwards originalIndex is one past the named slot, so
                    // naming the same slot twice is refused.
                    while (originalIndex != static_cast<size_t>(slotIndex))
                        unchanged.add(static_cast<int>(originalIndex++));
                    drawOrder[static_cast<size_t>(target)] = static_cast<int>(originalIndex++);
                }
                while (originalIndex < slotCount) unchanged.add(static_cast<int>(originalIndex++));
                // The free positions are filled from the back with the unmoved slots, which keeps
                // their relative order. In the example 1, 2, 3 go around slot 0 and give 1, 2, 0,
                // 3.
                size_t unchangedIndex = unchanged.size();
                for (size_t ii = slotCount; ii > 0; --ii) {
                    if (drawOrder[ii - 1] == -1) {
                        if (unchangedIndex == 0) return fail(kDamaged, "draw order offset out of range");
                        drawOrder[ii - 1] = unchanged[--unchangedIndex];
                    }
                }
            }
            if (input._failed) return fail(nullptr, nullptr);
            t->setFrame(static_cast<size_t>(i), time, drawOrder);
            lastTime = time;
        }
        if (lastTime > duration) duration = lastTime;
    }

    // Events.
    int eventCount = frames(6);
    // The bound of 6 bytes is loose: time, event index, integer, float and flag already take 11.
    if (eventCount > 0) {
        auto* t = new (__FILE__, __LINE__) EventTimeline(eventCount);
        timelines.add(t);
        float lastTime = 0;
        for (int i = 0; i < eventCount; ++i) {
            float time = input.readFloat();
            int index;
            if (!readIndex(input, data->getEvents().size(), index)) return fail(nullptr, nullptr);
            EventData* eventData = data->getEvents()[index];
            auto* event = new (__FILE__, __LINE__) Event(time, *eventData);
            // Handed to the timeline before its other fields are read. `fail` frees timelines
            // only, so an event still held just by this local would be leaked by the return below.
            t->setFrame(static_cast<size_t>(i), event);
            event->setIntValue(input.readVarint(false));
            event->setFloatValue(input.readFloat());
            // The flag says whether the frame has a string of its own; without one the event takes
            // the default from its EventData.
            if (input.readBoolean()) {
                char* s = input.readString();
                event->setStringValue(s ? s : "");
                if (s) SpineExtension::free(s, __FILE__, __LINE__);
            } else {
                event->setStringValue(eventData->getStringValue());
            }
            // Tests the event's definition, not the frame, because the two floats are present
            // exactly when the definition has an audio path.
            if (!eventData->getAudioPath().isEmpty()) {
                event->setVolume(input.readFloat());
                event->setBalance(input.readFloat());
            }
            if (input._failed) return fail(nullptr, nullptr);
            lastTime = time;
        }
        if (lastTime > duration) duration = lastTime;
    }
    // Catches a failure that no loop has noticed, such as a refused count for events: it comes
    // back as 0 and skips the whole block.
    if (input._failed) return fail(nullptr, nullptr);
    return new (__FILE__, __LINE__) Animation(name, timelines, duration);
}

} // namespace spine
