// The program library: templates, the defines prefix, integer substitution, loop unrolling and
// the per-key cache, with programs compiled and linked by the machine's GL.
#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "math/MathUtil.h"
#include "renderer/renderer/PMProgramLib.h"

namespace pellum2d {
namespace test {
namespace {

using renderer::Pass;
using renderer::ProgramLib;

// Neither of these sources mentions a define, so they compile the same under any set of defines
// and tests can vary the key alone.
const char* kVert = R"(
attribute vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";
const char* kFrag = R"(
precision mediump float;
uniform vec4 u_color;
void main() { gl_FragColor = u_color; }
)";

// The id is left alone here; tests read it back through getTemplate once a library has taken the
// template in.
ProgramLib::Template makeTemplate(const std::string& name, const std::string& vert = kVert,
                                  const std::string& frag = kFrag)
{
    ProgramLib::Template t;
    t.name = name;
    t.vert = vert;
    t.frag = frag;
    return t;
}

// The result points into maps, so it is valid only while the caller's vector lives and is not
// resized. The order is kept, because later maps override earlier ones.
std::vector<const Pass::Defines*> mapsOf(const std::vector<Pass::Defines>& maps)
{
    std::vector<const Pass::Defines*> out;
    for (const auto& map : maps) out.push_back(&map);
    return out;
}

TEST(ProgramLibSourceTest, DefinesPrefix)
{
    struct Case {
        const char* what;
        std::vector<Pass::Defines> maps;
        std::string prefix;
    };
    // Maps are written from last to first, names sorted within each, and a name already written is
    // skipped. So {B, Z} followed by {C, A} gives A, C, B, Z. Booleans become 0 or 1, 3.7 is cut
    // to 3, and an empty line closes the prefix, which is all that remains when nothing is
    // defined.
    const Case cases[] = {
        {"nothing defined", {}, "\n"},
        {"the last map wins", {{{"A", Value(false)}}, {{"A", Value(true)}}}, "#define A 1\n\n"},
        {"names in order, last map first",
         {{{"B", Value(1)}, {"Z", Value(4u)}}, {{"C", Value(2)}, {"A", Value(false)}}},
         "#define A 0\n#define C 2\n#define B 1\n#define Z 4\n\n"},
        {"a float is cut", {{{"F", Value(3.7)}}}, "#define F 3\n\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramLib::definesPrefix(mapsOf(c.maps)), c.prefix) << c.what;
    }
}

TEST(ProgramLibSourceTest, MacroSubstitutionAndUnrolling)
{
    // N is in both maps and the last one wins, so it is 2 and not 5. F and B are there to show
    // that only integers are substituted.
    const std::vector<Pass::Defines> maps = {{{"N", Value(5)}, {"COUNT", Value(1)}},
                                             {{"N", Value(2)}, {"F", Value(3.7)}, {"B", Value(true)}}};
    struct Case {
        const char* what;
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {"a loop over N = 2",
         "a\n#pragma for i in range(0, N)\nv[{i}] = w{i};\n#pragma endFor\nb",
         "a\n\nv[0] = w0;\n\nv[1] = w1;\n\nb"},
        {"floats and booleans stay names", "F B", "F B"},
        {"names inside identifiers are replaced too", "COUNTER MIN", "1ER MI2"},
        {"an empty range with blanks", "x#pragma for i in range( 2 , 2 ) {i}\n#pragma endFor y", "x y"},
        {"two loops in a row",
         "#pragma for i in range(0,2)[{i}]#pragma endFor-#pragma for j in range(1,3)<{j}>#pragma endFor",
         "[0][1]-<1><2>"},
        {"another placeholder stays", "#pragma for i in range(0,2){j}{i}#pragma endFor", "{j}0{j}1"},
        {"a bound that is still a name",
         "#pragma for i in range(0, M)\n{i}\n#pragma endFor", "#pragma for i in range(0, M)\n{i}\n#pragma endFor"},
        {"loops do not nest",
         "#pragma for i in range(0,2)A#pragma for j in range(0,1)B{j}#pragma endFor C#pragma endFor",
         "A#pragma for j in range(0,1)B{j}A#pragma for j in range(0,1)B{j} C#pragma endFor"},
        {"an unclosed loop stays", "#pragma for i in range(0,2) {i}", "#pragma for i in range(0,2) {i}"},
    };
    for (const Case& c : cases) {
        // Substitution has to come first: it turns range(0, N) into range(0, 2), and unrolling
        // accepts only written-out numbers as bounds.
        EXPECT_EQ(ProgramLib::unrollLoops(ProgramLib::replaceMacroNums(c.source, mapsOf(maps))), c.expected)
            << c.what;
    }

    // 99999999999 does not fit in a 32-bit int. The loop is logged and removed together with its
    // body, and the text after it is kept.
    const std::string out = captureStdout([] {
        EXPECT_EQ(ProgramLib::unrollLoops("#pragma for i in range(0, 99999999999){i}#pragma endFor!"), "!");
    });
    EXPECT_EQ(out, "E/renderer (139): Unroll For Loops Error: begin and end of range must be an int num.\n");

    // Names are plain text, whatever characters they hold.
    const std::vector<Pass::Defines> odd = {{{"A(", Value(1)}, {"X.", Value(2)}, {"(a*)*b", Value(3)}}};
    // Read as a regular expression, "X." would also match "XY"; here only the literal "X." turns
    // into 2.
    EXPECT_EQ(ProgramLib::replaceMacroNums("A( XY X. (a*)*b", mapsOf(odd)), "1 XY 2 3");
    // A megabyte of shader under a name that reads like a backtracking pattern: matched as text,
    // at once and without recursion.
    const std::string big(1 << 20, 'a');
    EXPECT_EQ(ProgramLib::replaceMacroNums(big + "(a*)*b", mapsOf(odd)), big + "3");
}

class ProgramLibTest : public DeviceTest {};

TEST_F(ProgramLibTest, TemplatesAreDefinedOnce)
{
    // Taken before any library exists, so the last check can show that each of the two libraries
    // adds one reference to the device.
    const unsigned deviceRefs = _device->getReferenceCount();
    std::vector<ProgramLib::Template> templates = {makeTemplate("first"), makeTemplate("second")};
    ProgramLib lib(_device, templates);
    const uint32_t firstId = lib.getTemplate("first")->id;
    EXPECT_EQ(lib.getTemplate("second")->id, firstId + 1);

    ValueVector defines = {Value(ValueMap{{"name", Value("A")}}), Value(ValueMap{{"name", Value("B")}})};
    const std::string out = captureStdout([&] { lib.define("first", "other", "other", defines); });
    EXPECT_EQ(out, "W/renderer (194): Failed to define shader first: already exists.\n");
    EXPECT_EQ(lib.getTemplate("first")->vert, kVert);
    // A refused define must leave the caller's list untouched as well, so no offset has been
    // written.
    EXPECT_EQ(defines[0].asValueMap().count("_offset"), 0u);

    lib.define("third", kVert, kFrag, defines);
    // define() writes the offsets into the caller's own vector, counting up from 1, and the stored
    // template carries the same numbers.
    EXPECT_EQ(defines[0].asValueMap().at("_offset").asUnsignedInt(), 1u);
    EXPECT_EQ(defines[1].asValueMap().at("_offset").asUnsignedInt(), 2u);
    EXPECT_EQ(lib.getTemplate("third")->defines[1].asValueMap().at("_offset").asUnsignedInt(), 2u);

    // Ids continue across libraries.
    std::vector<ProgramLib::Template> more = {makeTemplate("first")};
    ProgramLib other(_device, more);
    // first, second and third took firstId to firstId + 2, and the refused define used up no id.
    // Names need to be unique only within one library, so "first" can be used again here.
    EXPECT_EQ(other.getTemplate("first")->id, firstId + 3);
    EXPECT_EQ(_device->getReferenceCount(), deviceRefs + 2);
}

TEST_F(ProgramLibTest, OneLinkPerKey)
{
    std::vector<ProgramLib::Template> templates = {makeTemplate("color")};
    ProgramLib lib(_device, templates);
    const size_t name = std::hash<std::string>{}("color");
    const std::vector<Pass::Defines> plain = {{}};
    const std::vector<Pass::Defines> defined = {{{"USE_X", Value(true)}}};

    // The second argument stands for the hash of the defines and is picked by hand. The library
    // does not work it out from the maps, so callers must pass different hashes for different
    // defines.
    renderer::Program* first = lib.switchProgram(name, 1, mapsOf(plain));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isLinked());
    // Rebuilds the expected cache key: start from 0, mix in the template name's hash, then the
    // defines hash.
    uint64_t key = 0;
    MathUtil::combineHash(key, name);
    MathUtil::combineHash(key, 1);
    EXPECT_EQ(first->getKey(), key);

    renderer::Program* second = lib.switchProgram(name, 2, mapsOf(defined));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(lib.switchProgram(name, 1, mapsOf(plain)), first);  // from the cache
    EXPECT_EQ(lib.switchProgram(name, 1, mapsOf(plain)), first);  // the fast path
    EXPECT_EQ(lib.switchProgram(name, 2, mapsOf(defined)), second);
    // The one reference is the library's, however often the program was asked for. Callers get a
    // borrowed pointer and must not release it.
    EXPECT_EQ(first->getReferenceCount(), 1u);

    EXPECT_EQ(lib.switchProgram(std::hash<std::string>{}("unknown"), 1, mapsOf(plain)), nullptr);
    // The failed request for an unknown name must not disturb what is remembered for the earlier
    // key.
    EXPECT_EQ(lib.switchProgram(name, 1, mapsOf(plain)), first);
}

TEST_F(ProgramLibTest, FailedProgramsAreNeverHandedOut)
{
    // The identifier is undeclared, so the fragment shader cannot compile.
    std::vector<ProgramLib::Template> templates = {makeTemplate("broken", kVert, "void main() { nonsense; }")};
    ProgramLib lib(_device, templates);
    const size_t name = std::hash<std::string>{}("broken");
    const std::vector<Pass::Defines> plain = {{}};
    const std::string out = captureStdout([&] { EXPECT_EQ(lib.switchProgram(name, 0, mapsOf(plain)), nullptr); });
    // Only the log prefix is looked for, as the wording of compile errors differs between GL
    // drivers.
    EXPECT_NE(out.find("E/renderer"), std::string::npos) << out;
    // Compiled once: the second request neither compiles again nor prints.
    const std::string again = captureStdout([&] { EXPECT_EQ(lib.switchProgram(name, 0, mapsOf(plain)), nullptr); });
    EXPECT_EQ(again, "");
}

} // namespace
} // namespace test
} // namespace pellum2d
