// Value: conversions, equality and ownership of heap payloads.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <utility>

#include "base/PMValue.h"

using namespace pellum2d;

namespace {

// Drives Value through tables of labelled cases for its conversions, text forms and equality, then
// through step-by-step tests for copying, moving, assigning and resetting. The helpers build
// values whose type would otherwise be awkward to spell inside a table: a byte and the two kinds
// of map. Each table loop sets a trace with the case label, so a failed expectation names its row.
// The ownership tests change one value and then read the other, which shows whether the two still
// share a payload.
Value makeByte(unsigned char b) { return Value(b); }

// Takes a braced list of pairs, so that maps can be nested inside a table row. An empty list still
// gives a value of type MAP, which is why mapOf({}) and intKeyMapOf({}) compare as different
// further down.
Value mapOf(std::initializer_list<std::pair<const std::string, Value>> entries)
{
    return Value(ValueMap(entries));
}

Value intKeyMapOf(std::initializer_list<std::pair<const int, Value>> entries)
{
    return Value(ValueMapIntKey(entries));
}

// One input with its four integral readings. They are listed separately because they don't follow
// from one another: a float of -1.5 reads as int -1, as unsigned 0 and as byte 0xFF.
struct ConversionCase {
    const char* label;
    Value value;
    int asInt;
    unsigned int asUnsigned;
    unsigned char asByte;
    bool asBool;
};

} // namespace

TEST(Value, IntegerConversionsFollowTheirTypeRules)
{
    // A byte reading keeps the low eight bits of the int reading: 300 gives 300 - 256 = 44, and
    // -1e20 saturates to INT_MIN, whose low byte is 0. Floating values clamp at 0 when read as
    // unsigned, while a negative int or text wraps, so "-7" gives UINT_MAX - 6. The text
    // 4294967297 is 2^32 + 1 and keeps its low 32 bits, 1. Among the texts here just "0" and
    // "false" read as false; the match is exact, so "", "FALSE" and "0.0" are true.
    const ConversionCase cases[] = {
        {"none", Value(), 0, 0, 0, false},
        {"byte 200", makeByte(200), 200, 200, 200, true},
        {"bool true", Value(true), 1, 1, 1, true},
        {"bool false", Value(false), 0, 0, 0, false},
        {"int -1", Value(-1), -1, UINT_MAX, 0xFF, true},
        {"int 300", Value(300), 300, 300, 44, true},
        {"unsigned max", Value(UINT_MAX), -1, UINT_MAX, 0xFF, true},
        {"float -1.5", Value(-1.5f), -1, 0, 0xFF, true},
        {"float 2.9", Value(2.9f), 2, 2, 2, true},
        {"float 0", Value(0.0f), 0, 0, 0, false},
        {"double 1e20 saturates", Value(1e20), INT_MAX, UINT_MAX, 0xFF, true},
        {"double -1e20 saturates", Value(-1e20), INT_MIN, 0, 0, true},
        {"double 257.7", Value(257.7), 257, 257, 1, true},
        {"string 42abc", Value("42abc"), 42, 42, 42, true},
        {"string -7", Value("-7"), -7, UINT_MAX - 6, 0xF9, true},
        {"string abc", Value("abc"), 0, 0, 0, true},
        {"string 0", Value("0"), 0, 0, 0, false},
        {"string false", Value("false"), 0, 0, 0, false},
        {"string empty", Value(""), 0, 0, 0, true},
        {"string no", Value("no"), 0, 0, 0, true},
        {"string FALSE", Value("FALSE"), 0, 0, 0, true},
        {"string 0.0", Value("0.0"), 0, 0, 0, true},
        {"string beyond 32 bits", Value("4294967297"), 1, 1, 1, true},
        {"vector", Value(ValueVector{Value(1)}), 0, 0, 0, false},
        {"map", mapOf({{"a", Value(1)}}), 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asUnsignedInt(), c.asUnsigned);
        EXPECT_EQ(c.value.asByte(), c.asByte);
        EXPECT_EQ(c.value.asBool(), c.asBool);
    }
}

TEST(Value, FloatingConversions)
{
    const struct {
        const char* label;
        Value value;
        double asDouble;
    } cases[] = {
        {"none", Value(), 0.0},
        {"byte", makeByte(7), 7.0},
        {"bool", Value(true), 1.0},
        {"int", Value(-3), -3.0},
        {"unsigned", Value(4000000000u), 4000000000.0},
        {"float", Value(0.25f), 0.25},
        {"double", Value(2.5), 2.5},
        // Only seven decimals are read from a text.
        {"string pi", Value("3.14159265"), 3.1415926},
        {"string junk", Value("x1"), 0.0},
        {"vector", Value(ValueVector{}), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
        // The float reading is expected to be the double reading narrowed, so one expected column
        // serves both.
        EXPECT_FLOAT_EQ(c.value.asFloat(), static_cast<float>(c.asDouble));
    }
}

TEST(Value, StringFormsOfEveryType)
{
    // A byte becomes the character with that code, not its digits. Floats print seven decimals and
    // doubles sixteen, trailing zeros included. Containers and a null C string give an empty text
    // instead of failing.
    const struct {
        const char* label;
        Value value;
        const char* text;
    } cases[] = {
        {"none", Value(), ""},
        {"byte 65", makeByte(65), "A"},
        {"int", Value(-12), "-12"},
        {"unsigned", Value(4000000000u), "4000000000"},
        {"float 1.5", Value(1.5f), "1.5000000"},
        {"double 2.0", Value(2.0), "2.0000000000000000"},
        {"bool true", Value(true), "true"},
        {"bool false", Value(false), "false"},
        {"string", Value("hi"), "hi"},
        {"null C string", Value(static_cast<const char*>(nullptr)), ""},
        {"vector", Value(ValueVector{Value(1)}), ""},
        {"map", mapOf({{"a", Value(1)}}), ""},
        {"int key map", intKeyMapOf({{1, Value(1)}}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.value.asString(), c.text);
    }
}

TEST(Value, EqualityRules)
{
    // Types must match before contents count, so 1 and 1.0 differ. A float gap of exactly
    // FLT_EPSILON still counts as equal, hence an inclusive tolerance. Maps compare from the left:
    // each left key must be in the right map with an equal value, but extra keys on the right are
    // ignored. Equality of maps is therefore not symmetric, and swapping the operands can change
    // the result. Strings compare over their full length, past an embedded NUL.
    const struct {
        const char* label;
        Value left;
        Value right;
        bool equal;
    } cases[] = {
        {"none", Value(), Value(), true},
        {"int vs double", Value(1), Value(1.0), false},
        {"int vs unsigned", Value(1), Value(1u), false},
        {"ints", Value(5), Value(5), true},
        {"bytes", makeByte(9), makeByte(9), true},
        {"bools differ", Value(true), Value(false), false},
        {"floats within epsilon", Value(1.0f), Value(1.0f + FLT_EPSILON), true},
        {"floats apart", Value(1.0f), Value(1.0f + 4 * FLT_EPSILON), false},
        {"doubles within epsilon", Value(0.5), Value(0.5 + DBL_EPSILON / 2), true},
        {"doubles apart", Value(0.1), Value(0.1000001), false},
        {"strings", Value("abc"), Value("abc"), true},
        {"string prefix", Value("ab"), Value("abc"), false},
        {"strings with NUL", Value(std::string("a\0b", 3)), Value(std::string("a\0c", 3)), false},
        {"vectors", Value(ValueVector{Value(1), Value("x")}), Value(ValueVector{Value(1), Value("x")}), true},
        {"vector lengths", Value(ValueVector{Value(1)}), Value(ValueVector{Value(1), Value(2)}), false},
        {"vector order", Value(ValueVector{Value(1), Value(2)}), Value(ValueVector{Value(2), Value(1)}), false},
        {"map subset on the left", mapOf({{"a", Value(1)}}), mapOf({{"a", Value(1)}, {"b", Value(2)}}), true},
        {"map superset on the left", mapOf({{"a", Value(1)}, {"b", Value(2)}}), mapOf({{"a", Value(1)}}), false},
        {"map value differs", mapOf({{"a", Value(1)}}), mapOf({{"a", Value(2)}}), false},
        {"nested maps", mapOf({{"m", mapOf({{"k", Value("v")}})}}), mapOf({{"m", mapOf({{"k", Value("v")}})}}), true},
        {"int key map subset", intKeyMapOf({{-5, Value(1)}}), intKeyMapOf({{-5, Value(1)}, {6, Value(2)}}), true},
        {"int key map superset", intKeyMapOf({{-5, Value(1)}, {6, Value(2)}}), intKeyMapOf({{-5, Value(1)}}), false},
        {"map vs int key map", mapOf({}), intKeyMapOf({}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.left == c.right, c.equal);
    }
    // Comparing an object with itself is a separate check, since the table holds distinct left and
    // right objects.
    Value self("same");
    EXPECT_TRUE(self == self);
}

TEST(Value, CopiesAreDeepAndIndependent)
{
    Value original(ValueVector{Value("a"), mapOf({{"k", Value(1)}})});
    Value copy(original);
    copy.asValueVector()[0] = std::string("changed");
    // Writes two levels down, into a map inside the vector, so a copy that shared nested payloads
    // would show up in the original.
    copy.asValueVector()[1].asValueMap()["k"] = 2;
    EXPECT_EQ(original.asValueVector()[0].asString(), "a");
    EXPECT_EQ(original.asValueVector()[1].asValueMap().at("k").asInt(), 1);

    // Copy-assigning a string over a map frees the map and keeps an independent text.
    Value target = mapOf({{"x", Value(1)}});
    Value text("hello");
    target = text;
    ASSERT_EQ(target.getType(), Value::Type::STRING);
    // Changing the source after the assignment shows that target holds its own characters.
    text = std::string("bye");
    EXPECT_EQ(target.asString(), "hello");

    Value self(ValueVector{Value(1)});
    // The detour through the address still assigns the object to itself. Freeing the old payload
    // before copying would lose the element.
    self = *&self;
    EXPECT_EQ(self.asValueVector().size(), 1u);
}

TEST(Value, AssigningAnElementOfItselfIsSafe)
{
    Value outer(ValueVector{mapOf({{"k", Value("inner")}})});
    // The right-hand side lives inside the vector that the assignment replaces. It has to be
    // copied out before that vector is freed, or the copy would read freed memory.
    outer = outer.asValueVector()[0];
    ASSERT_EQ(outer.getType(), Value::Type::MAP);
    EXPECT_EQ(outer.asValueMap().at("k").asString(), "inner");

    Value moved(ValueVector{Value("only")});
    // The same overlap for the move form: the element's payload must be taken over before its
    // owning vector goes away.
    moved = std::move(moved.asValueVector()[0]);
    EXPECT_EQ(moved.asString(), "only");
}

TEST(Value, MoveLeavesTheSourceNone)
{
    Value source(ValueVector{Value(1), Value(2)});
    Value constructed(std::move(source));
    // Reading a moved-from value is deliberate here: its type is part of the contract, and NONE
    // means it no longer refers to the payload that constructed now owns.
    EXPECT_EQ(source.getType(), Value::Type::NONE);
    EXPECT_EQ(constructed.asValueVector().size(), 2u);

    Value assigned("old");
    // The target already holds a string, so this move also has to give up an old heap payload.
    assigned = std::move(constructed);
    EXPECT_EQ(constructed.getType(), Value::Type::NONE);
    EXPECT_EQ(assigned.asValueVector().size(), 2u);
}

TEST(Value, ScalarAssignmentSetsTheType)
{
    // Starts as a vector so that the first scalar assignment has a heap payload to replace.
    Value v(ValueVector{Value(1)});
    v = 5;
    EXPECT_EQ(v.getType(), Value::Type::INTEGER);
    v = 5u;
    EXPECT_EQ(v.getType(), Value::Type::UNSIGNED);
    v = 0.5;
    EXPECT_EQ(v.getType(), Value::Type::DOUBLE);
    v = true;
    EXPECT_EQ(v.getType(), Value::Type::BOOLEAN);
    EXPECT_EQ(v.asByte(), 1);
    v = std::string("s");
    EXPECT_EQ(v.getType(), Value::Type::STRING);
    // A literal stays a text rather than becoming a boolean through its pointer.
    v = "literal";
    EXPECT_EQ(v.getType(), Value::Type::STRING);
    EXPECT_EQ(v.asString(), "literal");
}

TEST(Value, ResetAndClear)
{
    Value v(42);
    // Going from an integer to a map has to create the container, since asValueMap is used on it
    // straight away.
    v.reset(Value::Type::MAP);
    ASSERT_EQ(v.getType(), Value::Type::MAP);
    EXPECT_TRUE(v.asValueMap().empty());
    EXPECT_FLOAT_EQ(v.asValueMap().max_load_factor(), 1.0f);
    v.asValueMap()["a"] = 1;
    v.reset(Value::Type::MAP); // same type: untouched
    EXPECT_EQ(v.asValueMap().size(), 1u);
    // Both are map types, but the type differs, so the entry stored under "a" is gone and an empty
    // container takes its place.
    v.reset(Value::Type::INT_KEY_MAP);
    EXPECT_TRUE(v.asIntKeyMap().empty());
    v.clear();
    EXPECT_EQ(v.getType(), Value::Type::NONE);
    EXPECT_TRUE(v.isNull());
}

TEST(Value, MapCopiesKeepTheLoadFactor)
{
    ValueMap map;
    // Uses 0.5 because a new map starts at 1.0; a copy that rebuilt the map from its entries alone
    // would fall back to that.
    map.max_load_factor(0.5f);
    map["a"] = Value(1);
    Value held(map);
    EXPECT_FLOAT_EQ(held.asValueMap().max_load_factor(), 0.5f);
    Value copied;
    copied = held;
    EXPECT_FLOAT_EQ(copied.asValueMap().max_load_factor(), 0.5f);
}

TEST(Value, WrongContainerAccessDoesNotTouchTheValue)
{
    const Value constInt(3);
    EXPECT_TRUE(constInt.asValueVector().empty());
    EXPECT_TRUE(constInt.asValueMap().empty());
    EXPECT_TRUE(constInt.asIntKeyMap().empty());
    Value v(3);
    // The accessor returns a map that can be written to even though v is an integer. The entry
    // must reach neither v nor the next caller, so the second call has to find the map empty
    // again.
    v.asValueMap()["junk"] = Value(1);
    EXPECT_EQ(v.getType(), Value::Type::INTEGER);
    EXPECT_TRUE(v.asValueMap().empty());
}

TEST(Value, SharedNullConstants)
{
    // These constants are shared by the whole program, so an entry left in one would be seen by
    // later readers.
    EXPECT_EQ(Value::Null.getType(), Value::Type::NONE);
    EXPECT_TRUE(ValueVectorNull.empty());
    EXPECT_TRUE(ValueMapNull.empty());
    EXPECT_TRUE(ValueMapIntKeyNull.empty());
}
