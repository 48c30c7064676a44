#pragma once

namespace kr
{
/** The XML of JUCE's XML-in-binary wrapper (magic number, byte count, UTF-8 text), or nullptr.

    Read with expat, iteratively, into elements and their attributes (text, comments and the
    like are not kept); the text after the root element is ignored, as JUCE's reader ignores it.
    Refused: text that is not valid UTF-8 or not well-formed XML (with the two liberties JUCE's
    parser took, below), elements nested deeper than maxDepth (a root alone is 1), a document
    type declaration, a processing instruction after the root element begins, and names with
    characters JUCE's parser did not take in a name.

    JUCE's parser, which wrote and read these chunks before, also took a gap between '<' and a
    tag's name and a bare '<' inside a quoted attribute value: both are read as JUCE read them. */
std::unique_ptr<juce::XmlElement> readXmlFromBinarySafely (const void* data, size_t size, int maxDepth = 64);
}   // namespace kr
