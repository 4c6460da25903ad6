// The Linux file backend: bundle lookup under the resource root, the writable folder, folder
// creation and removal, and XML property lists (tinyxml2) converted to and from Value.
#include "platform/linux/PMFileUtils-linux.h"

#include "platform/PMBinaryPlist.h"

#include "base/PMLog.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellum2d {

namespace {

// Held by the four static setting functions. The getters run resolveBundleRoot and
// defaultWritablePath while holding it, so neither helper may call those functions back: this
// mutex is not recursive.
std::mutex s_settingsMutex;
// Kept exactly as given and resolved again on each getBundleRoot call, so a relative root is taken
// against the folder current at that moment. Empty stands for the current folder.
std::string s_bundleRootSetting;
std::string s_writableSetting;

std::string currentFolder()
{
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof(buf))) return buf;
    log("FileUtils: can't read the current folder: %s", strerror(errno));
    return ".";
}

// An empty path becomes "/", the file system root, so callers deal with an empty setting before
// they come here.
std::string withSlash(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// An absolute form of the bundle root, ending with "/".
std::string resolveBundleRoot(const std::string& setting)
{
    // Neither choice is empty, so root[0] is a real character. With "res" set while in /opt/game,
    // the text becomes "/opt/game/res". realpath then resolves links and dots, but only for a path
    // that exists; otherwise the joined text stays. The slash goes on last because realpath
    // returns none at the end.
    std::string root = setting.empty() ? currentFolder() : setting;
    if (root[0] != '/') root = withSlash(currentFolder()) + root;
    char resolved[PATH_MAX];
    if (realpath(root.c_str(), resolved)) root = resolved;
    return withSlash(root);
}

// Only builds the text; no folder is created here. The order is XDG_DATA_HOME, HOME, the user's
// password entry, then the current folder.
std::string defaultWritablePath()
{
    const char* xdg = getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is to be ignored.
    if (xdg && xdg[0] == '/') return withSlash(xdg) + "pellum2d/";
    // An unset, empty or relative HOME falls through to the password entry.
    const char* home = getenv("HOME");
    std::string homeDir;
    if (home && home[0] == '/') {
        homeDir = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        // Copied at once, since getpwuid returns storage that a later call may overwrite.
        homeDir = pw->pw_dir;
    } else {
        homeDir = currentFolder();
    }
    return withSlash(homeDir) + ".local/share/pellum2d/";
}

// True for folders as well as files. stat follows symbolic links, so a link whose target is gone
// counts as absent.
bool pathExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

// Called by nftw for each entry that removeDirectory walks over. A non-zero result stops the walk
// and becomes nftw's own result; entries removed before that stay removed.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    if (::remove(path) != 0) {
        log("Fail to remove: %s ", path);
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// XML property lists

constexpr char kPlistDoctype[] =
    "DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"";

// Joins the direct text children only, since a comment splits the text into several nodes: "a<!--
// x -->b" gives "ab". Text inside nested elements is left out, and white space is kept.
std::string elementText(const tinyxml2::XMLElement* element)
{
    std::string text;
    for (const tinyxml2::XMLNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (const tinyxml2::XMLText* t = child->ToText()) text += t->Value();
    }
    return text;
}

// Once begin is found, find_last_not_of must succeed too. For " 12\n" begin is 1 and the last
// position is 2, so two characters are taken.
std::string trimmed(const std::string& s)
{
    const char* ws = " \t\r\n";
    const size_t begin = s.find_first_not_of(ws);
    if (begin == std::string::npos) return "";
    return s.substr(begin, s.find_last_not_of(ws) - begin + 1);
}

// Takes decimal or 0x-prefixed text with an optional sign; a plain leading zero doesn't mean
// octal, so "010" is 10. "-1" has magnitude 1, which negates to 64 one bits, and the low 32 read
// as int give -1. "4294967295" ends up as -1 as well.
bool parseInteger(const std::string& raw, int* out)
{
    const std::string text = trimmed(raw);
    if (text.empty()) return false;
    const char* s = text.c_str();
    // The sign is taken off by hand so that the 0x prefix can be found behind it, and the negation
    // is done on the unsigned magnitude, where it is well defined.
    const bool negative = s[0] == '-';
    const char* digits = (s[0] == '-' || s[0] == '+') ? s + 1 : s;
    int base = 10;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits += 2;
    }
    // strtoull would itself skip white space and accept another sign, so "+-5" and "- 5" have to
    // be stopped here. A letter in a decimal number passes this test but fails the end check
    // below.
    if (!isxdigit(static_cast<unsigned char>(digits[0]))) return false;
    // strtoull never clears errno, so a stale ERANGE would otherwise make a good number look too
    // big.
    errno = 0;
    char* end = nullptr;
    uint64_t magnitude = strtoull(digits, &end, base);
    if (*end != '\0' || errno == ERANGE) return false;
    // Wider integers keep their low 32 bits, as the number's 32-bit value would.
    const uint64_t value = negative ? (~magnitude + 1) : magnitude;
    *out = static_cast<int>(static_cast<uint32_t>(value));
    return true;
}

// Reads everything realText writes, including "nan", "+infinity" and "-infinity", which strtod
// knows. The empty check matters: strtod would stop at the terminator and the text would pass as
// 0.
bool parseReal(const std::string& raw, double* out)
{
    const std::string text = trimmed(raw);
    if (text.empty()) return false;
    char* end = nullptr;
    *out = strtod(text.c_str(), &end);
    return *end == '\0';
}

// Declared ahead because the dict and array readers call it for their entries, and it calls them
// for nested containers.
bool elementToValue(const tinyxml2::XMLElement* element, Value* out, std::string* error);

// Walks the elements in pairs, a <key> and then its value; comments and white space between them
// are skipped. On failure the pairs read so far stay in *out, and plistToValueMap clears them.
bool dictToValueMap(const tinyxml2::XMLElement* dict, ValueMap* out, std::string* error)
{
    for (const tinyxml2::XMLElement* child = dict->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (strcmp(child->Name(), "key") != 0) {
            *error = std::string("<") + child->Name() + "> without a <key> in a <dict>";
            return false;
        }
        const tinyxml2::XMLElement* valueElement = child->NextSiblingElement();
        if (!valueElement) {
            *error = "a <key> without a value in a <dict>";
            return false;
        }
        // Converted in full before the key is inserted, so a bad value leaves no entry behind.
        // When a key occurs twice, the later value replaces the earlier one.
        Value value;
        if (!elementToValue(valueElement, &value, error)) return false;
        (*out)[elementText(child)] = std::move(value);
        // Steps onto the value, so that the loop's own advance lands on the next <key>.
        child = valueElement;
    }
    return true;
}

// Keeps document order. As with dicts, a failure leaves the earlier elements in *out for the
// caller to clear.
bool arrayToValueVector(const tinyxml2::XMLElement* array, ValueVector* out, std::string* error)
{
    for (const tinyxml2::XMLElement* child = array->FirstChildElement(); child; child = child->NextSiblingElement()) {
        Value value;
        if (!elementToValue(child, &value, error)) return false;
        out->push_back(std::move(value));
    }
    return true;
}

// Strings keep their white space, while numbers are trimmed by their parsers. A <date> or <data>
// is no error: it keeps its key or array slot without its content, and the rest of the list still
// loads.
bool elementToValue(const tinyxml2::XMLElement* element, Value* out, std::string* error)
{
    const char* name = element->Name();
    if (strcmp(name, "string") == 0) {
        *out = elementText(element);
    } else if (strcmp(name, "integer") == 0) {
        int v = 0;
        if (!parseInteger(elementText(element), &v)) {
            *error = "a bad <integer> \"" + elementText(element) + "\"";
            return false;
        }
        *out = Value(v);
    } else if (strcmp(name, "real") == 0) {
        double v = 0;
        if (!parseReal(elementText(element), &v)) {
            *error = "a bad <real> \"" + elementText(element) + "\"";
            return false;
        }
        *out = Value(v);
    } else if (strcmp(name, "true") == 0) {
        *out = Value(true);
    } else if (strcmp(name, "false") == 0) {
        *out = Value(false);
    } else if (strcmp(name, "dict") == 0) {
        // Given its container type first, then filled in place through the reference, so a nested
        // dict isn't built separately and copied in.
        out->reset(Value::Type::MAP);
        return dictToValueMap(element, &out->asValueMap(), error);
    } else if (strcmp(name, "array") == 0) {
        out->reset(Value::Type::VECTOR);
        return arrayToValueVector(element, &out->asValueVector(), error);
    } else if (strcmp(name, "date") == 0 || strcmp(name, "data") == 0) {
        // Kinds the engine's Value has no form for.
        out->clear();
    } else {
        *error = std::string("an unknown element <") + name + ">";
        return false;
    }
    return true;
}

// Parses a property list and returns its root element, or null with a log line.
const tinyxml2::XMLElement* parsePlistRoot(tinyxml2::XMLDocument& doc, const char* bytes, size_t size,
                                           const char* what)
{
    if (!bytes || size == 0) {
        log("FileUtils: the property list %s is empty", what);
        return nullptr;
    }
    if (doc.Parse(bytes, size) != tinyxml2::XML_SUCCESS) {
        log("FileUtils: the property list %s is not XML: %s", what, doc.ErrorStr());
        return nullptr;
    }
    // The element belongs to doc, so callers must keep doc alive for as long as they walk the
    // tree.
    const tinyxml2::XMLElement* root = doc.RootElement();
    // A bare <dict> or <array> with no <plist> around it is accepted too. Inside <plist> only the
    // first child element counts, and an empty <plist/> leaves root null.
    if (root && strcmp(root->Name(), "plist") == 0) root = root->FirstChildElement();
    if (!root) log("FileUtils: the property list %s holds no value", what);
    return root;
}

// The root of a binary property list when it is of the wanted type, or false with a log line.
bool binaryPlistRoot(const char* bytes, size_t size, const char* what, Value::Type wanted, Value* root)
{
    std::string error;
    if (!readBinaryPlist(bytes, size, root, &error)) {
        log("FileUtils: the binary property list %s is malformed: %s", what, error.c_str());
        return false;
    }
    // Checked only after a full parse, so *root may hold a value of the wrong type when this
    // returns false; callers use it only on true.
    if (root->getType() != wanted) {
        log("FileUtils: the property list %s is not %s", what, wanted == Value::Type::MAP ? "a dictionary" : "an array");
        return false;
    }
    return true;
}

// Each failure gives an empty map, so the log is the only thing that tells a broken list from an
// empty dictionary.
ValueMap plistToValueMap(const char* bytes, size_t size, const char* what)
{
    if (isBinaryPlist(bytes, size)) {
        Value root;
        return binaryPlistRoot(bytes, size, what, Value::Type::MAP, &root) ? root.asValueMap() : ValueMap();
    }
    // The first argument turns on entity decoding, which is needed to read back the "&#13;" that
    // PlistPrinter writes. PRESERVE_WHITESPACE keeps spaces and line feeds in strings as they
    // stand.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLElement* root = parsePlistRoot(doc, bytes, size, what);
    ValueMap map;
    if (!root) return map;
    if (strcmp(root->Name(), "dict") != 0) {
        log("FileUtils: the property list %s is not a dictionary", what);
        return map;
    }
    std::string error;
    if (!dictToValueMap(root, &map, &error)) {
        log("FileUtils: the property list %s is malformed: %s", what, error.c_str());
        // Drops the pairs read before the error, so callers get the whole dictionary or nothing.
        map.clear();
    }
    return map;
}

// The array counterpart of plistToValueMap, with the same rules: an empty result on failure, never
// a partial one.
ValueVector plistToValueVector(const char* bytes, size_t size, const char* what)
{
    if (isBinaryPlist(bytes, size)) {
        Value root;
        return binaryPlistRoot(bytes, size, what, Value::Type::VECTOR, &root) ? root.asValueVector() : ValueVector();
    }
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLElement* root = parsePlistRoot(doc, bytes, size, what);
    ValueVector vector;
    if (!root) return vector;
    if (strcmp(root->Name(), "array") != 0) {
        log("FileUtils: the property list %s is not an array", what);
        return vector;
    }
    std::string error;
    if (!arrayToValueVector(root, &vector, &error)) {
        log("FileUtils: the property list %s is malformed: %s", what, error.c_str());
        vector.clear();
    }
    return vector;
}

// The shortest text that reads back as the same number.
template <typename T>
std::string realText(T value, int minDigits, int maxDigits)
{
    // NaN equals nothing, itself included, so the loop below could never match it. Infinities get
    // fixed words that parseReal understands.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "+infinity" : "-infinity";
    char buf[64];
    // Tries more digits until the text reads back equal. For the float 16777216, 6 digits give
    // 1.67772e+07 and 7 give 1.677722e+07, both different numbers; 8 give 16777216 and the loop
    // ends.
    for (int digits = minDigits; digits <= maxDigits; ++digits) {
        snprintf(buf, sizeof(buf), "%.*g", digits, static_cast<double>(value));
        // Compared as T: 0.1f matches "0.1" only after the parsed double is narrowed to float.
        if (static_cast<T>(strtod(buf, nullptr)) == value) break;
    }
    return buf;
}

// Whether every character of the UTF-8 text may stand in an XML document: no control
// characters other than tab, line feed and carriage return, no surrogates, no U+FFFE/U+FFFF
// and no broken sequences.
bool isXmlText(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            // This refuses NUL as well, which pushTextElement relies on: it passes pieces on as C
            // strings, and a NUL would cut them short.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            ++p;
            continue;
        }
        // The lead byte tells the sequence length. A continuation byte in lead position, 0x80 to
        // 0xBF, gets 0 and is refused.
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        // Lead bytes above 0xF4 could only encode numbers past U+10FFFF. The length test keeps the
        // loop below from reading beyond the end of a cut-off sequence.
        if (length == 0 || c > 0xF4 || end - p < length) return false;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For C3
        // A9 that leaves 3, and adding the low six bits of A9 gives 0xE9.
        uint32_t code = c & (0x3F >> (length - 1));
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Indexed by length; the first two slots are never consulted because ASCII is handled
        // above. It catches overlong forms: C0 80 decodes to 0, which is below 0x80.
        static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
            code == 0xFFFE || code == 0xFFFF) {
            return false;
        }
        p += length;
    }
    return true;
}

// A printer that can put a carriage return as a character reference: a raw one would read
// back as a line feed (XML readers normalise line ends).
class PlistPrinter : public tinyxml2::XMLPrinter {
public:
    bool pushTextElement(const char* name, const std::string& text)
    {
        // Tested before anything is opened, so refused text adds nothing to the output.
        if (!isXmlText(text)) return false;
        OpenElement(name);
        size_t start = 0;
        while (true) {
            const size_t cr = text.find('\r', start);
            // Runs even for an empty piece, because PushText also closes the start tag. With text
            // beginning with a carriage return, the reference below would otherwise land inside
            // the unfinished tag.
            PushText(text.substr(start, cr == std::string::npos ? std::string::npos : cr - start).c_str());
            if (cr == std::string::npos) break;
            // Write puts the characters out as they are; PushText would escape the ampersand, and
            // the reader would get the literal text "&#13;" back.
            Write("&#13;");
            start = cr + 1;
        }
        CloseElement();
        return true;
    }
};

bool pushTextElement(PlistPrinter& printer, const char* name, const std::string& text, std::string* error)
{
    if (printer.pushTextElement(name, text)) return true;
    *error = std::string("a <") + name + "> with characters XML cannot hold";
    return false;
}

// Declared ahead because maps and values print each other recursively.
bool printValue(PlistPrinter& printer, const Value& value, std::string* error);

bool printValueMap(PlistPrinter& printer, const ValueMap& map, std::string* error)
{
    // Sorted keys keep the written file stable from one run to the next.
    std::vector<const ValueMap::value_type*> entries;
    // The list holds pointers into the map, so no value is copied and the map must not change
    // while it is printed.
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    printer.OpenElement("dict");
    for (const auto* entry : entries) {
        // Each level adds its key as the failure travels outwards, innermost first: a map with
        // integer keys under the key "b" under the key "a". Elements opened so far stay open, as
        // plistText discards the printer's output on failure.
        if (!pushTextElement(printer, "key", entry->first, error) || !printValue(printer, entry->second, error)) {
            *error += " under the key \"" + entry->first + "\"";
            return false;
        }
    }
    printer.CloseElement();
    return true;
}

// Some types don't survive a round trip: a BYTE is written like an INTEGER and a FLOAT like a
// DOUBLE, so the reader can't tell them apart.
bool printValue(PlistPrinter& printer, const Value& value, std::string* error)
{
    char buf[32];
    switch (value.getType()) {
    case Value::Type::BYTE:
    case Value::Type::INTEGER:
        snprintf(buf, sizeof(buf), "%d", value.asInt());
        return pushTextElement(printer, "integer", buf, error);
    case Value::Type::UNSIGNED:
        // Needs %u, since a value above INT_MAX would come out negative with %d. parseInteger
        // later returns the same 32 bits as an int.
        snprintf(buf, sizeof(buf), "%u", value.asUnsignedInt());
        return pushTextElement(printer, "integer", buf, error);
    case Value::Type::FLOAT:
        // Nine significant digits are enough to identify any float, and 17 any double, so the last
        // try always matches.
        return pushTextElement(printer, "real", realText(value.asFloat(), 6, 9), error);
    case Value::Type::DOUBLE:
        return pushTextElement(printer, "real", realText(value.asDouble(), 15, 17), error);
    case Value::Type::BOOLEAN:
        // The element name carries the value; there is no text inside.
        printer.OpenElement(value.asBool() ? "true" : "false");
        printer.CloseElement();
        return true;
    case Value::Type::STRING:
        return pushTextElement(printer, "string", value.asString(), error);
    case Value::Type::VECTOR:
        printer.OpenElement("array");
        for (const Value& element : value.asValueVector()) {
            if (!printValue(printer, element, error)) return false;
        }
        printer.CloseElement();
        return true;
    case Value::Type::MAP:
        return printValueMap(printer, value.asValueMap(), error);
    // A map being written has had its empty entries removed by valueMapCompact. A vector comes
    // through a const reference and is printed as it stands, so an empty element there ends the
    // write.
    case Value::Type::NONE:
        *error = "an empty value";
        return false;
    case Value::Type::INT_KEY_MAP:
        *error = "a map with integer keys";
        return false;
    }
    *error = "an unknown value type";
    return false;
}

// Property-list XML of a map or a vector; false (with the reason) for what a plist can't hold.
template <typename Root>
bool plistText(const Root& root, std::string* text, std::string* error)
{
    PlistPrinter printer;
    printer.PushHeader(false, true);
    // PushUnknown adds the "<!" and ">" itself, which is why kPlistDoctype starts at the word
    // DOCTYPE.
    printer.PushUnknown(kPlistDoctype);
    printer.OpenElement("plist");
    printer.PushAttribute("version", "1.0");
    bool ok;
    // Chosen at compile time, because each branch compiles only for its own kind of root.
    if constexpr (std::is_same<Root, ValueMap>::value) {
        ok = printValueMap(printer, root, error);
    } else {
        printer.OpenElement("array");
        ok = true;
        for (const Value& element : root) {
            if (!printValue(printer, element, error)) {
                ok = false;
                break;
            }
        }
        if (ok) printer.CloseElement();
    }
    // *text is assigned only on success, so half-printed XML never reaches the caller.
    if (!ok) return false;
    printer.CloseElement();
    // CStrSize counts the terminating NUL, which must not end up in the file.
    text->assign(printer.CStr(), static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Settings

void FileUtilsLinux::setBundleRoot(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    // Reaches only backends created afterwards; an existing one keeps the _bundleRoot it copied in
    // its constructor.
    s_bundleRootSetting = path;
}

std::string FileUtilsLinux::getBundleRoot()
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    return resolveBundleRoot(s_bundleRootSetting);
}

void FileUtilsLinux::setPlatformWritablePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_writableSetting = path;
}

std::string FileUtilsLinux::getPlatformWritablePath()
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    // A set path only gains its final slash; unlike the bundle root it isn't made absolute.
    return s_writableSetting.empty() ? defaultWritablePath() : withSlash(s_writableSetting);
}

// Both settings are copied once here, so lookups on the object don't need s_settingsMutex.
FileUtilsLinux::FileUtilsLinux() : _bundleRoot(getBundleRoot()), _platformWritablePath(getPlatformWritablePath())
{
}

FileUtilsLinux::~FileUtilsLinux() = default;

// ---------------------------------------------------------------------------------------------
// Paths

std::string FileUtilsLinux::getWritablePath() const
{
    // Returns a copy made under the lock. A writable path set on the service wins over the
    // platform's folder.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _writablePath.empty() ? _platformWritablePath : _writablePath;
}

bool FileUtilsLinux::isFileExistInternal(const std::string& filePath) const
{
    if (filePath.empty()) return false;
    if (filePath[0] == '/') return pathExists(filePath);
    // Plain joining works because _bundleRoot ends with "/". The path isn't normalised here,
    // unlike in getFullPathForDirectoryAndFilename.
    return pathExists(_bundleRoot + filePath);
}

namespace {

// The folder rebuilt from its components with "." and empty ones dropped and "x/.." pairs
// removed, each component followed by "/". In an absolute folder ".." at the top stays at the
// root; in a relative one a leading ".." stays.
std::string collapsedFolder(const std::string& directory, bool absolute)
{
    // Used as a stack, on the text alone without asking the file system. "a/./b/../c/" pushes a,
    // skips ".", pushes b, pops it at ".." and pushes c, giving "a/c/".
    std::vector<std::string> components;
    size_t start = 0;
    // "<=" lets the part after the last slash be handled too; after a trailing slash that part is
    // empty and gets dropped.
    while (start <= directory.size()) {
        size_t end = directory.find('/', start);
        if (end == std::string::npos) end = directory.size();
        std::string component = directory.substr(start, end - start);
        // Only a real name can be cancelled. A kept ".." must stay, or the relative "../../x"
        // would lose one of its steps up.
        if (component == ".." && !components.empty() && components.back() != "..") {
            components.pop_back();
        } else if (component == ".." && absolute) {
            // already at the root
        } else if (!component.empty() && component != ".") {
            components.push_back(std::move(component));
        }
        start = end + 1;
    }
    std::string folder = absolute ? "/" : "";
    for (const auto& component : components) {
        folder += component;
        folder += '/';
    }
    return folder;
}

} // namespace

std::string FileUtilsLinux::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                               const std::string& filename) const
{
    // Normalised before the lookup, so that "x/../name" finds name even where no folder x
    // exists (the writable update/ folder holds only what was downloaded), and the path
    // returned carries no "." or ".." components. Relative folders are inside the bundle.
    const bool absolute = !directory.empty() && directory[0] == '/';
    // With the root "/opt/game/", the folder "img/../snd" and the name "a.ogg", this becomes
    // "/opt/game/snd/" and the result "/opt/game/snd/a.ogg". Only the folder is collapsed; the
    // filename is appended unchanged.
    std::string fullPath = (absolute ? std::string() : _bundleRoot) + collapsedFolder(directory, absolute);
    if (filename.empty()) {
        // The folder itself; keep no trailing "/" other than the root's.
        if (fullPath.size() > 1) fullPath.pop_back();
    } else {
        fullPath += filename;
    }
    // An empty string means not found.
    return pathExists(fullPath) ? fullPath : "";
}

// ---------------------------------------------------------------------------------------------
// Folders

bool FileUtilsLinux::createDirectory(const std::string& path)
{
    if (path.empty()) {
        log("FileUtils: can't create a folder with an empty path");
        return false;
    }
    if (isDirectoryExist(path)) return true;
    // Every intermediate folder, then the folder itself.
    for (size_t i = 1; i <= path.size(); ++i) {
        // Stops at each slash and at the end: "a/b/c" gives "a", "a/b" and "a/b/c". Starting at 1
        // steps over the leading slash of an absolute path.
        if (i < path.size() && path[i] != '/') continue;
        const std::string prefix = path.substr(0, i);
        // A prefix ending in "/" comes from a doubled or trailing slash, and its folder was
        // handled one step earlier.
        if (prefix.empty() || prefix.back() == '/') continue;
        if (mkdir(prefix.c_str(), 0777) == 0) continue;
        // Saved at once, since the stat below may change errno.
        const int err = errno;
        struct stat st;
        // An existing parent is the normal case here, and a folder that another process has just
        // made is fine too. stat follows links, so a link to a folder also counts.
        if (err == EEXIST && stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        // EEXIST at this point means that something other than a folder holds the name, so the log
        // says "not a directory" instead of "exists". Folders made before the failure remain.
        log("FileUtils: can't create \"%s\": %s", prefix.c_str(), strerror(err == EEXIST ? ENOTDIR : err));
        return false;
    }
    return true;
}

bool FileUtilsLinux::removeDirectory(const std::string& path)
{
    if (path.empty()) return false;
    // FTW_DEPTH visits contents before their folder, as a folder must be empty to be removed.
    // FTW_PHYS doesn't follow symbolic links, so a link is deleted and its target left alone. 64
    // limits the folders held open at once.
    return nftw(path.c_str(), removeEntry, 64, FTW_DEPTH | FTW_PHYS) == 0;
}

// ---------------------------------------------------------------------------------------------
// Property lists

ValueMap FileUtilsLinux::getValueMapFromFile(const std::string& filename)
{
    FileUtils* service = FileUtils::getInstance();
    // Reads through the shared instance when there is one, otherwise through this object.
    Data data = (service ? service : this)->getDataFromFile(filename);
    if (data.isNull()) {
        log("FileUtils: can't read the property list \"%s\"", filename.c_str());
        return ValueMap();
    }
    // Kept in a named string because plistToValueMap receives only a pointer to its characters.
    const std::string what = "\"" + filename + "\"";
    return plistToValueMap(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()),
                           what.c_str());
}

ValueMap FileUtilsLinux::getValueMapFromData(const char* filedata, int filesize)
{
    // The size is signed: a negative one would turn into a huge size_t in the cast below.
    if (!filedata || filesize <= 0) {
        log("FileUtils: no property-list data to read");
        return ValueMap();
    }
    return plistToValueMap(filedata, static_cast<size_t>(filesize), "data");
}

ValueVector FileUtilsLinux::getValueVectorFromFile(const std::string& filename)
{
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        log("FileUtils: can't find the property list \"%s\"", filename.c_str());
        return ValueVector();
    }
    // Read as stored: this form does not remove the "encode" layer.
    std::string bytes;
    if (getContents(fullPath, &bytes) != Status::Ok) return ValueVector();
    const std::string what = "\"" + filename + "\"";
    return plistToValueVector(bytes.data(), bytes.size(), what.c_str());
}

bool FileUtilsLinux::writeToFile(ValueMap& dict, const std::string& fullPath)
{
    return writeValueMapToFile(dict, fullPath);
}

bool FileUtilsLinux::writeValueMapToFile(ValueMap& dict, const std::string& fullPath)
{
    // This changes the caller's map: empty entries are gone from it afterwards, even when the
    // write fails.
    valueMapCompact(dict);
    std::string text;
    std::string error;
    // The whole text is built before any file is touched, so a value that a plist can't hold
    // leaves an existing file as it was.
    if (!plistText(dict, &text, &error)) {
        log("FileUtils: can't write \"%s\" as a property list: it holds %s", fullPath.c_str(), error.c_str());
        return false;
    }
    return writeBytesAtomically(text.data(), text.size(), fullPath);
}

bool FileUtilsLinux::writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath)
{
    std::string text;
    std::string error;
    if (!plistText(vecData, &text, &error)) {
        log("FileUtils: can't write \"%s\" as a property list: it holds %s", fullPath.c_str(), error.c_str());
        return false;
    }
    return writeBytesAtomically(text.data(), text.size(), fullPath);
}

void FileUtilsLinux::valueMapCompact(ValueMap& valueMap)
{
    // The loop header has no increment because erase already returns the next entry; stepping
    // again would skip one.
    for (auto it = valueMap.begin(); it != valueMap.end();) {
        Value& value = it->second;
        if (value.getType() == Value::Type::NONE) {
            it = valueMap.erase(it);
            continue;
        }
        if (value.getType() == Value::Type::MAP) {
            // A nested map that ends up with no entries stays as an empty map, since only NONE
            // values are erased.
            valueMapCompact(value.asValueMap());
        } else if (value.getType() == Value::Type::VECTOR) {
            valueVectorCompact(value.asValueVector());
        }
        ++it;
    }
}

void FileUtilsLinux::valueVectorCompact(ValueVector& valueVector)
{
    // Later elements move down to fill the gaps, so [1, empty, 3] becomes [1, 3] and indexes
    // shift. The nested containers are compacted afterwards, among the elements that remain.
    valueVector.erase(std::remove_if(valueVector.begin(), valueVector.end(),
                                     [](const Value& v) { return v.getType() == Value::Type::NONE; }),
                      valueVector.end());
    for (Value& value : valueVector) {
        if (value.getType() == Value::Type::MAP) {
            valueMapCompact(value.asValueMap());
        } else if (value.getType() == Value::Type::VECTOR) {
            valueVectorCompact(value.asValueVector());
        }
    }
}

} // namespace pellum2d
