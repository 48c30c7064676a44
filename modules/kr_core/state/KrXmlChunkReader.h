#pragma once

namespace kr
{
/** The XML of JUCE's XML-in-binary wrapper (magic number, byte count, UTF-8 text), or nullptr.

    Read with expat, iteratively, into elements and their attributes (text, comments and the
    like are not kept); the text after the root element is ignored, as JUCE's reader ignores it.
    Refused: text that is not valid UTF-8 or not well-formed XML (with the two liberties JUCE's
    parser took, below), elements nested deeper than maxDepth (a root alone is 1), a document
    type declaration, a processing instruction after the root element begins, names with
    characters JUCE's parser did not take in a name, and more elements or attributes than
    XmlChunkLimits allows.

    JUCE's parser, which wrote and read these chunks before, also took a gap between '<' and a
    tag's name and a bare '<' inside a quoted attribute value: both are read as JUCE read them. */
std::unique_ptr<juce::XmlElement> readXmlFromBinarySafely (const void* data, size_t size, int maxDepth = 64);

/** What a chunk may hold, beyond which it is refused whole. A chunk of the old format holds a
    root, its settings and a preset of two elements for each of the 32 snapshots: 66 elements,
    at most 19 attributes on one of them and about 650 in all. The bounds leave a wide margin
    over that and keep the cost of JUCE's elements in proportion to the chunk's size: an
    element's attributes are a list that each addition searches, and every name enters JUCE's
    global string pool, a sorted array. The whole text is read and checked before any element
    is made, so nothing of a refused chunk reaches the pool. */
struct XmlChunkLimits
{
    static constexpr int elements = 4096;
    static constexpr int attributesOnOneElement = 256;
    static constexpr int attributes = 16384;
};
}   // namespace kr
