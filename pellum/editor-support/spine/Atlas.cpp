// The atlas text parser. Lines are recognised by position, keywords by prefix, numbers the way
// strtol reads them; malformed lines give zero or stale values rather than errors.
#include "spine/Atlas.h"

#include "spine/ContainerUtil.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace spine {

namespace {

// Parses atlas text held in memory into pages and regions, and turns a page's settings into GL
// values. Both constructors end in load, which pulls lines through a Reader: a name line, then a
// fixed sequence of value lines for a page or a region. The Reader keeps the elements of the last
// tuple, so number and element refer to the latest readTuple that found a colon. A page's texture
// is loaded before its regions are read, because their texture coordinates divide by the page
// size. The atlas owns pages and regions and deletes them after unloading the textures.
const char* const formatNames[] = {"", "Alpha", "Intensity", "LuminanceAlpha", "RGB565", "RGBA4444", "RGB888",
                                   "RGBA8888"};
// Positions in this table and the one above equal the enum values, so an index from indexOf is
// cast straight to TextureFilter or Format. Entry 0 stands for no match; reordering names would
// change what parsed files mean.
const char* const textureFilterNames[] = {"", "Nearest", "Linear", "MipMap", "MipMapNearestNearest",
                                          "MipMapLinearNearest", "MipMapNearestLinear", "MipMapLinearLinear"};

// A half-open range into the atlas text, without a terminator. It is valid only as long as the
// text stays in memory.
struct Str {
    const char* begin;
    const char* end;
};

// Strips any leading white space but only carriage returns at the end, so a name keeps its
// trailing spaces. A line of blanks shrinks to an empty range, which load takes as the end of a
// page.
void trim(Str& s)
{
    while (s.begin < s.end && isspace(static_cast<unsigned char>(*s.begin))) s.begin++;
    while (s.end > s.begin && s.end[-1] == '\r') s.end--;
}

// A value matches a keyword when the keyword begins with the value's characters.
bool matches(const Str& value, const char* keyword)
{
    size_t len = static_cast<size_t>(value.end - value.begin);
    if (strlen(keyword) < len) return false;
    // An empty value matches every keyword, so the order of the caller's tests decides. Testing
    // len first also keeps the null pointers of an unset element away from memcmp.
    return len == 0 || memcmp(value.begin, keyword, len) == 0;
}

int indexOf(const char* const* table, int count, const Str& value)
{
    // Walking backwards lets the later of several names with a common beginning win: "MipMap"
    // gives 7, not 3, and both map to the same GL filter. An empty value gives count - 1.
    for (int i = count - 1; i >= 0; i--)
        if (matches(value, table[i])) return i;
    return 0;
}

class Reader {
public:
    Reader(const char* begin, const char* end) : _cursor(begin), _end(end) {}

    // The next line, trimmed; false once the text is exhausted.
    bool readLine(Str& line)
    {
        if (_cursor >= _end) return false;
        line.begin = _cursor;
        // The search is bounded by _end because the text need not end in a null character.
        const char* nl = static_cast<const char*>(memchr(_cursor, '\n', static_cast<size_t>(_end - _cursor)));
        if (nl) {
            line.end = nl;
            _cursor = nl + 1;
        } else {
            line.end = _end;
            _cursor = _end;
        }
        _lineEnd = line.end;
        trim(line);
        return true;
    }

    // The text after the first colon of the next line, trimmed; empty without a colon.
    Str readValue()
    {
        Str line;
        if (!readLine(line)) return Str{_end, _end};
        const char* colon = static_cast<const char*>(memchr(line.begin, ':', static_cast<size_t>(line.end - line.begin)));
        if (!colon) return Str{line.end, line.end};
        Str value{colon + 1, line.end};
        trim(value);
        return value;
    }

    // Up to four elements after the colon; a line without a colon leaves the elements in place
    // and gives 0. Each element but the last ends one character before its comma.
    int readTuple()
    {
        Str line;
        if (!readLine(line)) return 0;
        const char* colon = static_cast<const char*>(memchr(line.begin, ':', static_cast<size_t>(line.end - line.begin)));
        if (!colon) return 0;
        const char* start = colon + 1;
        int i = 0;
        for (; i < 3; i++) {
            const char* comma =
                static_cast<const char*>(memchr(start, ',', static_cast<size_t>(line.end - start)));
            if (!comma) break;
            // The shortened end does no harm to either use. For "Linear,Nearest" element 0 is
            // "Linea", which still matches "Linear" by prefix; for "64,32" number(0) ignores the
            // end and strtol stops at the comma with 64. A comma right at the start gives an empty
            // element instead of an end before its beginning.
            Str element{start, comma - 1 < start ? start : comma - 1};
            trim(element);
            _tuple[i] = element;
            start = comma + 1;
        }
        // The last element takes the rest of the line, further commas included. The loop leaves i
        // at 3 or less, so the index stays inside _tuple.
        Str last{start, line.end};
        trim(last);
        _tuple[i] = last;
        return i + 1;
    }

    // strtol from the element's first character, reading on through the line while digits follow.
    int number(int i) const
    {
        const Str& element = _tuple[i];
        // Null only while no tuple has yet filled this position.
        if (!element.begin) return 0;
        // Copy up to the end of the element's line so strtol never runs past the text.
        const char* p = element.begin;
        const char* lineEnd = p;
        while (lineEnd < _end && *lineEnd != '\n') lineEnd++;
        char buffer[32];
        size_t n = static_cast<size_t>(lineEnd - p);
        if (n > sizeof(buffer) - 1) n = sizeof(buffer) - 1;
        memcpy(buffer, p, n);
        buffer[n] = '\0';
        return static_cast<int>(strtol(buffer, nullptr, 10));
    }

    const Str& element(int i) const { return _tuple[i]; }

    // The range ends with its line, so the copy needs no search for a line end; text that does not
    // begin with a number gives 0.
    static int valueNumber(const Str& value)
    {
        char buffer[32];
        size_t n = static_cast<size_t>(value.end - value.begin);
        if (n > sizeof(buffer) - 1) n = sizeof(buffer) - 1;
        memcpy(buffer, value.begin, n);
        buffer[n] = '\0';
        return static_cast<int>(strtol(buffer, nullptr, 10));
    }

private:
    const char* _cursor;
    const char* _end;
    const char* _lineEnd = nullptr;
    // Kept between calls: a tuple of two replaces elements 0 and 1 and leaves 2 and 3 from earlier
    // lines.
    Str _tuple[4] = {};
};

} // namespace

TextureLoader::TextureLoader() = default;
TextureLoader::~TextureLoader() = default;

// Page images are looked up beside the atlas file, so the directory is cut from the path at the
// last slash of either kind: "images/ui/menu.atlas" gives "images/ui", and a bare "menu.atlas"
// gives an empty directory.
Atlas::Atlas(const String& path, TextureLoader* textureLoader, bool createTexture) : _textureLoader(textureLoader)
{
    const char* chars = path.buffer() ? path.buffer() : "";
    const char* lastForwardSlash = strrchr(chars, '/');
    const char* lastBackwardSlash = strrchr(chars, '\\');
    const char* lastSlash = lastForwardSlash > lastBackwardSlash ? lastForwardSlash : lastBackwardSlash;
    if (lastSlash == chars) lastSlash++; // The directory of "/name" is "/".
    size_t dirLength = lastSlash ? static_cast<size_t>(lastSlash - chars) : 0;
    char* dir = SpineExtension::calloc<char>(dirLength + 1, __FILE__, __LINE__);
    memcpy(dir, chars, dirLength);
    dir[dirLength] = '\0';

    int length = 0;
    char* data = SpineExtension::readFile(path, &length);
    if (data) load(data, length, dir, createTexture);
    // The text can go now: load copied the names and numbers out, and its Reader no longer exists.
    // A file that could not be read leaves the atlas empty.
    SpineExtension::free(data, __FILE__, __LINE__);
    SpineExtension::free(dir, __FILE__, __LINE__);
}

// The caller keeps ownership of data. Null or empty data leaves an atlas without pages, and a null
// dir becomes "" because load measures it with strlen.
Atlas::Atlas(const char* data, int length, const char* dir, TextureLoader* textureLoader, bool createTexture)
    : _textureLoader(textureLoader)
{
    if (data && length > 0) load(data, length, dir ? dir : "", createTexture);
}

Atlas::~Atlas()
{
    // Unloading comes first because the texture pointers are read from the pages. It runs for each
    // page, also when the atlas was made with createTexture false; the loader itself is not
    // deleted here.
    if (_textureLoader) {
        for (size_t i = 0, n = _pages.size(); i < n; ++i) _textureLoader->unload(_pages[i]->getRendererObject());
    }
    ContainerUtil::cleanUpVectorOfPointers(_pages);
    ContainerUtil::cleanUpVectorOfPointers(_regions);
}

// A linear search that gives null when no name is equal. The region stays the atlas's property, so
// the pointer is good only while the atlas lives.
AtlasRegion* Atlas::findRegion(const String& name)
{
    for (size_t i = 0, n = _regions.size(); i < n; ++i)
        if (_regions[i]->name == name) return _regions[i];
    return nullptr;
}

void Atlas::load(const char* begin, int length, const char* dir, bool createTexture)
{
    Reader reader(begin, begin + length);
    size_t dirLength = strlen(dir);
    bool needsSlash = dirLength > 0 && dir[dirLength - 1] != '/' && dir[dirLength - 1] != '\\';

    AtlasPage* page = nullptr;
    Str line;
    while (reader.readLine(line)) {
        size_t lineLength = static_cast<size_t>(line.end - line.begin);
        if (lineLength == 0) {
            // With no current page, the next line that is not empty is read as a page name; until
            // then, lines after a page's header are region names.
            page = nullptr;
            continue;
        }
        String name;
        // One byte more than the line leaves room for the terminator. The buffer is handed to name
        // and not freed here.
        char* nameChars = SpineExtension::calloc<char>(lineLength + 1, __FILE__, __LINE__);
        memcpy(nameChars, line.begin, lineLength);
        name.own(nameChars);

        if (!page) {
            String path(dir);
            if (needsSlash) path.append("/");
            path.append(name);

            page = new (__FILE__, __LINE__) AtlasPage(name);

            // The four header lines are taken strictly in the order size, format, filters, repeat;
            // their keywords are never looked at, so a skipped read would shift all that follow.
            reader.readTuple();
            page->width = reader.number(0);
            page->height = reader.number(1);

            reader.readTuple();
            page->format = static_cast<Format>(indexOf(formatNames, 8, reader.element(0)));

            reader.readTuple();
            page->minFilter = static_cast<TextureFilter>(indexOf(textureFilterNames, 8, reader.element(0)));
            page->magFilter = static_cast<TextureFilter>(indexOf(textureFilterNames, 8, reader.element(1)));

            Str repeat = reader.readValue();
            page->uWrap = TextureWrap_ClampToEdge;
            page->vWrap = TextureWrap_ClampToEdge;
            if (!matches(repeat, "none")) {
                // The single letters must be tested before "xy", since "x" is also a prefix of
                // "xy" and would otherwise repeat both axes.
                if (repeat.end - repeat.begin == 1 && *repeat.begin == 'x')
                    page->uWrap = TextureWrap_Repeat;
                else if (repeat.end - repeat.begin == 1 && *repeat.begin == 'y')
                    page->vWrap = TextureWrap_Repeat;
                else if (matches(repeat, "xy"))
                    page->uWrap = page->vWrap = TextureWrap_Repeat;
            }

            // This must happen before any region of the page is read: the loader may change the
            // page's width and height, and the regions divide by them. Without texture creation
            // only the path is kept for later use.
            if (createTexture) {
                if (_textureLoader) _textureLoader->load(*page, path);
            } else {
                page->texturePath = path;
            }
            _pages.add(page);
        } else {
            AtlasRegion* region = new (__FILE__, __LINE__) AtlasRegion();
            region->page = page;
            region->name = name;

            Str rotate = reader.readValue();
            if (matches(rotate, "true"))
                region->degrees = 90;
            else if (matches(rotate, "false"))
                region->degrees = 0;
            else
                region->degrees = Reader::valueNumber(rotate);
            // Only a quarter turn of exactly 90 sets the flag; 180 and 270 live in degrees alone.
            region->rotate = region->degrees == 90;

            reader.readTuple();
            region->x = reader.number(0);
            region->y = reader.number(1);

            reader.readTuple();
            region->width = reader.number(0);
            region->height = reader.number(1);

            // The sums are taken in 64 bits: two ints from the file may overflow int.
            auto sum = [](int a, int b) { return static_cast<float>(static_cast<long long>(a) + b); };
            region->u = region->x / static_cast<float>(page->width);
            region->v = region->y / static_cast<float>(page->height);
            // A region turned by 90 lies on its side in the page, so its height runs along u. With
            // x 100, y 10, width 50, height 20 on a 200 by 100 page, u2 is 120/200 = 0.6 and v2 is
            // 60/100 = 0.6; unturned they are 0.75 and 0.3.
            if (region->rotate) {
                region->u2 = sum(region->x, region->height) / static_cast<float>(page->width);
                region->v2 = sum(region->y, region->width) / static_cast<float>(page->height);
            } else {
                region->u2 = sum(region->x, region->width) / static_cast<float>(page->width);
                region->v2 = sum(region->y, region->height) / static_cast<float>(page->height);
            }

            // The split and pad lines are optional and told apart from the original size by their
            // four values. A tuple of another length is already the original size, so whichever
            // way this goes, the last tuple read is the one used below.
            if (reader.readTuple() == 4) {
                region->splits.setSize(4, 0);
                for (int i = 0; i < 4; i++) region->splits[i] = reader.number(i);
                if (reader.readTuple() == 4) {
                    region->pads.setSize(4, 0);
                    for (int i = 0; i < 4; i++) region->pads[i] = reader.number(i);
                    reader.readTuple();
                }
            }
            region->originalWidth = reader.number(0);
            region->originalHeight = reader.number(1);

            reader.readTuple();
            region->offsetX = static_cast<float>(reader.number(0));
            region->offsetY = static_cast<float>(reader.number(1));

            region->index = Reader::valueNumber(reader.readValue());

            _regions.add(region);
        }
    }
}

// A filter name that matched nothing was stored as 0, TextureFilter_Unknown, and so ends in the
// default case.
unsigned int filter(TextureFilter textureFilter)
{
    switch (textureFilter) {
    case TextureFilter_Nearest: return 0x2600;              // GL_NEAREST
    case TextureFilter_Linear: return 0x2601;               // GL_LINEAR
    case TextureFilter_MipMap: return 0x2703;               // GL_LINEAR_MIPMAP_LINEAR
    case TextureFilter_MipMapNearestNearest: return 0x2700; // GL_NEAREST_MIPMAP_NEAREST
    case TextureFilter_MipMapLinearNearest: return 0x2701;  // GL_LINEAR_MIPMAP_NEAREST
    case TextureFilter_MipMapNearestLinear: return 0x2702;  // GL_NEAREST_MIPMAP_LINEAR
    case TextureFilter_MipMapLinearLinear: return 0x2703;   // GL_LINEAR_MIPMAP_LINEAR
    default: return 0x2601;
    }
}

// u gives wrapS and v gives wrapT: a page with repeat "x" yields 0x2901 for S and 0x812F for T.
TextureParams getTextureParams(const AtlasPage& page)
{
    // GL_CLAMP_TO_EDGE for clamp, GL_REPEAT otherwise.
    return TextureParams{filter(page.minFilter), filter(page.magFilter),
                         page.uWrap == TextureWrap_ClampToEdge ? 0x812Fu : 0x2901u,
                         page.vWrap == TextureWrap_ClampToEdge ? 0x812Fu : 0x2901u};
}

} // namespace spine
