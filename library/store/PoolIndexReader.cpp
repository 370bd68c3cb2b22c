/*
 * Parses a serialized ValueTree from memory by hand, rejecting it at the first thing that does not
 * fit. read() sets up a Cursor that the helpers share and advance; readNode() calls itself for
 * children, and readString(), readCompressedInt() and readVar() decode the parts. A false result
 * or an invalid tree ends the whole read, so the position left behind by a failed helper is not
 * used again.
 */
#include "library/store/PoolIndexReader.h"

#include <cmath>
#include <cstring>

namespace
{
// The var stream's type markers that a pool index can hold.
enum Marker : uint8_t
{
    // Values with another marker fall into the default case of readVar() and make the index count
    // as damaged.
    markerInt = 1,
    markerTrue = 2,
    markerFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
};
} // namespace

juce::ValueTree PoolIndexReader::read (const void* data, size_t size, juce::String& error) const
{
    Cursor in { static_cast<const uint8_t*> (data), size };
    return readNode (in, 0, error);
}

// Reads a node in stream order: type, property count, name and value pairs, child count, children.
// Depth 2 admits only items, and items may not have children, so the recursion ends after three
// levels whatever the data says.
juce::ValueTree PoolIndexReader::readNode (Cursor& in, int depth, juce::String& error) const
{
    juce::String type;
    if (! readString (in, type) || type.isEmpty())
    {
        error = TRANS ("a node type is missing or cut off");
        return {};
    }
    const bool known = depth == 0 ? type == traits.rootType.toString()
                       : depth == 1 ? (type == traits.groupType.toString() || type == traits.itemType.toString())
                                    : type == traits.itemType.toString();
    if (! known)
    {
        error = depth == 0 ? TRANS ("the root is not \"%1\"").replace ("%1", traits.rootType.toString())
                           : TRANS ("unexpected node \"%1\"").replace ("%1", type);
        return {};
    }

    // The Identifier is made only after the type has been matched, so unknown text from the file
    // does not enter the string pool.
    juce::ValueTree node { juce::Identifier (type) };
    int numProperties = 0;
    // Each property needs at least its name's terminator and the value's length byte.
    if (! readCompressedInt (in, numProperties) || numProperties < 0 || (size_t) numProperties * 2 > in.left())
    {
        error = TRANS ("a property count does not fit the file");
        return {};
    }
    for (int i = 0; i < numProperties; ++i)
    {
        juce::String name;
        juce::var value;
        if (! readString (in, name) || ! isPropertyName (name) || ! readVar (in, value))
        {
            error = TRANS ("a property of \"%1\" is damaged").replace ("%1", type);
            return {};
        }
        // A name that occurs twice keeps its last value.
        node.setProperty (juce::Identifier (name), value, nullptr);
    }

    int numChildren = 0;
    // A child takes at least 3 bytes: the end of its type, a property count and a child count. So
    // 12 bytes left allow no more than 4 children.
    if (! readCompressedInt (in, numChildren) || numChildren < 0 || (size_t) numChildren * 3 > in.left())
    {
        error = TRANS ("a child count does not fit the file");
        return {};
    }
    if (numChildren > 0 && type == traits.itemType.toString())
    {
        error = TRANS ("a \"%1\" node has children").replace ("%1", type);
        return {};
    }
    for (int i = 0; i < numChildren; ++i)
    {
        auto child = readNode (in, depth + 1, error);
        // The nested call has already set the reason; the partly built tree is dropped as a whole.
        if (! child.isValid())
            return {};
        node.appendChild (child, nullptr);
    }
    return node;
}

// The index's property names are short ASCII identifiers; anything else is damage (and never
// becomes an identifier of the process's string pool).
bool PoolIndexReader::isPropertyName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > 64)
        return false;
    // isLetterOrDigit also accepts letters beyond ASCII, so the limit of 128 is needed as well.
    for (auto c : name)
        if (! (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128) && c != '_')
            return false;
    return true;
}

// Text the framework would write back with other bytes (an overlong form) is damage too.
bool PoolIndexReader::isCanonical (const juce::String& text, const uint8_t* bytes, size_t size)
{
    juce::MemoryOutputStream again;
    again.writeString (text);
    // writeString appends a terminating zero, hence size + 1: the 4 bytes of "name" must come out
    // as 5, with the first 4 unchanged.
    return again.getDataSize() == size + 1 && std::memcmp (again.getData(), bytes, size) == 0;
}

bool PoolIndexReader::readString (Cursor& in, juce::String& out)
{
    if (in.left() == 0)
        return false;
    const auto* start = in.data + in.pos;
    // The search for the terminator stays within the bytes left; text that runs to the end of the
    // data without one is cut off and refused.
    const auto* end = static_cast<const uint8_t*> (std::memchr (start, 0, in.left()));
    if (end == nullptr || ! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (start), (int) (end - start)))
        return false;
    out = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) (end - start));
    in.pos += (size_t) (end - start) + 1;
    return isCanonical (out, start, (size_t) (end - start));
}

bool PoolIndexReader::readCompressedInt (Cursor& in, int& out)
{
    if (in.left() < 1)
        return false;
    const uint8_t sizeByte = in.data[in.pos++];
    // The low 7 bits give the number of value bytes and the top bit the sign. The bytes 02 2C 01
    // read as 0x012C = 300, 82 2C 01 as -300, and a lone 00 as 0.
    const int numBytes = sizeByte & 0x7f;
    if (numBytes > 4 || in.left() < (size_t) numBytes)
        return false;
    uint32_t value = 0;
    for (int i = 0; i < numBytes; ++i)
        value |= (uint32_t) in.data[in.pos++] << (8 * i);
    // Larger magnitudes would not fit an int, and the limit also keeps the negation below from
    // overflowing.
    if (value > 0x7fffffffu)
        return false;
    out = (sizeByte & 0x80) != 0 ? -(int) value : (int) value;
    return true;
}

bool PoolIndexReader::readVar (Cursor& in, juce::var& out)
{
    int numBytes = 0;
    if (! readCompressedInt (in, numBytes) || numBytes < 0 || (size_t) numBytes > in.left())
        return false;
    // A length of zero is an empty var and has no marker byte, so it must be handled before the
    // marker is read.
    if (numBytes == 0)
    {
        out = juce::var();
        return true;
    }
    const uint8_t* body = in.data + in.pos + 1;
    // The length counts the marker too: an int has length 5 and a body of 4. The cursor moves past
    // the whole value before decoding, so the next read starts after it.
    const size_t bodySize = (size_t) numBytes - 1;
    const uint8_t marker = in.data[in.pos];
    in.pos += (size_t) numBytes;
    switch (marker)
    {
        case markerInt:
            if (bodySize != 4)
                return false;
            out = (int) juce::ByteOrder::littleEndianInt (body);
            return true;
        case markerTrue:
        case markerFalse:
            out = marker == markerTrue;
            return true;
        case markerDouble:
            if (bodySize != 8)
                return false;
            {
                double value;
                auto bits = juce::ByteOrder::littleEndianInt64 (body);
                std::memcpy (&value, &bits, sizeof value);
                if (! std::isfinite (value))
                    return false; // never written by a pool, and never equal to itself
                out = value;
            }
            return true;
        case markerString:
            // The text and its terminator.
            if (bodySize == 0 || body[bodySize - 1] != 0
                || ! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (body), (int) bodySize - 1))
                return false;
            out = juce::String::fromUTF8 (reinterpret_cast<const char*> (body), (int) bodySize - 1);
            // A zero inside the text fails here as well, because the string written again ends at
            // the first zero and comes out shorter.
            return isCanonical (out.toString(), body, bodySize - 1);
        case markerInt64:
            if (bodySize != 8)
                return false;
            out = (juce::int64) juce::ByteOrder::littleEndianInt64 (body);
            return true;
        default:
            return false;
    }
}
