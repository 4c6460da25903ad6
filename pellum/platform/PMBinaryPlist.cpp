// Binary property lists: a trailer locates an offset table, which locates each object; objects
// refer to one another by index. Nothing here trusts a number read from the file.
#include "platform/PMBinaryPlist.h"

#include <climits>
#include <cstring>
#include <vector>

namespace pellum2d {

namespace {

// Turns a binary property list in memory into a tree of Value objects. readBinaryPlist checks the
// signature and passes the bytes to a Reader, which validates the trailer and then builds the tree
// depth first from the top object. Positions and lengths are compared with the end of the object
// area before the content is read. A failure stores a short reason in error and returns false
// through the whole recursion; out is then left untouched or cleared.
constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;
// Deeper nesting only comes from hostile files; the reader recurses once per level.
constexpr int kMaxDepth = 256;
// Objects may be shared, so a small file can describe a huge tree: cap what is built.
constexpr size_t kMaxNodes = 1u << 20;

// Borrows the bytes, which must outlive it, and serves one read: _nodes keeps counting, and a
// failed read can leave marks in _visiting.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : _bytes(bytes), _size(size) {}

    bool read(Value* out, std::string* error)
    {
        if (_size < kHeaderSize + kTrailerSize) return fail("it is shorter than its header and trailer", error);
        const uint8_t* trailer = _bytes + _size - kTrailerSize;
        _offsetSize = trailer[6];
        _refSize = trailer[7];
        const uint64_t count = bigEndian(trailer + 8, 8);
        const uint64_t top = bigEndian(trailer + 16, 8);
        const uint64_t tableOffset = bigEndian(trailer + 24, 8);
        if (_offsetSize < 1 || _offsetSize > 8 || _refSize < 1 || _refSize > 8)
            return fail("its trailer gives bad integer sizes", error);
        const uint64_t tableEnd = _size - kTrailerSize;
        // tableOffset is compared with tableEnd before the subtraction, which would otherwise
        // wrap, and the division avoids an overflowing count * _offsetSize. In a 100-byte file
        // tableEnd is 68; a table at 60 with 2-byte offsets has room for 4 objects.
        if (count == 0 || top >= count || tableOffset < kHeaderSize || tableOffset > tableEnd ||
            count > (tableEnd - tableOffset) / _offsetSize)
            return fail("its trailer points outside the file", error);
        _count = count;
        _table = _bytes + tableOffset;
        // Objects must end where the offset table starts; fits measures against this.
        _objectsEnd = tableOffset;
        _visiting.assign(static_cast<size_t>(count), false);
        return readObject(top, 0, out, error);
    }

private:
    // Bytes 01 02 give 258. n must be at most 8, which the callers ensure; beyond that the top
    // bytes would be shifted out.
    static uint64_t bigEndian(const uint8_t* p, size_t n)
    {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }

    static bool fail(const char* why, std::string* error)
    {
        *error = why;
        return false;
    }

    // Whether n bytes from pos lie in the object area.
    bool fits(uint64_t pos, uint64_t n) const { return pos <= _objectsEnd && n <= _objectsEnd - pos; }

    // The length of an object whose marker's low nibble is info, and where its content starts.
    bool length(uint64_t pos, uint8_t info, uint64_t* len, uint64_t* start) const
    {
        // A nibble of 0 to 14 is the length itself; 15 means an integer object with the length
        // follows. The bytes 5F 10 14 describe a string of 20 bytes whose content starts at pos +
        // 3. The resulting length is not compared with the object area here, so callers must do
        // that.
        if (info != 0xF) {
            *len = info;
            *start = pos + 1;
            return true;
        }
        if (!fits(pos + 1, 1)) return false;
        const uint8_t marker = _bytes[pos + 1];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return false;
        const uint64_t n = 1ull << (marker & 0x0F);
        if (!fits(pos + 2, n)) return false;
        *len = bigEndian(_bytes + pos + 2, static_cast<size_t>(n));
        *start = pos + 2 + n;
        return true;
    }

    bool ref(uint64_t pos, uint64_t* index) const
    {
        if (!fits(pos, _refSize)) return false;
        *index = bigEndian(_bytes + pos, _refSize);
        // Lets readObject index _visiting and the offset table without a check of its own.
        return *index < _count;
    }

    // Builds the object with this index, recursing into arrays and dictionaries. index must be
    // below _count: read checks the top object, ref the others. An object used in several places
    // is read again, and counted in _nodes, each time.
    bool readObject(uint64_t index, int depth, Value* out, std::string* error)
    {
        if (depth > kMaxDepth) return fail("it nests too deep", error);
        if (++_nodes > kMaxNodes) return fail("it holds too many values", error);
        // Marks only containers on the path from the top to here, so a shared object is allowed
        // but a loop is not.
        if (_visiting[index]) return fail("an object contains itself", error);
        const uint64_t pos = bigEndian(_table + index * _offsetSize, _offsetSize);
        if (pos < kHeaderSize || !fits(pos, 1)) return fail("an object lies outside the file", error);
        const uint8_t marker = _bytes[pos];
        const uint8_t info = marker & 0x0F;
        // Dates, data, type 0x8 and the simple objects 0x00 and 0x0F store nothing further, so
        // their value stays cleared.
        out->clear();
        switch (marker >> 4) {
        case 0x0:
            if (info == 0x8 || info == 0x9) *out = Value(info == 0x9);
            else if (info != 0x0 && info != 0xF) return fail("an unknown simple object", error);
            return true;
        case 0x1: {
            if (info > 4) return fail("an integer of unknown size", error);
            const uint64_t n = 1ull << info;
            if (!fits(pos + 1, n)) return fail("an integer runs past the objects", error);
            // 16-byte integers keep their low 8 bytes, which hold every value they can carry here.
            const uint64_t raw = bigEndian(_bytes + pos + 1 + (n > 8 ? n - 8 : 0), n > 8 ? 8 : static_cast<size_t>(n));
            int64_t v;
            // Eight bytes are taken as signed, so eight FF bytes give -1, while a single FF byte
            // gives 255.
            if (n >= 8) std::memcpy(&v, &raw, sizeof(v));
            else v = static_cast<int64_t>(raw);  // 1, 2 and 4 byte integers are unsigned
            // Value gets an int where the number fits; 4294967295, for one, is stored as a double,
            // which is exact for integers up to 2 to the 53rd.
            if (v >= INT_MIN && v <= INT_MAX) *out = Value(static_cast<int>(v));
            else *out = Value(static_cast<double>(v));
            return true;
        }
        case 0x2: {
            if (info != 2 && info != 3) return fail("a real of unknown size", error);
            const uint64_t n = 1ull << info;
            if (!fits(pos + 1, n)) return fail("a real runs past the objects", error);
            const uint64_t raw = bigEndian(_bytes + pos + 1, static_cast<size_t>(n));
            if (n == 4) {
                const uint32_t bits = static_cast<uint32_t>(raw);
                float f;
                std::memcpy(&f, &bits, sizeof(f));
                *out = Value(static_cast<double>(f));
            } else {
                double d;
                std::memcpy(&d, &raw, sizeof(d));
                *out = Value(d);
            }
            return true;
        }
        case 0x3:
            if (marker != 0x33 || !fits(pos + 1, 8)) return fail("a bad date", error);
            return true;
        case 0x4:
        case 0x8: {
            uint64_t len = 0, start = 0;
            // Type 0x4 is followed by len bytes, type 0x8 by info + 1: marker 81 needs two.
            if (!length(pos, info, &len, &start) || !fits(start, marker >> 4 == 0x8 ? info + 1 : len))
                return fail("data runs past the objects", error);
            return true;
        }
        case 0x5: {
            uint64_t len = 0, start = 0;
            if (!length(pos, info, &len, &start) || !fits(start, len)) return fail("a string runs past the objects", error);
            for (uint64_t i = 0; i < len; ++i)
                if (_bytes[start + i] >= 0x80) return fail("an ASCII string holds other characters", error);
            *out = Value(std::string(reinterpret_cast<const char*>(_bytes + start), static_cast<size_t>(len)));
            return true;
        }
        case 0x6: {
            uint64_t len = 0, start = 0;
            // len counts 16-bit units. Bounding it by division first keeps len * 2 from
            // overflowing.
            if (!length(pos, info, &len, &start) || len > _objectsEnd / 2 || !fits(start, len * 2))
                return fail("a string runs past the objects", error);
            *out = Value(utf16ToUtf8(_bytes + start, static_cast<size_t>(len)));
            return true;
        }
        case 0xA: {
            uint64_t len = 0, start = 0;
            // The bound by division also limits the reserve below to what the object area could
            // reference.
            if (!length(pos, info, &len, &start) || len > _objectsEnd / _refSize || !fits(start, len * _refSize))
                return fail("an array runs past the objects", error);
            // Set before the children are read, so that a child referring back here is caught. An
            // error return leaves it set, which does not matter as the whole read ends.
            _visiting[index] = true;
            ValueVector vector;
            vector.reserve(static_cast<size_t>(len));
            for (uint64_t i = 0; i < len; ++i) {
                uint64_t child = 0;
                if (!ref(start + i * _refSize, &child)) return fail("an array refers to no object", error);
                vector.emplace_back();
                if (!readObject(child, depth + 1, &vector.back(), error)) return false;
            }
            _visiting[index] = false;
            *out = Value(vector);
            return true;
        }
        case 0xD: {
            uint64_t len = 0, start = 0;
            if (!length(pos, info, &len, &start) || len > _objectsEnd / (2 * _refSize) ||
                !fits(start, len * 2 * _refSize))
                return fail("a dictionary runs past the objects", error);
            _visiting[index] = true;
            ValueMap map;
            for (uint64_t i = 0; i < len; ++i) {
                uint64_t keyIndex = 0, valueIndex = 0;
                // All key references come first, then all value references: with two entries and
                // 1-byte references the keys sit at start and start + 1, their values at start + 2
                // and start + 3.
                if (!ref(start + i * _refSize, &keyIndex) || !ref(start + (len + i) * _refSize, &valueIndex))
                    return fail("a dictionary refers to no object", error);
                Value key;
                if (!readObject(keyIndex, depth + 1, &key, error)) return false;
                if (key.getType() != Value::Type::STRING) return fail("a dictionary key is not a string", error);
                Value value;
                if (!readObject(valueIndex, depth + 1, &value, error)) return false;
                // A repeated key replaces the earlier value.
                map[key.asString()] = std::move(value);
            }
            _visiting[index] = false;
            *out = Value(map);
            return true;
        }
        default:
            return fail("an object of unknown type", error);
        }
    }

    // UTF-16 (big-endian) to UTF-8; a lone surrogate becomes U+FFFD.
    static std::string utf16ToUtf8(const uint8_t* p, size_t units)
    {
        std::string out;
        out.reserve(units);
        for (size_t i = 0; i < units; ++i) {
            uint32_t c = (static_cast<uint32_t>(p[2 * i]) << 8) | p[2 * i + 1];
            // A high surrogate is joined only with a low one right after it; the bound keeps the
            // look-ahead inside the string.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
                const uint32_t low = (static_cast<uint32_t>(p[2 * i + 2]) << 8) | p[2 * i + 3];
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra increment
                    // skips the second unit.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            // Joined pairs are at least 0x10000, so what still lies in this range is unpaired.
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
            // The code point's bits are split into groups of six behind a lead byte that tells the
            // length: U+00E9 becomes C3 A9.
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    const uint8_t* _bytes;
    size_t _size;
    size_t _offsetSize = 0;
    size_t _refSize = 0;
    uint64_t _count = 0;
    const uint8_t* _table = nullptr;
    uint64_t _objectsEnd = 0;
    size_t _nodes = 0;
    std::vector<bool> _visiting;
};

} // namespace

bool isBinaryPlist(const char* bytes, size_t size)
{
    return bytes && size >= kHeaderSize && std::memcmp(bytes, "bplist00", kHeaderSize) == 0;
}

// Both pointers must be valid: error is written on failure, out once the trailer has passed its
// checks.
bool readBinaryPlist(const char* bytes, size_t size, Value* out, std::string* error)
{
    if (!isBinaryPlist(bytes, size)) {
        *error = "it is not a binary property list";
        return false;
    }
    Reader reader(reinterpret_cast<const uint8_t*>(bytes), size);
    return reader.read(out, error);
}

} // namespace pellum2d
