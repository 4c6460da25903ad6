// The shared base of the DragonBones data readers: the format's key words, the accepted data
// versions and the words that name enumeration values.
#pragma once

#include "../core/DragonBones.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dragonBones {

// Gives the concrete readers one interface and one vocabulary. A reader derives from DataParser,
// implements the pure virtual parse methods, and uses the static key words to find members and the
// static _get functions to turn words into enum values. The class has no data members of its own,
// so whatever a parse needs to remember lives in the derived reader. The forward declarations
// suffice because the two data types appear here only as pointers.
class DragonBonesData;
class TextureAtlasData;

class DataParser {
public:
    // These are pointers defined in the source file, not compile-time constants: they can't serve
    // as case labels, and comparing one with another string by == compares addresses.
    static const char* const TEXTURE_ATLAS;
    static const char* const SUB_TEXTURE;
    static const char* const FORMAT;
    static const char* const IMAGE_PATH;
    static const char* const WIDTH;
    static const char* const HEIGHT;
    static const char* const ROTATED;
    static const char* const FRAME_X;
    static const char* const FRAME_Y;
    static const char* const FRAME_WIDTH;
    static const char* const FRAME_HEIGHT;
    static const char* const ARMATURE;
    static const char* const BONE;
    static const char* const SLOT;
    static const char* const CONSTRAINT;
    static const char* const IK;
    static const char* const SKIN;
    static const char* const DISPLAY;
    static const char* const ANIMATION;
    static const char* const Z_ORDER;
    static const char* const FFD;
    static const char* const FRAME;
    static const char* const TRANSLATE_FRAME;
    static const char* const ROTATE_FRAME;
    static const char* const SCALE_FRAME;
    static const char* const DISPLAY_FRAME;
    static const char* const COLOR_FRAME;
    static const char* const DEFAULT_ACTIONS;
    static const char* const ACTIONS;
    static const char* const EVENTS;
    static const char* const INTS;
    static const char* const FLOATS;
    static const char* const STRINGS;
    static const char* const CANVAS;
    static const char* const TRANSFORM;
    static const char* const PIVOT;
    static const char* const AABB;
    static const char* const COLOR;
    static const char* const VERSION;
    static const char* const COMPATIBLE_VERSION;
    static const char* const FRAME_RATE;
    static const char* const TYPE;
    static const char* const SUB_TYPE;
    static const char* const NAME;
    static const char* const PARENT;
    static const char* const TARGET;
    static const char* const SHARE;
    static const char* const PATH;
    static const char* const LENGTH;
    static const char* const DISPLAY_INDEX;
    static const char* const BLEND_MODE;
    static const char* const INHERIT_TRANSLATION;
    static const char* const INHERIT_ROTATION;
    static const char* const INHERIT_SCALE;
    static const char* const INHERIT_REFLECTION;
    static const char* const INHERIT_DEFORM;
    static const char* const BEND_POSITIVE;
    static const char* const CHAIN;
    static const char* const WEIGHT;
    static const char* const FADE_IN_TIME;
    static const char* const PLAY_TIMES;
    static const char* const SCALE;
    static const char* const OFFSET;
    static const char* const DURATION;
    static const char* const TWEEN_EASING;
    static const char* const TWEEN_ROTATE;
    static const char* const CLOCK_WISE;
    static const char* const CURVE;
    static const char* const EVENT;
    static const char* const SOUND;
    static const char* const ACTION;
    static const char* const X;
    static const char* const Y;
    static const char* const SKEW_X;
    static const char* const SKEW_Y;
    static const char* const SCALE_X;
    static const char* const SCALE_Y;
    static const char* const VALUE;
    static const char* const ROTATE;
    static const char* const SKEW;
    static const char* const ALPHA_OFFSET;
    static const char* const RED_OFFSET;
    static const char* const GREEN_OFFSET;
    static const char* const BLUE_OFFSET;
    static const char* const ALPHA_MULTIPLIER;
    static const char* const RED_MULTIPLIER;
    static const char* const GREEN_MULTIPLIER;
    static const char* const BLUE_MULTIPLIER;
    static const char* const UVS;
    static const char* const VERTICES;
    static const char* const TRIANGLES;
    static const char* const WEIGHTS;
    static const char* const SLOT_POSE;
    static const char* const BONE_POSE;
    static const char* const GOTO_AND_PLAY;
    // Used as a value, in place of a missing or empty name, and not as a member to look up.
    static const char* const DEFAULT_NAME;

    static const char* const DATA_VERSION_4_0;
    static const char* const DATA_VERSION_4_5;
    static const char* const DATA_VERSION_5_0;
    static const char* const DATA_VERSION_5_5;
    // The same version as the last entry of DATA_VERSIONS, 5.5.
    static const char* const DATA_VERSION;
    // Returns a reference to one shared list, ordered from 4.0 to 5.5.
    static const std::vector<std::string>& DATA_VERSIONS();

    // The six word functions ignore letter case and do not report an unknown word: the caller gets
    // the enum value 0 and cannot tell it from a word that really stands for 0.
    static TextureFormat _getTextureFormat(const std::string& value);
    static ArmatureType _getArmatureType(const std::string& value);
    static DisplayType _getDisplayType(const std::string& value);
    static BoundingBoxType _getBoundingBoxType(const std::string& value);
    static ActionType _getActionType(const std::string& value);
    static BlendMode _getBlendMode(const std::string& value);

    // Virtual, so that a reader can be deleted through a DataParser pointer.
    virtual ~DataParser() = default;
    // A call with two arguments resolves to this form, and its second argument is the scale:
    // passing a length there would compile and be taken as a scale. The default of 1.0f is chosen
    // by the static type of the call, so overrides should repeat the same value.
    virtual DragonBonesData* parseDragonBonesData(const char* rawData, float scale = 1.0f) = 0;
    // Fills an atlas object that the caller supplies instead of returning a new one, and reports
    // the outcome as a bool.
    virtual bool parseTextureAtlasData(const char* rawData, TextureAtlasData* textureAtlasData, float scale = 1.0f) = 0;
    // Data of known length: the only form safe for bytes from outside.
    virtual DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, float scale) = 0;
};

} // namespace dragonBones
