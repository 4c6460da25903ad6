// SAXParser over tinyxml2: parse the whole document, then walk it with a visitor that turns
// each node into a delegate event.
#include "platform/PMSAXParser.h"

#include "base/PMLog.h"

#include <tinyxml2.h>

#include <climits>
#include <cstring>
#include <vector>

namespace pellum2d {

namespace {

// Turns a depth-first walk of the parsed tree into calls on SAXParser's static forwarders, which
// pass them to the delegate. The parser itself travels as the untyped context pointer. Names,
// values and text point into the document local to parse(), so a delegate must copy whatever it
// keeps.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(SAXParser* parser) : _parser(parser) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* firstAttribute) override
    {
        _attributes.clear();
        for (const tinyxml2::XMLAttribute* attr = firstAttribute; attr; attr = attr->Next()) {
            _attributes.push_back(attr->Name());
            _attributes.push_back(attr->Value());
        }
        // The null ends the list: a="1" b="2" gives a, 1, b, 2, null, and an element without
        // attributes gives a list holding just null. The next element reuses the array.
        _attributes.push_back(nullptr);
        SAXParser::startElement(_parser, element.Value(), _attributes.data());
        // True makes tinyxml2 go down into the children; false would skip them.
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override
    {
        SAXParser::endElement(_parser, element.Value());
        return true;
    }

    bool Visit(const tinyxml2::XMLText& text) override
    {
        const char* s = text.Value();
        const size_t len = strlen(s);
        // The length is passed as an int, so it is capped at INT_MAX instead of wrapping to a
        // negative number.
        SAXParser::textHandler(_parser, s, len > INT_MAX ? INT_MAX : static_cast<int>(len));
        return true;
    }

    bool Visit(const tinyxml2::XMLUnknown&) override { return true; }

private:
    SAXParser* _parser;
    std::vector<const char*> _attributes;
};

} // namespace

SAXParser::SAXParser() : _delegator(nullptr) {}

SAXParser::~SAXParser() = default;

bool SAXParser::init(const char* encoding)
{
    return true;
}

void SAXParser::setDelegator(SAXDelegator* delegator)
{
    _delegator = delegator;
}

bool SAXParser::parse(const char* xmlData, size_t dataLength)
{
    if (!xmlData || dataLength == 0) {
        log("SAXParser: nothing to parse");
        return false;
    }
    // True turns on entity decoding, and the whitespace mode keeps runs of spaces in text instead
    // of collapsing them.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(xmlData, dataLength) != tinyxml2::XML_SUCCESS) {
        log("SAXParser: the document is not well-formed XML: %s", document.ErrorStr());
        return false;
    }
    XmlSaxHander handler(this);
    return document.Accept(&handler);
}

void SAXParser::startElement(void* ctx, const char* name, const char** atts)
{
    auto* parser = static_cast<SAXParser*>(ctx);
    // Without a delegate the event is dropped and parsing still succeeds.
    if (parser->_delegator) parser->_delegator->startElement(ctx, name, atts);
}

void SAXParser::endElement(void* ctx, const char* name)
{
    auto* parser = static_cast<SAXParser*>(ctx);
    if (parser->_delegator) parser->_delegator->endElement(ctx, name);
}

void SAXParser::textHandler(void* ctx, const char* s, int len)
{
    auto* parser = static_cast<SAXParser*>(ctx);
    if (parser->_delegator) parser->_delegator->textHandler(ctx, s, len);
}

} // namespace pellum2d
