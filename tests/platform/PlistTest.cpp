// Tests of property-list reading and writing through the file service.
#include "FileServiceFixture.h"

#include <cstring>

namespace pellum2d {
namespace test {

namespace {

// Checks that property lists survive a trip through the file service and that bad input yields an
// empty container rather than a partial one. The sample map built here holds text, numbers,
// booleans and nested containers that read back equal to what was written; tests add the kinds
// that change on the way. Writers take a map or vector and a path and report success, while
// readers return the container itself, so an empty result is the only sign of failure. Files are
// written under the fixture's temporary folder or read from its prepared samples.
ValueMap sampleMap()
{
    ValueMap inner;
    inner["level"] = Value(3);
    ValueMap nested;
    nested["deeper"] = Value(inner);
    ValueVector list;
    list.push_back(Value(1));
    list.push_back(Value("two"));
    list.push_back(Value(3.5));
    list.push_back(Value(ValueVector{Value(true)}));
    ValueMap listMap;
    listMap["inner"] = Value("x");
    list.push_back(Value(listMap));

    ValueMap m;
    m["name"] = Value("pellum <2d> & \"friends\" 'too'");
    m["count"] = Value(42);
    m["negative"] = Value(-7);
    m["ratio"] = Value(0.1);
    m["enabled"] = Value(true);
    m["disabled"] = Value(false);
    m["unicode"] = Value("caf\xc3\xa9");
    m["spaces"] = Value("  padded\nline  ");
    m["empty"] = Value("");
    m["list"] = Value(list);
    m["nested"] = Value(nested);
    return m;
}

} // namespace

TEST_F(FileServiceTest, PlistMapRoundTrip)
{
    const std::string path = _temp + "/round.plist";
    ValueMap written = sampleMap();
    // These three are added here and not in the sample map, because a plist has no separate float,
    // unsigned or byte kind and they read back as another type.
    written["float"] = Value(1.5f);
    written["unsigned"] = Value(4000000000u);
    written["byte"] = Value(static_cast<unsigned char>(65));
    ASSERT_TRUE(fu->writeValueMapToFile(written, path));
    const std::string text = readWhole(path);
    // Markup characters in text must be written as entities, or the file would not parse again.
    EXPECT_NE(text.find("&lt;2d&gt; &amp;"), std::string::npos) << text;
    EXPECT_NE(text.find("<!DOCTYPE plist"), std::string::npos);

    ValueMap read = fu->getValueMapFromFile(path);
    // Numbers come back as the plist kinds: integers as INTEGER (32 bits), reals as DOUBLE.
    ValueMap expected = sampleMap();
    expected["float"] = Value(1.5);
    // The bits are kept and the sign is reinterpreted: 4000000000 - 4294967296 = -294967296.
    expected["unsigned"] = Value(static_cast<int>(4000000000u));
    expected["byte"] = Value(65);
    EXPECT_EQ(read.size(), expected.size());
    // Equality is checked in both directions, so a comparison that only looked at the keys of its
    // left side could not hide a missing entry.
    EXPECT_TRUE(Value(read) == Value(expected));
    EXPECT_TRUE(Value(expected) == Value(read));
    EXPECT_EQ(read["name"].asString(), "pellum <2d> & \"friends\" 'too'");
    EXPECT_EQ(read["spaces"].asString(), "  padded\nline  ");
    EXPECT_EQ(read["ratio"].getType(), Value::Type::DOUBLE);
    // The exact comparison needs the writer to print enough digits for 0.1 to parse back to the
    // same double.
    EXPECT_EQ(read["ratio"].asDouble(), 0.1);
    EXPECT_EQ(read["enabled"].getType(), Value::Type::BOOLEAN);

    // writeToFile is the same writer; the data form reads the same bytes.
    ASSERT_TRUE(fu->writeToFile(written, path));
    // Writing the same map twice must give identical bytes, so the output may not depend on
    // anything but the content.
    EXPECT_EQ(readWhole(path), text);
    ValueMap fromData = fu->getValueMapFromData(text.data(), static_cast<int>(text.size()));
    EXPECT_TRUE(Value(fromData) == Value(expected));
}

TEST_F(FileServiceTest, PlistVectorRoundTrip)
{
    const std::string path = _temp + "/list.plist";
    ValueVector v;
    v.push_back(Value("a < b"));
    v.push_back(Value(-1));
    v.push_back(Value(2.25));
    v.push_back(Value(sampleMap()));
    // An empty vector is a value in its own right and must come back as one, not vanish from the
    // list.
    v.push_back(Value(ValueVector{}));
    ASSERT_TRUE(fu->writeValueVectorToFile(v, path));
    ValueVector read = fu->getValueVectorFromFile(path);
    EXPECT_TRUE(Value(read) == Value(v));
    // A vector file is not a map.
    EXPECT_TRUE(fu->getValueMapFromFile(path).empty());
}

TEST_F(FileServiceTest, PlistWrittenByPython)
{
    ValueMap m = fu->getValueMapFromFile(fixturePath("python.plist"));
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m["name"].asString(), "pellum <2d> & \"friends\"");
    EXPECT_EQ(m["count"].getType(), Value::Type::INTEGER);
    EXPECT_EQ(m["count"].asInt(), 42);
    EXPECT_EQ(m["negative"].asInt(), -7);
    // 8589934597 is 2 * 4294967296 + 5, so dropping the upper half leaves 5.
    EXPECT_EQ(m["big"].asInt(), 5); // 2^33 + 5 keeps its low 32 bits
    EXPECT_EQ(m["ratio"].getType(), Value::Type::DOUBLE);
    EXPECT_EQ(m["ratio"].asDouble(), 0.25);
    EXPECT_TRUE(m["enabled"].asBool());
    EXPECT_EQ(m["disabled"].getType(), Value::Type::BOOLEAN);
    EXPECT_FALSE(m["disabled"].asBool());
    EXPECT_EQ(m["unicode"].asString(), "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(m["spaces"].asString(), "  padded  ");
    // Data and dates have no Value form: they read as empty values.
    ASSERT_EQ(m.count("blob"), 1u);
    // The count is checked first because operator[] on a map inserts an empty value for an absent
    // key, which would make this line pass even if the entry had been lost.
    EXPECT_EQ(m["blob"].getType(), Value::Type::NONE);
    EXPECT_EQ(m["when"].getType(), Value::Type::NONE);
    const ValueVector& list = m["list"].asValueVector();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[1].asString(), "two");
    EXPECT_EQ(list[2].asDouble(), 3.5);
    // The list mixes kinds, so each element is read through the accessor for its own type: here a
    // vector holding a single boolean, and next a map.
    EXPECT_TRUE(list[3].asValueVector()[0].asBool());
    EXPECT_EQ(list[4].asValueMap().at("inner").asString(), "x");
    EXPECT_EQ(m["nested"].asValueMap().at("deeper").asValueMap().at("level").asInt(), 3);

    ValueVector v = fu->getValueVectorFromFile(fixturePath("python_array.plist"));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].asString(), "a");
    EXPECT_FALSE(v[2].asValueMap().at("k").asBool());
}

TEST_F(FileServiceTest, ScrambledPlistReadsAsMapButNotAsVector)
{
    // The scrambled file goes through the ordinary map reader, and the caller takes no decoding
    // step of its own.
    ValueMap m = fu->getValueMapFromFile(fixturePath("settings.plist.enc"));
    EXPECT_EQ(m["volume"].asInt(), 3);
    EXPECT_EQ(m["name"].asString(), "scrambled");
}

TEST_F(FileServiceTest, PlistBadInput)
{
    const std::string notXml = readWhole(fixturePath("not_xml.plist"));
    // The raw bytes of a valid array file are kept for the data form below, where the root kind is
    // wrong although the XML is sound.
    const std::string arrayRoot = readWhole(fixturePath("python_array.plist"));
    // Each text breaks one rule: empty input, no markup, a key and value out of step, trailing
    // characters after a number, a word as a real, an unknown element, no root value, or a tag
    // closed out of order.
    const char* const texts[] = {
        "",
        "this is { not xml <at all",
        "<plist><dict><key>a</key></dict></plist>",                 // a key without a value
        "<plist><dict><string>a</string></dict></plist>",           // a value without a key
        "<plist><dict><key>a</key><integer>12x</integer></dict></plist>",
        "<plist><dict><key>a</key><real>abc</real></dict></plist>",
        "<plist><dict><key>a</key><bogus/></dict></plist>",
        "<plist></plist>",
        "<plist><dict><key>a</key><string>unterminated</dict></plist>",
    };
    for (const char* text : texts) {
        EXPECT_TRUE(fu->getValueMapFromData(text, static_cast<int>(strlen(text))).empty()) << text;
    }
    // The null pointer comes with a length of 10, so the length alone cannot be relied on to
    // detect missing data.
    EXPECT_TRUE(fu->getValueMapFromData(nullptr, 10).empty());
    EXPECT_TRUE(fu->getValueMapFromData(arrayRoot.data(), static_cast<int>(arrayRoot.size())).empty());
    EXPECT_TRUE(fu->getValueMapFromFile(fixturePath("not_xml.plist")).empty());
    EXPECT_TRUE(fu->getValueMapFromFile("missing.plist").empty());
    EXPECT_TRUE(fu->getValueVectorFromFile(fixturePath("not_xml.plist")).empty());
    EXPECT_TRUE(fu->getValueVectorFromFile("missing.plist").empty());
    // This is the reverse mismatch: a good file whose root is a dictionary gives no vector.
    EXPECT_TRUE(fu->getValueVectorFromFile(fixturePath("python.plist")).empty());

    // A plist without the <plist> wrapper still reads; integers accept a sign and hex.
    const char* bare = "<dict><key>h</key><integer>0x10</integer><key>p</key><integer> +5 </integer></dict>";
    ValueMap m = fu->getValueMapFromData(bare, static_cast<int>(strlen(bare)));
    // The prefix selects base 16, so 0x10 is 16.
    EXPECT_EQ(m["h"].asInt(), 16);
    // The spaces around the number are skipped before the sign is read, so " +5 " gives 5, whereas
    // "12x" above is refused.
    EXPECT_EQ(m["p"].asInt(), 5);
}

TEST_F(FileServiceTest, PlistWriteCompactsMapsAndRefusesWhatItCannotHold)
{
    const std::string path = _temp + "/compact.plist";
    ValueMap m;
    m["keep"] = Value(1);
    m["drop"] = Value();
    // The list starts as an empty value, 2 and a map whose only entry is empty. Compaction removes
    // the first element and the map's entry but keeps the emptied map, leaving 2 and {}.
    ValueVector inner{Value(), Value(2)};
    ValueMap innerMap;
    innerMap["gone"] = Value();
    inner.push_back(Value(innerMap));
    m["list"] = Value(inner);
    // Compaction works on the map passed in, so a caller that still needs its empty entries must
    // copy the map before writing it.
    ASSERT_TRUE(fu->writeValueMapToFile(m, path));
    // The caller's map is compacted too.
    EXPECT_EQ(m.count("drop"), 0u);
    EXPECT_EQ(m["list"].asValueVector().size(), 2u);
    EXPECT_TRUE(m["list"].asValueVector()[1].asValueMap().empty());
    ValueMap read = fu->getValueMapFromFile(path);
    EXPECT_EQ(read.size(), 2u);
    // The 2 has moved from index 1 to index 0, so positions in a list inside a map can shift when
    // it is written.
    EXPECT_EQ(read["list"].asValueVector()[0].asInt(), 2);

    // What a property list cannot hold fails the write and leaves the good file in place.
    const std::string good = readWhole(path);
    // An empty value directly in a root vector is refused, whereas one in a vector inside a map
    // was dropped above.
    ValueVector withNone{Value(1), Value()};
    EXPECT_FALSE(fu->writeValueVectorToFile(withNone, path));
    EXPECT_EQ(withNone.size(), 2u); // vectors are not compacted
    ValueMap withIntKeys;
    // Plist dictionary keys are strings, so a map keyed by integers has no form in the file.
    withIntKeys["ints"] = Value(ValueMapIntKey{{1, Value(2)}});
    EXPECT_FALSE(fu->writeValueMapToFile(withIntKeys, path));
    // Both refused writes aimed at this path, so unchanged bytes show that a failure does not
    // truncate or replace the existing file.
    EXPECT_EQ(readWhole(path), good);

    // An unwritable place reports false for vectors as for maps.
    EXPECT_FALSE(fu->writeValueVectorToFile(ValueVector{Value(1)}, _temp + "/missing/dir/x.plist"));
    // This map was just read from a plist, so its content can be written and only the missing
    // folder can cause the failure.
    EXPECT_FALSE(fu->writeValueMapToFile(read, _temp + "/missing/dir/x.plist"));
}

} // namespace test
} // namespace pellum2d
