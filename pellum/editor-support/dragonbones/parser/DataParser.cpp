// Key words, accepted versions and enumeration words of the DragonBones data format.
#include "DataParser.h"

#include <cctype>

namespace dragonBones {

// Defines the strings that the data readers look up in a document and turns enumeration words into
// enum values. The key words are plain pointers to literals and keep their exact letter case.
// Enumeration words take another path: a _get function hands the word and its own table to lookup,
// which lowers the word and compares it row by row until one fits. Nothing here holds changing
// state; the version list is built on its first request and then shared.
const char* const DataParser::TEXTURE_ATLAS = "TextureAtlas";
const char* const DataParser::SUB_TEXTURE = "SubTexture";
const char* const DataParser::FORMAT = "format";
const char* const DataParser::IMAGE_PATH = "imagePath";
const char* const DataParser::WIDTH = "width";
const char* const DataParser::HEIGHT = "height";
const char* const DataParser::ROTATED = "rotated";
const char* const DataParser::FRAME_X = "frameX";
const char* const DataParser::FRAME_Y = "frameY";
const char* const DataParser::FRAME_WIDTH = "frameWidth";
const char* const DataParser::FRAME_HEIGHT = "frameHeight";
const char* const DataParser::ARMATURE = "armature";
const char* const DataParser::BONE = "bone";
const char* const DataParser::SLOT = "slot";
const char* const DataParser::CONSTRAINT = "constraint";
const char* const DataParser::IK = "ik";
const char* const DataParser::SKIN = "skin";
const char* const DataParser::DISPLAY = "display";
const char* const DataParser::ANIMATION = "animation";
const char* const DataParser::Z_ORDER = "zOrder";
const char* const DataParser::FFD = "ffd";
// One word serves several lists: an animation's own key frames, a bone's combined keys, the
// z-order, deform and constraint keys, and the fallback for slot display and colour keys. A change
// here reaches all of them.
const char* const DataParser::FRAME = "frame";
const char* const DataParser::TRANSLATE_FRAME = "translateFrame";
const char* const DataParser::ROTATE_FRAME = "rotateFrame";
const char* const DataParser::SCALE_FRAME = "scaleFrame";
const char* const DataParser::DISPLAY_FRAME = "displayFrame";
const char* const DataParser::COLOR_FRAME = "colorFrame";
const char* const DataParser::DEFAULT_ACTIONS = "defaultActions";
const char* const DataParser::ACTIONS = "actions";
const char* const DataParser::EVENTS = "events";
const char* const DataParser::INTS = "ints";
const char* const DataParser::FLOATS = "floats";
const char* const DataParser::STRINGS = "strings";
const char* const DataParser::CANVAS = "canvas";
const char* const DataParser::TRANSFORM = "transform";
const char* const DataParser::PIVOT = "pivot";
const char* const DataParser::AABB = "aabb";
const char* const DataParser::COLOR = "color";
const char* const DataParser::VERSION = "version";
const char* const DataParser::COMPATIBLE_VERSION = "compatibleVersion";
const char* const DataParser::FRAME_RATE = "frameRate";
const char* const DataParser::TYPE = "type";
const char* const DataParser::SUB_TYPE = "subType";
const char* const DataParser::NAME = "name";
const char* const DataParser::PARENT = "parent";
const char* const DataParser::TARGET = "target";
const char* const DataParser::SHARE = "share";
const char* const DataParser::PATH = "path";
const char* const DataParser::LENGTH = "length";
// The animation reader turns to this key only where a display key frame has no "value".
const char* const DataParser::DISPLAY_INDEX = "displayIndex";
const char* const DataParser::BLEND_MODE = "blendMode";
const char* const DataParser::INHERIT_TRANSLATION = "inheritTranslation";
const char* const DataParser::INHERIT_ROTATION = "inheritRotation";
const char* const DataParser::INHERIT_SCALE = "inheritScale";
const char* const DataParser::INHERIT_REFLECTION = "inheritReflection";
const char* const DataParser::INHERIT_DEFORM = "inheritDeform";
const char* const DataParser::BEND_POSITIVE = "bendPositive";
const char* const DataParser::CHAIN = "chain";
const char* const DataParser::WEIGHT = "weight";
const char* const DataParser::FADE_IN_TIME = "fadeInTime";
const char* const DataParser::PLAY_TIMES = "playTimes";
const char* const DataParser::SCALE = "scale";
const char* const DataParser::OFFSET = "offset";
const char* const DataParser::DURATION = "duration";
const char* const DataParser::TWEEN_EASING = "tweenEasing";
const char* const DataParser::TWEEN_ROTATE = "tweenRotate";
const char* const DataParser::CLOCK_WISE = "clockwise";
const char* const DataParser::CURVE = "curve";
const char* const DataParser::EVENT = "event";
const char* const DataParser::SOUND = "sound";
const char* const DataParser::ACTION = "action";
// Two kinds of bone key read "x" and "y" with different defaults: 0 for a translation, 1 for a
// scale.
const char* const DataParser::X = "x";
const char* const DataParser::Y = "y";
const char* const DataParser::SKEW_X = "skX";
const char* const DataParser::SKEW_Y = "skY";
const char* const DataParser::SCALE_X = "scX";
const char* const DataParser::SCALE_Y = "scY";
const char* const DataParser::VALUE = "value";
const char* const DataParser::ROTATE = "rotate";
const char* const DataParser::SKEW = "skew";
// When a colour object holds at least one of these eight keys, the animation reader stores a
// colour of its own for the key frame; with none of them it falls back to the shared default
// colour.
const char* const DataParser::ALPHA_OFFSET = "aO";
const char* const DataParser::RED_OFFSET = "rO";
const char* const DataParser::GREEN_OFFSET = "gO";
const char* const DataParser::BLUE_OFFSET = "bO";
const char* const DataParser::ALPHA_MULTIPLIER = "aM";
const char* const DataParser::RED_MULTIPLIER = "rM";
const char* const DataParser::GREEN_MULTIPLIER = "gM";
const char* const DataParser::BLUE_MULTIPLIER = "bM";
const char* const DataParser::UVS = "uvs";
const char* const DataParser::VERTICES = "vertices";
const char* const DataParser::TRIANGLES = "triangles";
const char* const DataParser::WEIGHTS = "weights";
const char* const DataParser::SLOT_POSE = "slotPose";
const char* const DataParser::BONE_POSE = "bonePose";
const char* const DataParser::GOTO_AND_PLAY = "gotoAndPlay";
// A value rather than a key: it replaces a missing or empty animation name, and a missing or empty
// skin name in a deform timeline.
const char* const DataParser::DEFAULT_NAME = "default";

const char* const DataParser::DATA_VERSION_4_0 = "4.0";
const char* const DataParser::DATA_VERSION_4_5 = "4.5";
const char* const DataParser::DATA_VERSION_5_0 = "5.0";
const char* const DataParser::DATA_VERSION_5_5 = "5.5";
// Points at the newest entry, so a later version needs its own constant, a place in DATA_VERSIONS
// and a change here.
const char* const DataParser::DATA_VERSION = DataParser::DATA_VERSION_5_5;

const std::vector<std::string>& DataParser::DATA_VERSIONS()
{
    // A function-local static is built once, on the first call, and its initialization is
    // thread-safe; callers share the one list by reference and must not expect a copy.
    static const std::vector<std::string> versions = {DATA_VERSION_4_0, DATA_VERSION_4_5, DATA_VERSION_5_0, DATA_VERSION_5_5};
    return versions;
}

namespace {

// Works on a copy, so the caller's word keeps its case. "HardLight" comes back as "hardlight".
std::string lower(const std::string& value)
{
    std::string result = value;
    // The cast to unsigned char matters: std::tolower is undefined for negative values other than
    // EOF, and a plain char above 0x7F can be negative.
    for (auto& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// The table's length N is deduced from the array, so rows can be added without a count to
// maintain. Rows must be written in lower case, since the word is lowered and the row is not; a
// row with a capital could never match.
template <typename E, std::size_t N>
E lookup(const std::string& value, const std::pair<const char*, int> (&table)[N])
{
    const auto word = lower(value);
    for (const auto& row : table) {
        if (word == row.first) return static_cast<E>(row.second);
    }
    // A word that matches no row gives the first value of the enumeration.
    return static_cast<E>(0);
}

} // namespace

// The rows start at 1, so an unknown word gives 0, a value that no listed format has.
TextureFormat DataParser::_getTextureFormat(const std::string& value)
{
    static const std::pair<const char*, int> table[] = {{"rgba8888", 1}, {"bgra8888", 2}, {"rgba4444", 3}, {"rgb888", 4}, {"rgb565", 5}, {"rgba5551", 6}};
    return lookup<TextureFormat>(value, table);
}

// "armature" has the value 0, so an unknown or empty word reads the same as "armature";
// "MovieClip" gives 1.
ArmatureType DataParser::_getArmatureType(const std::string& value)
{
    static const std::pair<const char*, int> table[] = {{"armature", 0}, {"movieclip", 1}, {"stage", 2}};
    return lookup<ArmatureType>(value, table);
}

// An unknown word counts as an image, value 0; "boundingBox" is lowered first and gives 3.
DisplayType DataParser::_getDisplayType(const std::string& value)
{
    static const std::pair<const char*, int> table[] = {{"image", 0}, {"armature", 1}, {"mesh", 2}, {"boundingbox", 3}};
    return lookup<DisplayType>(value, table);
}

BoundingBoxType DataParser::_getBoundingBoxType(const std::string& value)
{
    static const std::pair<const char*, int> table[] = {{"rectangle", 0}, {"ellipse", 1}, {"polygon", 2}};
    return lookup<BoundingBoxType>(value, table);
}

// The values are not consecutive: 0, then 10 and 11. They are cast straight to ActionType and so
// must agree with the numbers of that enum.
ActionType DataParser::_getActionType(const std::string& value)
{
    static const std::pair<const char*, int> table[] = {{"play", 0}, {"frame", 10}, {"sound", 11}};
    return lookup<ActionType>(value, table);
}

BlendMode DataParser::_getBlendMode(const std::string& value)
{
    // Each number is cast to BlendMode unchecked, so reordering that enum means editing this table
    // too. "Multiply" gives 10; a word outside the table gives 0, the same as "normal".
    static const std::pair<const char*, int> table[] = {
        {"normal", 0}, {"add", 1}, {"alpha", 2}, {"darken", 3}, {"difference", 4}, {"erase", 5}, {"hardlight", 6},
        {"invert", 7}, {"layer", 8}, {"lighten", 9}, {"multiply", 10}, {"overlay", 11}, {"screen", 12}, {"subtract", 13}};
    return lookup<BlendMode>(value, table);
}

} // namespace dragonBones
