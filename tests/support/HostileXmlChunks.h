#pragma once

// XML chunks of the shapes that cost a reader most for their size: many attributes on one
// element, many elements, many distinct names, as text and in the wrapper the old versions stored.
// The tests and the state benchmark build them alike.

#include <cstdint>
#include <string>
#include <vector>

namespace krtest
{
/** Children of the old root, each <name attributes.../>. */
struct XmlShape
{
    size_t elements = 1;                  // children of the root
    size_t attributesPerElement = 0;
    bool distinctElementNames = false;    // else every child is <e>
    bool distinctAttributeNames = false;  // across the whole document, else a0, a1, ... in each
    size_t valueBytes = 0;                // each attribute's value, of 'v'
};

/** A short name that no other number gives: the prefix, then the number in base 36. */
inline std::string numberedName (char prefix, size_t n)
{
    std::string digits;

    do
    {
        digits += "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
        n /= 36;
    } while (n != 0);

    return prefix + std::string (digits.rbegin(), digits.rend());
}

inline std::string xmlTextOf (const XmlShape& shape)
{
    std::string text = "<KorrinLimiterV_1_0_2>";
    const std::string value (shape.valueBytes, 'v');
    size_t attribute = 0;

    for (size_t e = 0; e < shape.elements; ++e)
    {
        text += '<';
        text += shape.distinctElementNames ? numberedName ('e', e) : std::string ("e");

        for (size_t a = 0; a < shape.attributesPerElement; ++a)
        {
            text += ' ';
            text += numberedName ('a', shape.distinctAttributeNames ? attribute++ : a);
            text += "=\"";
            text += value;
            text += '"';
        }

        text += "/>";
    }

    return text + "</KorrinLimiterV_1_0_2>";
}

/** The text in JUCE's XML-in-binary wrapper (the byte count leaves out the closing zero), as
    the old versions stored it. */
inline std::vector<unsigned char> xmlChunkOf (const std::string& text)
{
    std::vector<unsigned char> chunk;
    const auto put = [&chunk] (uint32_t v) {
        for (int i = 0; i < 4; ++i)
            chunk.push_back ((unsigned char) (v >> (8 * i)));
    };

    put (0x21324356);
    put ((uint32_t) text.size());
    chunk.insert (chunk.end(), text.begin(), text.end());
    chunk.push_back (0);
    return chunk;
}
}   // namespace krtest
