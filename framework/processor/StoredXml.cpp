#include "framework/processor/StoredXml.h"

#include <cstring>
#include <vector>

namespace tessary
{

namespace
{
// Stored XML (host blobs and preset files) reaches JUCE's reader only after a scan that mirrors
// how that reader walks the text. The reader and everything that later walks the element tree
// recurse once per level of nesting, so a deeply nested document would overflow the stack of
// whatever thread reads it; and a document type declaration lets entities pull in other files
// or text that the reader then parses as further elements. This system never writes either, so
// a document with a declaration, with nesting beyond maxElementDepth, or with text the scan
// cannot follow exactly as the reader would (an unknown entity, '<' inside a tag or an attribute
// value, a processing instruction inside an element) is treated as text that does not parse.
constexpr int maxElementDepth = 64;
constexpr int64_t maxPresetFileBytes = 8 * 1024 * 1024;

bool isXmlNameChar (uint8_t c) noexcept
{
    // Bytes of multi-byte UTF-8 characters count as name characters: that can only make the scan
    // see more elements than the reader does, never fewer.
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isXmlSpace (uint8_t c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool startsWith (const uint8_t* p, const char* prefix) noexcept
{
    for (; *prefix != 0; ++p, ++prefix)
        if (*p != (uint8_t) *prefix)
            return false;
    return true;
}

bool startsWithIgnoringCase (const uint8_t* p, const char* prefix) noexcept
{
    for (; *prefix != 0; ++p, ++prefix)
        if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) *p) != (juce::juce_wchar) *prefix)
            return false;
    return true;
}

// The end of the first occurrence of the marker at or after p, or null when there is none.
const uint8_t* skipPast (const uint8_t* p, const char* marker) noexcept
{
    if (const auto* found = std::strstr (reinterpret_cast<const char*> (p), marker))
        return reinterpret_cast<const uint8_t*> (found) + std::strlen (marker);
    return nullptr;
}

// An entity at p (which points at '&'): the end of the entity, or null when it is not one of
// the five named entities or a numeric reference to a valid character.
const uint8_t* skipEntity (const uint8_t* p) noexcept
{
    ++p;
    for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        if (startsWithIgnoringCase (p, named))
            return p + std::strlen (named);

    if (*p != '#')
        return nullptr;
    ++p;

    const bool hex = (*p == 'x' || *p == 'X');
    if (hex)
        ++p;

    uint64_t code = 0;
    int digits = 0;
    for (; *p != ';'; ++p, ++digits)
    {
        const int d = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p)
                          : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
        if (d < 0 || digits >= (hex ? 8 : 12))
            return nullptr;
        code = code * (hex ? 16u : 10u) + (uint64_t) d;
    }

    if (digits == 0 || code == 0 || code > 0x10ffff)
        return nullptr;
    return p + 1;
}

// True when the text may be given to JUCE's XML reader (see above).
bool isReadableStateXml (const char* text) noexcept
{
    const auto* p = reinterpret_cast<const uint8_t*> (text);
    int depth = 0;
    bool rootOpened = false;

    while (*p != 0)
    {
        if (rootOpened && depth == 0)
            return true; // the reader stops after the root element

        if (*p == '&')
        {
            p = skipEntity (p);
            if (p == nullptr)
                return false;
            continue;
        }

        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            p = skipPast (p + 4, "-->");
            if (p == nullptr)
                return true; // the reader stops at an unterminated comment
            continue;
        }

        if (startsWith (p, "<![CDATA["))
        {
            p = skipPast (p + 9, "]]>");
            if (p == nullptr)
                return true;
            continue;
        }

        if (p[1] == '!')
            return false; // a document type or other declaration

        if (p[1] == '?')
        {
            // Inside an element, JUCE's reader loops for ever on a processing instruction that
            // text follows (it skips the instruction, then steps back before it to read the text).
            if (depth > 0)
                return false;
            p = skipPast (p + 2, "?>");
            if (p == nullptr)
                return true;
            continue;
        }

        if (p[1] == '/')
        {
            // Any closing tag ends the element being read.
            depth = juce::jmax (0, depth - 1);
            p = skipPast (p + 2, ">");
            if (p == nullptr)
                return true;
            continue;
        }

        // An element.
        ++p;
        if (! isXmlNameChar (*p))
            return false;
        if (++depth > maxElementDepth)
            return false;
        rootOpened = true;

        while (isXmlNameChar (*p))
            ++p;

        for (;;)
        {
            while (isXmlSpace (*p))
                ++p;

            if (*p == 0)
                return true;

            if (p[0] == '/' && p[1] == '>')
            {
                --depth;
                p += 2;
                break;
            }

            if (*p == '>')
            {
                ++p;
                break;
            }

            if (! isXmlNameChar (*p))
                return false;

            while (isXmlNameChar (*p))
                ++p;
            while (isXmlSpace (*p))
                ++p;
            if (*p != '=')
                return false;
            ++p;
            while (isXmlSpace (*p))
                ++p;

            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            ++p;

            while (*p != quote)
            {
                if (*p == 0)
                    return true; // the reader stops at an unterminated value
                if (*p == '<')
                    return false;
                if (*p == '&')
                {
                    p = skipEntity (p);
                    if (p == nullptr)
                        return false;
                }
                else
                {
                    ++p;
                }
            }
            ++p;
        }
    }

    return true;
}

// JUCE's ValueTree takes an attribute whose name starts with this as a binary property and
// decodes its value as "<byte count>.<base64 digits>", allocating whatever count the text names
// (a negative one wraps to nearly 2^64 bytes, and the allocation throws). This system never
// stores binary properties, so a document that holds such an attribute is treated as malformed.
constexpr const char* binaryPropertyPrefix = "base64:";

// True when an element at or below the given one has an attribute of a binary property. The
// attributes are taken from a copy, head first, since XmlElement only finds an attribute by
// walking its list from the start: looking each one up by position would cost the square of
// their number.
bool holdsBinaryProperty (const juce::XmlElement& element)
{
    juce::XmlElement copy (element);
    std::vector<juce::XmlElement*> pending { &copy };
    while (! pending.empty())
    {
        auto* e = pending.back();
        pending.pop_back();

        for (auto name = e->getAttributeName (0); name.isNotEmpty(); name = e->getAttributeName (0))
        {
            if (name.startsWith (binaryPropertyPrefix))
                return true;
            e->removeAttribute (name);
        }

        for (auto* child : e->getChildIterator())
            pending.push_back (child);
    }
    return false;
}

std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text)
{
    if (! isReadableStateXml (text.toRawUTF8()))
        return {};

    // Parsed from text: the reader has no file to resolve external entities against.
    auto element = juce::parseXML (text);

    // A name holds no entities, so an attribute of a binary property needs the prefix in the text.
    if (element != nullptr && text.contains (binaryPropertyPrefix) && holdsBinaryProperty (*element))
        return {};
    return element;
}

} // namespace

// The blob as juce::AudioProcessor::getXmlFromBinary reads it: more than 8 bytes, the magic
// "VC2!", a positive length word, then that many bytes of UTF-8 or as many as there are.
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto length = (int32_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    // JUCE's text functions assume well-formed UTF-8: a malformed sequence makes them read past
    // the end of the blob and of the text made from it.
    const auto* text = static_cast<const char*> (data) + 8;
    const int numBytes = juce::jmin (sizeInBytes - 8, (int) length);
    if (! juce::CharPointer_UTF8::isValidString (text, numBytes))
        return {};

    return parseStateXml (juce::String::fromUTF8 (text, numBytes));
}

// A preset file's document element; null when the file cannot be read, is larger than any
// preset could be, or does not parse. (JUCE reads text that is not valid UTF-8 as Windows-1252.)
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    juce::MemoryBlock data;
    if (in.readIntoMemoryBlock (data, (ssize_t) maxPresetFileBytes + 1) > (size_t) maxPresetFileBytes)
        return {};

    return parseStateXml (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
}

} // namespace tessary
