// Technique parameters: default and copied values, the constructors' type checks, texture
// references, and numbers shared in place with a script typed array.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GfxTestSupport.h"
#include "jswrapper/SeApi.h"
#include "renderer/gfx/PMTexture2D.h"
#include "renderer/renderer/PMRendererMessages.h"
#include "renderer/renderer/PMTechnique.h"

namespace pellum2d {
namespace test {
namespace {

using renderer::Texture2D;
using Parameter = renderer::Technique::Parameter;
using Type = Parameter::Type;

// Copies the parameter's numbers out as floats, so a later write to the parameter does not change
// an earlier result. The length comes from getBytes() / 4, not from the type, and a null value
// gives an empty vector. Use it only for parameters that hold floats.
std::vector<float> floatsOf(const Parameter& p)
{
    const auto* values = static_cast<const float*>(p.getValue());
    return values == nullptr ? std::vector<float>() : std::vector<float>(values, values + p.getBytes() / 4);
}

TEST(ParameterTest, ElementCountsOfEveryType)
{
    // Each pair is a raw type number and its expected element count. Texture types count 0
    // elements, but so do some others, so a count of 0 does not mark a texture.
    const std::pair<int, int> cases[] = {{0, 0},  {5, 1},  {6, 2},  {7, 3},  {8, 4},  {13, 1},
                                         {14, 2}, {15, 3}, {16, 4}, {18, 4}, {22, 9}, {26, 16},
                                         {29, 0}, {31, 0}, {99, 3}, {100, 4}, {30, 0}, {17, 0}};
    for (const auto& c : cases) {
        // The number is streamed because the cast value alone would not tell which case failed.
        EXPECT_EQ(Parameter::getElements(static_cast<Type>(c.first)), c.second) << c.first;
        EXPECT_EQ(Parameter::isTextureType(static_cast<Type>(c.first)), c.first == 29 || c.first == 31) << c.first;
    }
}

TEST(ParameterTest, ConstructedValues)
{
    const int32_t ints[] = {1, 2, 3, 4, 5, 6};
    const float floats[] = {0.5f, 1.5f, 2.5f, 3.5f};
    struct Case {
        const char* what;
        Parameter param;
        uint8_t count;
        uint16_t bytes;
        std::vector<float> values;  // as floats; empty: no value
    };
    // Byte sizes are elements * 4 * count: COLOR4 gives 4 * 4 * 1 = 16, MAT4 gives 16 * 4 * 1 = 64
    // and FLOAT2 x2 gives 2 * 4 * 2 = 16. A null pointer keeps the count of 3 but stores nothing,
    // so bytes are 0.
    const Case cases[] = {
        {"COLOR4 default is opaque black", Parameter("c", Type::COLOR4), 1, 16, {0, 0, 0, 1}},
        {"MAT4 default is zeros", Parameter("m", Type::MAT4), 1, 64, std::vector<float>(16, 0.0f)},
        {"TEXTURE_2D default holds nothing", Parameter("t", Type::TEXTURE_2D), 1, 0, {}},
        {"an unknown type holds nothing", Parameter("u", static_cast<Type>(42)), 1, 0, {}},
        {"FLOAT2 x2 copies 16 bytes", Parameter("f", Type::FLOAT2, floats, 2), 2, 16, {0.5f, 1.5f, 2.5f, 3.5f}},
        {"FLOAT2 without values", Parameter("f", Type::FLOAT2, static_cast<const float*>(nullptr), 3), 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.param.getCount(), c.count);
        EXPECT_EQ(c.param.getBytes(), c.bytes);
        EXPECT_EQ(floatsOf(c.param), c.values);
        // floatsOf returns an empty vector both for a null value and for zero bytes; this check
        // tells the two apart.
        EXPECT_EQ(c.param.getValue() == nullptr, c.values.empty());
    }

    // INT3 x2: 24 bytes copied.
    Parameter int3("i", Type::INT3, ints, 2);
    EXPECT_EQ(int3.getBytes(), 24);
    // Compared as raw memory, since floatsOf would read the integers' bits as floats.
    EXPECT_EQ(memcmp(int3.getValue(), ints, 24), 0);
    // The hash is std::hash of the name, so code that holds only the name can work out the same
    // lookup key.
    EXPECT_EQ(int3.getHash(), std::hash<std::string>{}("i"));
    EXPECT_EQ(int3.getName(), "i");
}

TEST(ParameterTest, ConstructorsRefuseOtherTypes)
{
    const int32_t ints[] = {1};
    const float floats[] = {1.0f};
    struct Case {
        const char* expected;
        // Construction is put off until make() runs, so the message is printed inside the capture
        // below and not while the table is being built.
        std::function<Parameter()> make;
        Type type;
    };
    const Case cases[] = {
        {renderer::messages::PARAMETER_FLOAT_CONSTRUCTOR, [&] { return Parameter("a", Type::INT, floats, 1); }, Type::INT},
        {renderer::messages::PARAMETER_INT_CONSTRUCTOR, [&] { return Parameter("a", Type::FLOAT, ints, 1); }, Type::FLOAT},
        {renderer::messages::PARAMETER_FLOAT_CONSTRUCTOR, [&] { return Parameter("a", Type::TEXTURE_2D, floats, 1); },
         Type::TEXTURE_2D},
    };
    for (const Case& c : cases) {
        // Made empty outside the lambda and assigned inside it, so that the refused parameter can
        // still be examined after the capture ends.
        Parameter made;
        const std::string out = captureStdout([&] { made = c.make(); });
        EXPECT_EQ(out, std::string(c.expected) + "\n");
        EXPECT_EQ(made.getValue(), nullptr);
        EXPECT_EQ(made.getBytes(), 0);
        // A refused constructor still keeps the requested type and count; only the value is left
        // out.
        EXPECT_EQ(made.getType(), c.type);
        EXPECT_EQ(made.getCount(), 1);
    }

    Parameter vec("v", Type::FLOAT4);
    const std::string out = captureStdout([&] { vec.setValue(nullptr); });
    // 16 is the number of FLOAT4. For a type that is not a texture setValue only logs, and the
    // default zeros stay.
    EXPECT_EQ(out, "D/renderer (412): Not support Parameter::setValue with type : 16\n");
    EXPECT_EQ(floatsOf(vec), std::vector<float>(4, 0.0f));
}

TEST(ParameterTest, TexturesHoldOneReferenceEach)
{
    Owned<Texture2D> a(new Texture2D());
    Owned<Texture2D> b(new Texture2D());
    {
        Parameter one("t", Type::TEXTURE_2D, std::vector<renderer::Texture*>{a.get()});
        EXPECT_EQ(one.getTexture(), a.get());
        EXPECT_EQ(one.getCount(), 1);
        // One reference belongs to the Owned holder and one to the parameter. Leaving the scope
        // gives the second back.
        EXPECT_EQ(a->getReferenceCount(), 2u);
        EXPECT_EQ(one.getTextureArray(), std::vector<renderer::Texture*>{a.get()});
    }
    EXPECT_EQ(a->getReferenceCount(), 1u);

    {
        // A null entry is allowed and keeps its place, so the count is 3 and later indices do not
        // shift.
        Parameter list("t", Type::TEXTURE_OTHER, std::vector<renderer::Texture*>{a.get(), nullptr, b.get()});
        EXPECT_EQ(list.getCount(), 3);
        EXPECT_EQ(list.getTextureArray(), (std::vector<renderer::Texture*>{a.get(), nullptr, b.get()}));
        Parameter copy(list);
        // Three holders: the Owned pointer, list and copy.
        EXPECT_EQ(a->getReferenceCount(), 3u);
        EXPECT_EQ(copy.getTextureArray(), list.getTextureArray());
        copy = copy;  // self-assignment changes nothing
        EXPECT_EQ(a->getReferenceCount(), 3u);

        // setTexture turns the list into one 2D texture.
        list.setTexture(b.get());
        EXPECT_EQ(list.getType(), Type::TEXTURE_2D);
        EXPECT_EQ(list.getCount(), 1);
        // The list let go of a, which leaves the Owned pointer and copy. It held b before and
        // holds it still, so b stays at 3.
        EXPECT_EQ(a->getReferenceCount(), 2u);
        EXPECT_EQ(b->getReferenceCount(), 3u);
        list.setTexture(b.get());  // already held
        EXPECT_EQ(b->getReferenceCount(), 3u);
        // On a texture parameter setValue swaps the texture as setTexture does: a is taken and b
        // drops to 2, held by its Owned pointer and copy.
        list.setValue(a.get());
        EXPECT_EQ(list.getTexture(), a.get());
        EXPECT_EQ(b->getReferenceCount(), 2u);
    }
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);

    // An empty list is valid: it gives a count of 0 and a null value.
    Parameter empty("t", Type::TEXTURE_2D, std::vector<renderer::Texture*>{});
    EXPECT_EQ(empty.getCount(), 0);
    EXPECT_EQ(empty.getValue(), nullptr);
    EXPECT_TRUE(empty.getTextureArray().empty());
}

TEST(ParameterTest, CopiesOwnTheirNumbers)
{
    const float floats[] = {1, 2, 3};
    Parameter source("c", Type::COLOR3, floats, 1);
    Parameter copy(source);
    Parameter assigned;
    assigned = source;
    // Writes through the source's own storage. The copy-constructed and the assigned parameter
    // must both still read 1, 2, 3, which they can only do with buffers of their own.
    static_cast<float*>(source.getValue())[0] = 9;
    EXPECT_EQ(floatsOf(copy), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(floatsOf(assigned), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(assigned.getHash(), source.getHash());
    EXPECT_EQ(assigned.getType(), Type::COLOR3);
}

// Shared values need a running script engine to make the typed arrays.
class SharedParameterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks and the callback are registered before start(), because starting the engine is
        // what runs the before-init hook and the registration.
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->addBeforeInitHook([]() { JSBClassType::init(); });
        engine->addAfterCleanupHook([]() { JSBClassType::destroy(); });
        engine->addRegisterCallback([](se::Object*) { return true; });
        ASSERT_TRUE(engine->start());
    }
    void TearDown() override
    {
        // The held values refer to script objects, so they must go while the engine still exists.
        // The capture keeps the cleanup's output out of the test log.
        _held.clear();
        captureStdout([] { se::ScriptEngine::getInstance()->cleanup(); });
    }

    // The object stays alive while the fixture holds it.
    se::Object* typedArray(const char* code)
    {
        // The result is stored in the new last element. Later growth of the vector may move the
        // values, but the returned pointer is to the script object, not to the vector's slot. A
        // result that is no object gives null, which callers have to check.
        _held.emplace_back();
        EXPECT_TRUE(se::ScriptEngine::getInstance()->evalString(code, -1, &_held.back()));
        return _held.back().isObject() ? _held.back().toObject() : nullptr;
    }

    std::vector<se::Value> _held;
};

TEST_F(SharedParameterTest, ScriptWritesReachEveryCopy)
{
    // The global name lets later scripts write to the same array, and the final expression makes
    // the array the script's result.
    se::Object* array = typedArray("var shared = new Float32Array([0.25, 0.5, 0.75, 1]); shared");
    ASSERT_NE(array, nullptr);
    // The fixture's own hold is already counted here, so the checks below look at differences from
    // these numbers.
    const uint32_t roots = array->getRootCount();
    const int32_t refs = array->getRefCount();

    auto* first = new Parameter("u_color", Type::FLOAT4, array, 1);
    EXPECT_EQ(first->getBytes(), 16);
    EXPECT_EQ(first->getCount(), 1);
    EXPECT_EQ(first->getSharedObject(), array);
    Parameter second(*first);
    // Unlike parameters with copied numbers, a copy of a shared one points at the same memory.
    // Each parameter adds a root and a reference of its own, hence + 2.
    EXPECT_EQ(second.getValue(), first->getValue());
    EXPECT_EQ(array->getRootCount(), roots + 2);
    EXPECT_EQ(array->getRefCount(), refs + 2);

    se::ScriptEngine::getInstance()->evalString("shared[1] = 8;");
    EXPECT_EQ(floatsOf(*first), (std::vector<float>{0.25f, 8, 0.75f, 1}));
    EXPECT_EQ(floatsOf(second), (std::vector<float>{0.25f, 8, 0.75f, 1}));

    // Freeing one leaves the other its own hold.
    delete first;
    se::ScriptEngine::getInstance()->garbageCollect();
    se::ScriptEngine::getInstance()->evalString("shared[0] = 3;");
    EXPECT_EQ(floatsOf(second), (std::vector<float>{3, 8, 0.75f, 1}));
    // The array would also stay alive through the script variable and the fixture, so the root
    // count is what shows that second still has its hold.
    EXPECT_EQ(array->getRootCount(), roots + 1);

    // Sharing another array lets the first one go.
    se::Object* other = typedArray("new Float32Array(2)");
    second.setShareValue(other);
    EXPECT_EQ(array->getRootCount(), roots);
    EXPECT_EQ(array->getRefCount(), refs);
    // The size follows the array, 2 * 4 = 8 bytes, even though the type is FLOAT4.
    EXPECT_EQ(second.getBytes(), 8);
}

TEST_F(SharedParameterTest, ArraysBeyondSixteenBitLengthsAreRefused)
{
    // One byte more than 16 bits can express: cut to uint16_t, a length of 65536 would become 0.
    se::Object* big = typedArray("new Uint8Array(65536)");
    ASSERT_NE(big, nullptr);
    Parameter* param = nullptr;
    const std::string out = captureStdout([&] { param = new Parameter("u_big", Type::FLOAT4, big, 1); });
    EXPECT_NE(out.find("W/renderer (236): Can not share a typed array of 65536 bytes as parameter u_big"),
              std::string::npos)
        << out;
    EXPECT_EQ(param->getSharedObject(), nullptr);
    EXPECT_EQ(param->getValue(), nullptr);
    EXPECT_EQ(param->getBytes(), 0);
    delete param;

    // The largest length accepted. It is not a multiple of four, so only the upper bound is being
    // tested.
    Parameter fits("u_fits", Type::FLOAT4, typedArray("new Uint8Array(65535)"), 1);
    EXPECT_EQ(fits.getBytes(), 65535);
}

} // namespace
} // namespace test
} // namespace pellum2d
