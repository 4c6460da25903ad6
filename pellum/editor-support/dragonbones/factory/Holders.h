// What holds a runtime object, and so whether it may go back to its pool now. Nothing in the
// runtime counts references: armatures read their data, skins and atlas regions every frame
// through plain pointers, and parents return their children with themselves. So DragonBones
// data and texture atlases asked to go back to their pools while live armatures use them (also
// disposed ones whose buffered return has not come yet) wait until the last of those goes, and
// an object a script asks to return is refused while something holds it.
#pragma once

#include <string>

namespace dragonBones {

class Armature;
class BaseObject;
class DragonBonesData;
class TextureAtlasData;

class Holders {
public:
    // What holds the object, as a refusal names it ("a factory", "its armature", ...), or null
    // when nothing does and whoever has it may return it to its pool.
    static const char* of(const BaseObject* object);

    // The object whose clearing returns the object to its pool by the data model, or null when
    // none holds it: the DragonBones data that lists an armature data; the armature data that
    // lists a bone, slot, skin, constraint or animation; the atlas that lists a region; the data
    // (file, armature, bone, slot or action) whose user data it is; the bounding-box display of
    // a box.
    static const BaseObject* ownerOf(const BaseObject* object);
    // Whether the receiver may keep a plain pointer to the value: only what goes back to its
    // pool no earlier than the receiver, which is the receiver's owner, and what the receiver or
    // its owner owns. Anything else (what other data holds, what nothing holds) may go first.
    static bool lastsAsLongAs(const BaseObject* value, const BaseObject* receiver);

    // Returns the data (the atlas) to its pool at once, or, while live armatures use it, once
    // the last of them goes; a factory that still stores it (under another name) keeps it. The
    // two later cases are logged with the name it was stored under.
    static void dispose(DragonBonesData* data, const std::string& name);
    static void dispose(TextureAtlasData* atlas, const std::string& name);
    // The object waits for its last user before going back to its pool.
    static bool isWaiting(const BaseObject* object);
    // The wait ends without a return: the object went back by another way, or is stored in a
    // factory again.
    static void forget(const BaseObject* object);
    // The atlas is being cleared: display data that found their regions in it forget them (a
    // later build finds its regions anew), and it waits no more.
    static void atlasCleared(const TextureAtlasData* atlas);

    // Kept by an armature while it clears itself: the waiting objects it used are looked at
    // again once it is done (once the batch is, inside one).
    class ArmatureClearing {
    public:
        explicit ArmatureClearing(const Armature* armature);
        ~ArmatureClearing();
        ArmatureClearing(const ArmatureClearing&) = delete;
        ArmatureClearing& operator=(const ArmatureClearing&) = delete;

    private:
        bool _usedWaiting = false;
    };

    // Many returns at once (a frame's buffered returns, the core object's end): the waiting
    // objects are looked at once, at the end.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

private:
    static void recheck();
};

} // namespace dragonBones
