// Script value <-> native value conversions, checked on values made by real script snippets.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "ScriptTestEnv.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

using pellum2d::test::capture;
using pellum2d::test::Captured;
using pellum2d::Value;
using pellum2d::ValueMap;
using pellum2d::ValueMapIntKey;
using pellum2d::ValueVector;

namespace {

// Checks the conversion functions in both directions: script snippets are evaluated and read into
// native values, and native values are turned into script values and compared as numbers, as JSON
// text or by a script expression. Many tests are tables of cases run by one loop, with the case
// name printed on a mismatch. Targets are often filled beforehand, because the tests also pin down
// what a failed conversion leaves behind: an unchanged target, a cleared one or a neutral value.
// Output is captured where it matters whether a failure is reported or silent.
class ConversionsTest : public pellum2d::test::ScriptEngineTest {};

// Builds the expected bytes of long strings; zero or fewer times gives an empty string.
std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

// One numeric reader under test, with its result widened so one table covers them all.
struct NumberCase {
    const char* name;
    // Returns whether the conversion succeeded and stores the widened result in either case.
    std::function<bool(const se::Value&, double*)> read;
    const char* expr;
    bool ok;
    // Compared on failure too, where the table expects 0.
    double expected;
};

// The function under test is a template argument, so readers of different native types all fit the
// one signature NumberCase stores.
template <typename T, bool (*F)(const se::Value&, T*)>
std::function<bool(const se::Value&, double*)> reader() {
    return [](const se::Value& v, double* out) {
        // Has the native width, so wrapping happens before the result is widened. It starts at
        // zero, so a reader that fails without writing also shows 0.
        T tmp{};
        bool ok = F(v, &tmp);
        *out = static_cast<double>(tmp);
        return ok;
    };
}

TEST_F(ConversionsTest, ScalarsFromScript) {
    const auto i32 = reader<int32_t, seval_to_int32>();
    const auto u32 = reader<uint32_t, seval_to_uint32>();
    const auto i8 = reader<int8_t, seval_to_int8>();
    const auto u8 = reader<uint8_t, seval_to_uint8>();
    const auto u16 = reader<uint16_t, seval_to_uint16>();
    const auto f32 = reader<float, seval_to_float>();
    const auto f64 = reader<double, seval_to_double>();
    const auto ul = reader<unsigned long, seval_to_ulong>();
    const auto sz = reader<size_t, seval_to_size>();
    const auto b = reader<bool, seval_to_boolean>();
    // Narrow integers keep the low bits: 200 - 256 = -56 for int8, 300 - 256 = 44 for uint8 and
    // 65537 - 65536 = 1 for uint16. For -1 the types differ: uint32 gives 0, uint8 gives 255 and
    // size_t wraps to its maximum. As a boolean, 0.9 is false and -1 is true. Both sides of the
    // size_t case are cast to double, so they round alike.
    const NumberCase cases[] = {
        {"int32 true", i32, "true", true, 1},
        {"int32 string", i32, "'5'", false, 0},
        {"int32 truncates", i32, "3.9", true, 3},
        {"int32 negative truncates", i32, "-3.9", true, -3},
        {"int32 undefined", i32, "undefined", false, 0},
        {"uint32 negative", u32, "-1", true, 0},
        {"uint32 object", u32, "({})", false, 0},
        {"int8 low bits", i8, "200", true, -56},
        {"uint8 low bits", u8, "300", true, 44},
        {"uint8 minus one", u8, "-1", true, 255},
        {"uint16 low bits", u16, "65537", true, 1},
        {"float number", f32, "1.5", true, 1.5},
        {"float NaN", f32, "NaN", false, 0},
        {"float boolean", f32, "true", false, 0},
        {"double", f64, "0.1", true, 0.1},
        {"double NaN", f64, "0/0", false, 0},
        {"ulong", ul, "4294967296", true, 4294967296.0},
        {"ulong string", ul, "'7'", false, 0},
        {"size", sz, "12", true, 12},
        {"size negative wraps", sz, "-1", true, static_cast<double>(std::numeric_limits<size_t>::max())},
        {"size null", sz, "null", false, 0},
        {"boolean 0.9", b, "0.9", true, 0},
        {"boolean -1", b, "-1", true, 1},
        {"boolean empty string", b, "''", true, 0},
        {"boolean string", b, "'a'", true, 1},
        {"boolean empty object", b, "({})", true, 1},
        {"boolean undefined", b, "undefined", true, 0},
        {"boolean null", b, "null", true, 0},
    };
    for (const auto& c : cases) {
        se::Value v = eval(c.expr);
        // A value no case expects; reader() overwrites it on success and on failure.
        double out = -12345;
        EXPECT_EQ(c.read(v, &out), c.ok) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }

    float inf = 0;
    // Infinity is accepted, unlike NaN in the table above.
    EXPECT_TRUE(seval_to_float(eval("Infinity"), &inf));
    EXPECT_TRUE(std::isinf(inf));
}

TEST_F(ConversionsTest, StringsFromScript) {
    // The number 0.1 is written with 17 significant digits, not in the short form script prints.
    // The string with a zero inside needs its explicit length of 7: one byte each for a, the zero
    // and z, and two each for the two widened characters. The last literal is split so that b is
    // not read as part of the hex escape.
    const std::pair<const char*, std::string> cases[] = {
        {"0.1", "0.10000000000000001"},
        {"3", "3"},
        {"undefined", "undefined"},
        {"null", "null"},
        {"true", "true"},
        {"'h\\u00e9'", "h\xc3\xa9"},
        {"({})", "[object Object]"},
        {"''", ""},
        // One byte a character: zeros kept, the top of Latin-1 widened to two bytes.
        {"'a\\u0000\\u00ff\\u0080z'", std::string("a\0\xc3\xbf\xc2\x80z", 7)},
        {"'\\u00e9'.repeat(40) + 'x'.repeat(40)", repeated("\xc3\xa9", 40) + std::string(40, 'x')},
        // Two bytes a character, and a lone surrogate as its three-byte form.
        {"'\\u20ac\\ud83d\\ude00'", "\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"'a\\ud800b'", "a\xed\xa0\x80" "b"},
    };
    for (const auto& c : cases) {
        // Old content shows that the text is replaced and not appended to; the empty string case
        // depends on it.
        std::string out = "old";
        EXPECT_TRUE(seval_to_std_string(eval(c.first), &out)) << c.first;
        EXPECT_EQ(out, c.second) << c.first;
    }
}

TEST_F(ConversionsTest, ScalarsToScript) {
    se::Value v;
    // Only 16 bits count and are read as signed: 65535 becomes 65535 - 65536 = -1, and 32768 below
    // becomes -32768.
    int16_to_seval(65535, &v);
    EXPECT_EQ(v.toNumber(), -1);
    int16_to_seval(32767, &v);
    EXPECT_EQ(v.toNumber(), 32767);
    int16_to_seval(32768, &v);
    EXPECT_EQ(v.toNumber(), -32768);
    uint32_to_seval(4294967295u, &v);
    EXPECT_EQ(v.toNumber(), 4294967295.0);
    long_to_seval(-7, &v);
    EXPECT_EQ(v.toNumber(), -7);
    // Needs more than 32 bits, yet lies below 2^53, so a script number holds it exactly.
    longlong_to_seval(1LL << 40, &v);
    EXPECT_EQ(v.toNumber(), 1099511627776.0);
    boolean_to_seval(true, &v);
    EXPECT_TRUE(v.isBoolean() && v.toBoolean());

    // Strings keep every byte, an embedded zero included.
    std_string_to_seval(std::string("a\0b", 3), &v);
    _global->setProperty("__s", v);
    // Checked in script, where length and charCodeAt show that the text does not end at the zero.
    EXPECT_TRUE(evalBool("__s.length === 3 && __s.charCodeAt(1) === 0"));
}

TEST_F(ConversionsTest, MathTypesFromScript) {
    pellum2d::Vec2 v2(9, 9);
    EXPECT_TRUE(seval_to_Vec2(eval("({x: 1.5, y: -2})"), &v2));
    EXPECT_EQ(v2.x, 1.5f);
    EXPECT_EQ(v2.y, -2.0f);

    // An object that lacks a key fails without a report and sets the whole vector to zero, so the
    // 1.5 and -2 from before are gone.
    auto partial = capture([&] { EXPECT_FALSE(seval_to_Vec2(eval("({x: 1})"), &v2)); });
    EXPECT_EQ(v2.x, 0.0f);
    EXPECT_EQ(v2.y, 0.0f);
    EXPECT_EQ(partial.err, "");

    v2 = pellum2d::Vec2(3, 4);
    // A value that is no object is reported, and the target keeps its 3 and 4.
    auto notObject = capture([&] { EXPECT_FALSE(seval_to_Vec2(eval("5"), &v2)); });
    EXPECT_NE(notObject.err.find("Function: seval_to_Vec2\nConvert parameter to Vec2 failed!"), std::string::npos)
        << notObject.err;
    EXPECT_EQ(v2.x, 3.0f);  // left unchanged

    pellum2d::Vec3 v3;
    EXPECT_TRUE(seval_to_Vec3(eval("({x: 1, y: 2, z: 3})"), &v3));
    EXPECT_EQ(v3.z, 3.0f);
    // A numeric string is not converted. The failure also resets x, though its own value was
    // valid.
    EXPECT_FALSE(seval_to_Vec3(eval("({x: 1, y: 2, z: '3'})"), &v3));
    EXPECT_EQ(v3.x, 0.0f);

    // A key inherited through the prototype counts.
    EXPECT_TRUE(seval_to_Vec2(eval("Object.create({x: 7, y: 8})"), &v2));
    EXPECT_EQ(v2.x, 7.0f);

    pellum2d::Color4B color;
    // Channels keep their low 8 bits: 300 becomes 44 and 256 becomes 0.
    EXPECT_TRUE(seval_to_Color4B(eval("({r: 300, g: 0, b: 256, a: 255})"), &color));
    EXPECT_EQ(color.r, 44);
    EXPECT_EQ(color.b, 0);
    EXPECT_EQ(color.a, 255);
    // Without `a` the whole colour falls back, so red is 0 and not the 1 given.
    EXPECT_FALSE(seval_to_Color4B(eval("({r: 1, g: 2, b: 3})"), &color));
    EXPECT_EQ(color.r, 0);
    EXPECT_EQ(color.a, 255);  // opaque black
    // A colour name is no object, so this failure is reported, unlike the missing key.
    auto colorErr = capture([&] { EXPECT_FALSE(seval_to_Color4B(eval("'red'"), &color)); });
    EXPECT_NE(colorErr.err.find("Convert parameter to Color4B failed!"), std::string::npos);
}

TEST_F(ConversionsTest, Mat4FromScript) {
    pellum2d::Mat4 m;
    // Elements are taken in array order, so index i of the array lands in m[i].
    EXPECT_TRUE(seval_to_Mat4(eval("new Float32Array([1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16])"), &m));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.m[i], static_cast<float>(i + 1));
    }

    // A longer array gives only its first 16 floats; a shorter one only its own.
    EXPECT_TRUE(seval_to_Mat4(eval("new Float32Array(40).fill(2)"), &m));
    EXPECT_EQ(m.m[15], 2.0f);
    EXPECT_TRUE(seval_to_Mat4(eval("new Float32Array([5, 6])"), &m));
    EXPECT_EQ(m.m[0], 5.0f);
    EXPECT_EQ(m.m[1], 6.0f);
    // Still the 2 from the previous fill, as the array had two elements only.
    EXPECT_EQ(m.m[2], 2.0f);

    // An object must use two-digit keys, m00 to m15. The global `o` is changed and read again by
    // the next snippets.
    EXPECT_TRUE(seval_to_Mat4(eval("var o = {}; for (var i = 0; i < 16; i++) o['m' + (i < 10 ? '0' : '') + i] = i; o"),
                              &m));
    EXPECT_EQ(m.m[9], 9.0f);
    EXPECT_EQ(m.m[15], 15.0f);

    // One missing key is a silent failure that replaces all elements with the identity, not just
    // the missing one.
    auto missing = capture([&] { EXPECT_FALSE(seval_to_Mat4(eval("delete o.m15; o"), &m)); });
    EXPECT_EQ(missing.err, "");
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.m[i], pellum2d::Mat4::IDENTITY.m[i]);
    }

    // Puts m15 back first, so the only fault left is the string in m05, which the report names as
    // index 5. Element 5 lies on the diagonal, so the identity has 1 there.
    auto wrongType = capture([&] { EXPECT_FALSE(seval_to_Mat4(eval("o.m15 = 1; o.m05 = 'x'; o"), &m)); });
    EXPECT_NE(wrongType.err.find("): 5, not supported type in matrix\n"), std::string::npos) << wrongType.err;
    EXPECT_EQ(m.m[5], 1.0f);

    // A mark that must survive: a value that is no object leaves the matrix alone.
    m.m[0] = 42;
    auto notObject = capture([&] { EXPECT_FALSE(seval_to_Mat4(eval("1"), &m)); });
    EXPECT_NE(notObject.err.find("Convert parameter to Matrix4 failed!"), std::string::npos);
    EXPECT_EQ(m.m[0], 42.0f);
}

TEST_F(ConversionsTest, MathTypesToScript) {
    pellum2d::Mat4 translate;
    // Element 12 must appear as the thirteenth entry of the flat array, which shows that the
    // storage order is kept.
    translate.m[12] = 5;
    struct Case {
        const char* name;
        std::function<bool(se::Value*)> make;
        // Compared as text, so the order in which the keys are set counts as well.
        const char* json;
    };
    const Case cases[] = {
        {"Vec2", [](se::Value* v) { return Vec2_to_seval(pellum2d::Vec2(1, 2.5f), v); }, "{\"x\":1,\"y\":2.5}"},
        {"Vec3", [](se::Value* v) { return Vec3_to_seval(pellum2d::Vec3(1, 2, 3), v); }, "{\"x\":1,\"y\":2,\"z\":3}"},
        {"Vec4", [](se::Value* v) { return Vec4_to_seval(pellum2d::Vec4(1, 2, 3, 4), v); },
         "{\"x\":1,\"y\":2,\"z\":3,\"w\":4}"},
        {"Size", [](se::Value* v) { return Size_to_seval(pellum2d::Size(640, 480), v); },
         "{\"width\":640,\"height\":480}"},
        {"Rect", [](se::Value* v) { return Rect_to_seval(pellum2d::Rect(1, 2, 3, 4), v); },
         "{\"x\":1,\"y\":2,\"width\":3,\"height\":4}"},
        {"Color3F", [](se::Value* v) { return Color3F_to_seval(pellum2d::Color3F(0.5f, 0, 1), v); },
         "{\"r\":0.5,\"g\":0,\"b\":1}"},
        {"Mat4", [&](se::Value* v) { return Mat4_to_seval(translate, v); },
         "[1,0,0,0,0,1,0,0,0,0,1,0,5,0,0,1]"},
    };
    // Each case starts with a fresh value, so nothing carries over from the one before.
    for (const auto& c : cases) {
        se::Value v;
        EXPECT_TRUE(c.make(&v)) << c.name;
        EXPECT_EQ(toJson(v), c.json) << c.name;
    }
}

TEST_F(ConversionsTest, EngineValuesFromScript) {
    Value out;
    ASSERT_TRUE(seval_to_pmvalue(eval("[1, 'a', true, null]"), &out));
    ASSERT_EQ(out.getType(), Value::Type::VECTOR);
    const ValueVector& vec = out.asValueVector();
    ASSERT_EQ(vec.size(), 4u);
    // Script has one number type, so even the whole number 1 arrives as a double.
    EXPECT_EQ(vec[0].getType(), Value::Type::DOUBLE);
    EXPECT_EQ(vec[0].asDouble(), 1.0);
    EXPECT_EQ(vec[1].getType(), Value::Type::STRING);
    EXPECT_EQ(vec[1].asString(), "a");
    EXPECT_EQ(vec[2].getType(), Value::Type::BOOLEAN);
    EXPECT_EQ(vec[3].getType(), Value::Type::NONE);

    // A class instance gives its own fields, not its prototype's members.
    ASSERT_TRUE(seval_to_pmvalue(eval("new (class { constructor() { this.f = {g: [2]}; } m() {} })()"), &out));
    ASSERT_EQ(out.getType(), Value::Type::MAP);
    ASSERT_EQ(out.asValueMap().size(), 1u);
    const Value& f = out.asValueMap().at("f");
    ASSERT_EQ(f.getType(), Value::Type::MAP);
    EXPECT_EQ(f.asValueMap().at("g").asValueVector().at(0).asDouble(), 2.0);

    // Undefined counts as a successful conversion and replaces the map held before.
    EXPECT_TRUE(seval_to_pmvalue(eval("undefined"), &out));
    EXPECT_EQ(out.getType(), Value::Type::NONE);

    // A key already in the map keeps its value; new keys are added.
    ValueMap map;
    map.emplace("keep", Value("old"));
    ASSERT_TRUE(seval_to_pmvaluemap(eval("({keep: 'new', add: 3})"), &map));
    EXPECT_EQ(map.at("keep").asString(), "old");
    EXPECT_EQ(map.at("add").asDouble(), 3.0);
    // A value that is no object fails and empties the map, even of entries it had before the call.
    EXPECT_FALSE(seval_to_pmvaluemap(eval("5"), &map));
    EXPECT_TRUE(map.empty());
    map.emplace("x", Value(1));
    // Null empties the map as well, but counts as success.
    EXPECT_TRUE(seval_to_pmvaluemap(eval("null"), &map));
    EXPECT_TRUE(map.empty());

    // Converted elements are added behind existing ones: 1 + 2 = 3.
    ValueVector appended{Value(0)};
    ASSERT_TRUE(seval_to_pmvaluevector(eval("[1, 2]"), &appended));
    EXPECT_EQ(appended.size(), 3u);
    // An object with a length is no array; the failure clears the vector, earlier elements
    // included.
    EXPECT_FALSE(seval_to_pmvaluevector(eval("({0: 1, length: 1})"), &appended));
    EXPECT_TRUE(appended.empty());
}

TEST_F(ConversionsTest, SelfReferringDataFailsInsteadOfRecursingForever) {
    // Starts as a number, so the NONE below can only come from the failed call.
    Value out(5);
    Captured c = capture([&] {
        EXPECT_FALSE(seval_to_pmvalue(eval("var loop = {name: 'a'}; loop.self = loop; loop"), &out));
    });
    EXPECT_EQ(out.getType(), Value::Type::NONE);
    // The depth limit is reported on standard output, not on the error stream.
    EXPECT_NE(c.out.find("nested deeper than"), std::string::npos) << c.out;

    // Deep but finite data within the limit still converts.
    EXPECT_TRUE(seval_to_pmvalue(eval("var d = 1; for (var i = 0; i < 100; i++) d = [d]; d"), &out));
    EXPECT_EQ(out.getType(), Value::Type::VECTOR);
}

TEST_F(ConversionsTest, EngineValuesToScript) {
    ValueMap inner;
    inner.emplace("list", Value(ValueVector{Value(1), Value("s"), Value(true), Value()}));
    // An entry with an empty key is left out, so the expected JSON of the map shows only `list`.
    inner.emplace("", Value("skipped"));
    // Integer keys become property names, so script finds them as '3' and '-5'.
    ValueMapIntKey intKeys;
    intKeys.emplace(3, Value("x"));
    intKeys.emplace(-5, Value(2.5));
    struct Case {
        const char* name;
        Value value;
        const char* json;
    };
    // Covers one value per type. The unsigned case is above the signed 32-bit range and must not
    // turn negative, and an empty Value becomes null.
    const Case cases[] = {
        {"none", Value(), "null"},
        {"integer", Value(-3), "-3"},
        {"unsigned", Value(4294967295u), "4294967295"},
        {"float", Value(1.5f), "1.5"},
        {"double", Value(0.25), "0.25"},
        {"boolean", Value(false), "false"},
        {"string", Value("t\"q"), "\"t\\\"q\""},
        {"map with vector", Value(inner), "{\"list\":[1,\"s\",true,null]}"},
    };
    for (const auto& c : cases) {
        se::Value v;
        EXPECT_TRUE(pmvalue_to_seval(c.value, &v)) << c.name;
        EXPECT_EQ(toJson(v), c.json) << c.name;
    }

    se::Value v;
    ASSERT_TRUE(pmvalue_to_seval(Value(intKeys), &v));
    _global->setProperty("__k", v);
    // Reads the entries by name rather than comparing JSON, so the order of the keys does not
    // matter.
    EXPECT_TRUE(evalBool("__k['3'] === 'x' && __k['-5'] === 2.5 && Object.keys(__k).length === 2"));

    // An unsigned char makes a Value of the byte type, which has no script form; the report gives
    // the type's number.
    Captured c = capture([&] { EXPECT_FALSE(pmvalue_to_seval(Value(static_cast<unsigned char>(65)), &v)); });
    EXPECT_NE(c.err.find("Could not the way to convert pellum2d::Value::Type (1) type!"), std::string::npos) << c.err;

    // A byte nested in a container fails the whole conversion.
    EXPECT_FALSE(pmvaluevector_to_seval(ValueVector{Value(1), Value(static_cast<unsigned char>(1))}, &v));
    // The element converted before the byte is not handed out in a partly filled array.
    EXPECT_TRUE(v.isUndefined());
}

TEST_F(ConversionsTest, LargeNestedValueSurvivesCollectionWhileBuilt) {
    // Thousands of nested objects are made while the tree is built; none may be collected
    // before its parent holds it.
    ValueVector rows;
    // Each row needs an object and a tags array, so 3000 rows make 6000 nested objects besides the
    // outer array.
    for (int i = 0; i < 3000; ++i) {
        ValueMap row;
        row.emplace("id", Value(i));
        row.emplace("tags", Value(ValueVector{Value("a"), Value("b")}));
        rows.emplace_back(row);
    }
    se::Value v;
    ASSERT_TRUE(pmvaluevector_to_seval(rows, &v));
    // Placed on the global object so that the tree is reachable during the forced collection and
    // by the check after it.
    _global->setProperty("__rows", v);
    eval("__jsb_gc__()");
    // Visits every row, since a single collected object anywhere in the tree would spoil the
    // result.
    EXPECT_TRUE(evalBool("__rows.length === 3000 && __rows.every(function (r, i) { return r.id === i && r.tags[1] === 'b'; })"));
}

TEST_F(ConversionsTest, ArraysAndBytes) {
    // The existing element shows that a successful call appends.
    std::vector<std::string> strings{"keep"};
    EXPECT_TRUE(seval_to_std_vector_string(eval("['a', 'b']"), &strings));
    EXPECT_EQ(strings, (std::vector<std::string>{"keep", "a", "b"}));
    // One element of the wrong type fails without a report and clears the vector, including what
    // stood there before.
    auto quiet = capture([&] { EXPECT_FALSE(seval_to_std_vector_string(eval("['a', 1]"), &strings)); });
    EXPECT_TRUE(strings.empty());
    EXPECT_EQ(quiet.err, "");
    // A string is no array, although script can index it; this failure is reported.
    auto loud = capture([&] { EXPECT_FALSE(seval_to_std_vector_string(eval("'ab'"), &strings)); });
    EXPECT_NE(loud.err.find("Convert parameter to vector of String failed!"), std::string::npos);

    std::vector<float> floats;
    EXPECT_TRUE(seval_to_std_vector_float(eval("[0.5, -1]"), &floats));
    EXPECT_EQ(floats, (std::vector<float>{0.5f, -1.0f}));
    // The string '1' is not converted to a number, and the valid 0.5 before it is dropped too.
    EXPECT_FALSE(seval_to_std_vector_float(eval("[0.5, '1']"), &floats));
    EXPECT_TRUE(floats.empty());
    auto floatErr = capture([&] { EXPECT_FALSE(seval_to_std_vector_float(eval("({})"), &floats)); });
    EXPECT_NE(floatErr.err.find("Convert parameter to vector of float failed!"), std::string::npos);

    se::Value v;
    ASSERT_TRUE(std_vector_string_to_seval({"x", "y"}, &v));
    EXPECT_EQ(toJson(v), "[\"x\",\"y\"]");
    ASSERT_TRUE(std_vector_int_to_seval({-1, 2}, &v));
    EXPECT_EQ(toJson(v), "[-1,2]");
    ASSERT_TRUE(std_vector_float_to_seval({0.5f}, &v));
    EXPECT_EQ(toJson(v), "[0.5]");

    // Bytes of a view start at its own offset.
    pellum2d::Data data;
    // The view covers indexes 1 and 2 of the buffer, so the 9 in front must not show up.
    ASSERT_TRUE(seval_to_Data(eval("new Uint8Array([9, 1, 2, 3]).subarray(1, 3)"), &data));
    ASSERT_EQ(data.getSize(), 2);
    EXPECT_EQ(data.getBytes()[0], 1);
    EXPECT_EQ(data.getBytes()[1], 2);
    // A plain array of numbers is not accepted as bytes.
    auto dataErr = capture([&] { EXPECT_FALSE(seval_to_Data(eval("[1, 2]"), &data)); });
    EXPECT_NE(dataErr.err.find("Convert parameter to Data failed!"), std::string::npos);

    // Empty data becomes null, not an array of length zero.
    ASSERT_TRUE(Data_to_seval(pellum2d::Data(), &v));
    EXPECT_TRUE(v.isNull());
    // The 255 would show as a negative number if the bytes were read as signed.
    const unsigned char bytes[] = {7, 8, 255};
    data.copy(bytes, 3);
    ASSERT_TRUE(Data_to_seval(data, &v));
    _global->setProperty("__d", v);
    EXPECT_TRUE(evalBool("__d instanceof Uint8Array && __d.join() === '7,8,255'"));
}

TEST_F(ConversionsTest, TextureDescriptions) {
    using Texture = pellum2d::renderer::Texture;
    Texture::Options options;
    // Set beforehand, to tell a key that is undefined from one with an unusable value.
    options.anisotropy = 7;
    Captured c = capture([&] {
        EXPECT_TRUE(seval_to_TextureOptions(
            eval("({images: [new Uint8Array(12), 5, null], width: 8, height: 'x', genMipmaps: 1, anisotropy: undefined,"
                 "wrapS: 33071, minFilter: 0, flipY: true})"),
            &options));
    });
    EXPECT_NE(c.err.find("Texture image isn't a typed array object or null!"), std::string::npos) << c.err;
    // Of the three images the number 5 is reported and left out, while null stays as an entry
    // without data: 3 - 1 = 2.
    ASSERT_EQ(options.images.size(), 2u);
    EXPECT_EQ(options.images[0].length, 12u);
    EXPECT_NE(options.images[0].data, nullptr);
    EXPECT_EQ(options.images[1].data, nullptr);
    EXPECT_EQ(options.images[1].length, 0u);
    EXPECT_EQ(options.width, 8);
    EXPECT_EQ(options.height, 0);  // present but not a number: neutral value
    // The script key genMipmaps fills hasMipmap, and the number 1 counts as true.
    EXPECT_TRUE(options.hasMipmap);
    EXPECT_EQ(options.anisotropy, 7);  // undefined keeps the caller's value
    // This value is above the signed 16-bit maximum of 32767 and must arrive unchanged.
    EXPECT_EQ(options.wrapS, 33071u);
    EXPECT_EQ(options.minFilter, 0);
    EXPECT_TRUE(options.flipY);
    auto bad = capture([&] { EXPECT_FALSE(seval_to_TextureOptions(eval("null"), &options)); });
    EXPECT_NE(bad.err.find("Convert parameter to TextureOption failed!"), std::string::npos);

    Texture::ImageOption image;
    EXPECT_TRUE(seval_to_TextureImageOption(eval("({image: new Uint8Array(16), width: 2, height: 2, level: 1})"), &image));
    EXPECT_EQ(image.image.length, 16u);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.level, 1);

    // Header words, then 16 bytes of pixels; the declared length (1000) claims more than that.
    Texture::SubImageOption sub;
    // Twelve words are 48 bytes; eight of them are the header, so 48 - 32 = 16 bytes of pixels
    // remain and the length is cut from 1000 to 16. The first word is 65536 + 1 and the fifth 256
    // + 1, so both read as 1 once the higher bits are dropped. The global `sub` keeps the array
    // alive while the native side points into it.
    se::Value header = eval("var sub = new Uint32Array([65537, 2, 3, 4, 257, 1, 0, 1000, 9, 9, 9, 9]); sub");
    ASSERT_TRUE(seval_to_TextureSubImageOption(header, &sub));
    EXPECT_EQ(sub.x, 1);  // low 16 bits
    EXPECT_EQ(sub.y, 2);
    EXPECT_EQ(sub.width, 3);
    EXPECT_EQ(sub.height, 4);
    EXPECT_EQ(sub.level, 1);  // low 8 bits
    EXPECT_TRUE(sub.flipY);
    EXPECT_FALSE(sub.premultiplyAlpha);
    EXPECT_EQ(sub.length, 16u);
    // Each pixel word is 9, whose low byte comes first on a little-endian machine.
    EXPECT_EQ(sub.data[0], 9);
    // 31 bytes is one short of the 32-byte header; the other two values are no typed arrays.
    for (const char* expr : {"new Uint8Array(31)", "({})", "7"}) {
        auto err = capture([&] { EXPECT_FALSE(seval_to_TextureSubImageOption(eval(expr), &sub)) << expr; });
        EXPECT_NE(err.err.find("Convert parameter to TextureSubImageOption failed!"), std::string::npos) << expr;
    }
}

} // namespace

TEST_F(ConversionsTest, DownloaderHintsAndTasks) {
    // Preset with values that differ from the input and from the empty hints, so both outcomes can
    // be told from an untouched target.
    pellum2d::network::DownloaderHints hints{9, 9, "x"};
    EXPECT_TRUE(seval_to_DownloaderHints(
        eval("({countOfMaxProcessingTasks: 6.9, timeoutInSeconds: 45, tempFileNameSuffix: '.tmp'})"), &hints));
    // The fraction of 6.9 is cut off, not rounded.
    EXPECT_EQ(hints.countOfMaxProcessingTasks, 6u);
    EXPECT_EQ(hints.timeoutInSeconds, 45u);
    EXPECT_EQ(hints.tempFileNameSuffix, ".tmp");

    // A key missing or of another kind gives the empty hints.
    const char* partial[] = {"({timeoutInSeconds: 45, tempFileNameSuffix: '.tmp'})",
                             "({countOfMaxProcessingTasks: '6', timeoutInSeconds: 45, tempFileNameSuffix: '.tmp'})",
                             "({countOfMaxProcessingTasks: 6, timeoutInSeconds: 45, tempFileNameSuffix: 1})"};
    for (const char* code : partial) {
        // Set again for each case, otherwise the empty hints of one failure would hide a missing
        // reset in the next.
        hints = {9, 9, "x"};
        EXPECT_FALSE(seval_to_DownloaderHints(eval(code), &hints)) << code;
        // The other two keys are valid in the first two cases, yet all fields are reset together.
        EXPECT_EQ(hints.countOfMaxProcessingTasks, 0u) << code;
        EXPECT_EQ(hints.timeoutInSeconds, 0u) << code;
        EXPECT_EQ(hints.tempFileNameSuffix, "") << code;
    }
    // Only a value that is no object is checked for a report here.
    auto notObject = capture([&] { EXPECT_FALSE(seval_to_DownloaderHints(eval("5"), &hints)); });
    EXPECT_NE(notObject.err.find("Convert parameter to DownloaderHints failed!"), std::string::npos) << notObject.err;

    pellum2d::network::DownloadTask task;
    task.identifier = "id-1";
    task.requestURL = "https://example.invalid/a.png";
    task.storagePath = "/tmp/a.png";
    se::Value value;
    ASSERT_TRUE(DownloadTask_to_seval(task, &value));
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("__task", value);
    // The text comparison also fixes the order of the keys and that no further field of the task
    // reaches script.
    EXPECT_EQ(evalString("JSON.stringify(__task)"),
              R"({"identifier":"id-1","requestURL":"https://example.invalid/a.png","storagePath":"/tmp/a.png"})");
}
