// Tests of the event-style XML parser.
#include "platform/PMSAXParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pellum2d {
namespace {

// Turns each callback into one line of text, so a whole parse can be compared with a list of
// strings.
class Recorder : public SAXDelegator {
public:
    void startElement(void* ctx, const char* name, const char** atts) override
    {
        std::string e = std::string("start ") + name;
        // Attributes arrive as alternating names and values ended by a null pointer, hence the
        // step of two. The array itself may also be null.
        for (const char** a = atts; a && *a; a += 2) e += std::string(" ") + a[0] + "=" + a[1];
        events.push_back(e);
        contexts.push_back(ctx);
    }
    void endElement(void* ctx, const char* name) override { events.push_back(std::string("end ") + name); }
    void textHandler(void* ctx, const char* s, int len) override
    {
        // Text comes with a length, so the string is built from exactly that many characters and
        // needs no terminator.
        events.push_back("text " + std::string(s, len));
    }

    std::vector<std::string> events;
    std::vector<void*> contexts;
};

TEST(SAXParserTest, EventsInDocumentOrder)
{
    // The declaration and the comment must give no event, entities must arrive decoded, and an
    // empty element must give both a start and an end.
    const char* xml = "<?xml version=\"1.0\"?><!-- note --><root a=\"1\" b=\"x &amp; y\">"
                      "<item>one &lt;1&gt;</item><empty/><item>two\nlines</item></root>";
    SAXParser parser;
    Recorder recorder;
    EXPECT_TRUE(parser.init("UTF-8"));
    parser.setDelegator(&recorder);
    EXPECT_TRUE(parser.parse(xml, strlen(xml)));
    const std::vector<std::string> expected = {
        "start root a=1 b=x & y",
        "start item", "text one <1>", "end item",
        "start empty", "end empty",
        "start item", "text two\nlines", "end item",
        "end root",
    };
    EXPECT_EQ(recorder.events, expected);
    for (void* ctx : recorder.contexts) EXPECT_EQ(ctx, &parser);
}

TEST(SAXParserTest, MalformedInputGivesNoEvents)
{
    // The first input opens two elements correctly before its error, yet no start event may come
    // out: the delegator hears nothing of a document that fails later.
    const char* const inputs[] = {"<root><open></root>", "not xml at all", "<a>unterminated"};
    for (const char* xml : inputs) {
        SAXParser parser;
        Recorder recorder;
        parser.setDelegator(&recorder);
        EXPECT_FALSE(parser.parse(xml, strlen(xml))) << xml;
        EXPECT_TRUE(recorder.events.empty()) << xml;
    }
    // init() is not called on this parser, and the last parse must still succeed.
    SAXParser parser;
    EXPECT_FALSE(parser.parse(nullptr, 3));
    EXPECT_FALSE(parser.parse("", 0));
    // No delegate: parsing still works and sends nothing.
    EXPECT_TRUE(parser.parse("<a/>", 4));
}

} // namespace
} // namespace pellum2d
