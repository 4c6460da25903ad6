// Event-style XML parsing: a document parsed in memory (tinyxml2) is replayed to a delegate as
// start-element, text and end-element events, in document order. The script plist parser
// builds its JSON text from these events.
#pragma once

#include <cstddef>

namespace pellum2d {

// Receives the events; the context is the SAXParser that sends them.
class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    // The attributes come as name, value, name, value, ..., null.
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    // The text after entity processing; len is its length in bytes.
    virtual void textHandler(void* ctx, const char* s, int len) = 0;
};

class SAXParser {
public:
    SAXParser();
    ~SAXParser();

    // Always true: the document's own encoding is used.
    bool init(const char* encoding);
    // The delegate is not owned.
    void setDelegator(SAXDelegator* delegator);
    // False (with a log line and no events) when the bytes are not well-formed XML.
    bool parse(const char* xmlData, size_t dataLength);

    // Forwarders used by the tinyxml2 visitor.
    static void startElement(void* ctx, const char* name, const char** atts);
    static void endElement(void* ctx, const char* name);
    static void textHandler(void* ctx, const char* s, int len);

private:
    SAXDelegator* _delegator;
};

} // namespace pellum2d
