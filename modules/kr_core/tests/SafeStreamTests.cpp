#include <gtest/gtest.h>
#include <kr_core/kr_core.h>
#include "ValueTreeStreamViewCheck.h"
#include "support/HostileXmlChunks.h"

#include <random>

namespace
{
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::ValueTree sampleTree()
{
    juce::ValueTree root ("ROOT");
    juce::ValueTree child ("CHILD");
    child.setProperty ("INT", 7, nullptr);
    child.setProperty ("DOUBLE", 0.25, nullptr);
    child.setProperty ("INT64", (juce::int64) 1 << 40, nullptr);
    child.setProperty ("BOOL", true, nullptr);
    child.setProperty ("TEXT", "hello", nullptr);
    juce::Array<juce::var> items { 1, "two", 3.0 };
    child.setProperty ("ARRAY", items, nullptr);
    child.setProperty ("BINARY", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("EMPTY"), nullptr);
    return root;
}

juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
    {
        const auto b = (char) v;
        block.append (&b, 1);
    }
    return block;
}
}

TEST (SafeStreams, WhatJuceWritesIsReadBackUnchanged)
{
    const auto tree = sampleTree();
    const auto data = streamOf (tree);

    ASSERT_TRUE (kr::isWellFormedValueTreeStream (data.getData(), data.getSize()));
    EXPECT_TRUE (kr::readValueTreeSafely (data.getData(), data.getSize()).isEquivalentTo (tree));
}

TEST (SafeStreams, EveryTruncationAndTrailingGarbageIsRefused)
{
    const auto data = streamOf (sampleTree());

    for (size_t n = 0; n < data.getSize(); ++n)
        EXPECT_FALSE (kr::isWellFormedValueTreeStream (data.getData(), n)) << "first " << n << " bytes";

    auto longer = data;
    longer.append ("x", 1);
    EXPECT_FALSE (kr::isWellFormedValueTreeStream (longer.getData(), longer.getSize()));
}

TEST (SafeStreams, HostileCountsAndLengthsAreRefusedBeforeJuceReadsThem)
{
    const juce::MemoryBlock cases[] = {
        // "R", 0 properties, 2^31-1 children
        bytes ({ 'R', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f }),
        // "R", a negative property count
        bytes ({ 'R', 0, 0x81, 1, 0 }),
        // "R", one property "P" whose var claims 2^30 bytes of binary
        bytes ({ 'R', 0, 1, 1, 'P', 0, 4, 0, 0, 0, 0x40, 8, 0 }),
        // "R", one property "P": an array var of 2^31-1 items
        bytes ({ 'R', 0, 1, 1, 'P', 0, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0 }),
        // a compressed int claiming 5 bytes
        bytes ({ 'R', 0, 5, 1, 2, 3, 4, 5, 0 }),
        // empty type
        bytes ({ 0, 0, 0 }),
        // an int var with a short payload
        bytes ({ 'R', 0, 1, 1, 'P', 0, 3, 1, 1, 2, 0 }),
        // a string without its terminating zero
        bytes ({ 'R', 'O', 'O', 'T' }),
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (kr::isWellFormedValueTreeStream (c.getData(), c.getSize()));
        EXPECT_FALSE (kr::readValueTreeSafely (c.getData(), c.getSize()).isValid());
    }

    EXPECT_FALSE (kr::isWellFormedValueTreeStream (nullptr, 10));
}

TEST (SafeStreams, NestingDeeperThanAllowedIsRefused)
{
    juce::ValueTree root ("N");
    auto node = root;

    for (int i = 0; i < 40; ++i)
    {
        juce::ValueTree child ("N");
        node.appendChild (child, nullptr);
        node = child;
    }

    const auto data = streamOf (root);
    EXPECT_FALSE (kr::isWellFormedValueTreeStream (data.getData(), data.getSize(), 16));
    EXPECT_TRUE (kr::isWellFormedValueTreeStream (data.getData(), data.getSize(), 64));
}

TEST (SafeStreams, XmlInBinaryWrapper)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("KorrinLimiterV_1_0_2"), block);

    auto xml = kr::readXmlFromBinarySafely (block.getData(), block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KorrinLimiterV_1_0_2");

    // A byte count beyond the block reads only what is there; a zero count is no XML.
    auto bigCount = block;
    static_cast<juce::uint32*> (bigCount.getData())[1] = 0x7fffffff;
    EXPECT_NE (kr::readXmlFromBinarySafely (bigCount.getData(), bigCount.getSize()), nullptr);

    static_cast<juce::uint32*> (bigCount.getData())[1] = 0;
    EXPECT_EQ (kr::readXmlFromBinarySafely (bigCount.getData(), bigCount.getSize()), nullptr);

    // Deep nesting is refused before the recursive parser sees it.
    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";
    juce::MemoryBlock deepBlock;
    const juce::uint32 header[2] = { 0x21324356, (juce::uint32) deep.getNumBytesAsUTF8() };
    deepBlock.append (header, 8);
    deepBlock.append (deep.toRawUTF8(), deep.getNumBytesAsUTF8());
    EXPECT_EQ (kr::readXmlFromBinarySafely (deepBlock.getData(), deepBlock.getSize()), nullptr);

    EXPECT_EQ (kr::readXmlFromBinarySafely (block.getData(), 8), nullptr);

    // Malformed UTF-8 is refused: JUCE's parser would read past the end of it.
    const char badText[] = "<KorrinLimiterV_1_0_2><a b=\"\xff\xff\xff\"/></KorrinLimiterV_1_0_2>";
    juce::MemoryBlock badBlock;
    const juce::uint32 badHeader[2] = { 0x21324356, (juce::uint32) (sizeof (badText) - 1) };
    badBlock.append (badHeader, 8);
    badBlock.append (badText, sizeof (badText) - 1);
    EXPECT_EQ (kr::readXmlFromBinarySafely (badBlock.getData(), badBlock.getSize()), nullptr);
}

TEST (SafeStreams, ATreeFollowedByPaddingIsReadAndTheBytesAfterItIgnored)
{
    const auto tree = sampleTree();
    const auto data = streamOf (tree);

    for (const auto& tail : { bytes ({ 0 }), bytes ({ 0, 0, 0, 0 }), bytes ({ 'x', 1, 2 }) })
    {
        auto padded = data;
        padded.append (tail.getData(), tail.getSize());
        EXPECT_FALSE (kr::isWellFormedValueTreeStream (padded.getData(), padded.getSize()));
        EXPECT_TRUE (kr::readValueTreeSafely (padded.getData(), padded.getSize()).isEquivalentTo (tree));
    }

    // A truncated tree is no tree, whatever follows the cut.
    for (size_t n = 0; n < data.getSize(); ++n)
        EXPECT_FALSE (kr::readValueTreeSafely (data.getData(), n).isValid()) << "first " << n << " bytes";
}

TEST (SafeStreams, ChildrenBelowTheDeepestLevelAreLeftOutAndTheRestIsRead)
{
    // ROOT > KNOWN (with a property), ROOT > DEEP > N > N > ... 5000 levels, then ROOT > AFTER.
    juce::ValueTree root ("ROOT");
    juce::ValueTree known ("KNOWN");
    known.setProperty ("P", 3, nullptr);
    root.appendChild (known, nullptr);

    juce::ValueTree deep ("DEEP");
    root.appendChild (deep, nullptr);

    // Written by hand: JUCE's own writer recurses once per level.
    juce::MemoryOutputStream out;
    out.writeString ("ROOT");
    out.writeCompressedInt (0);
    out.writeCompressedInt (3);
    known.writeToStream (out);
    constexpr int levels = 5000;
    for (int i = 0; i < levels; ++i)
    {
        out.writeString (i == 0 ? "DEEP" : "N");
        out.writeCompressedInt (1);
        out.writeString ("V");
        juce::var (i).writeToStream (out);
        out.writeCompressedInt (i + 1 < levels ? 1 : 0);
    }
    juce::ValueTree after ("AFTER");
    after.setProperty ("Q", "text", nullptr);
    after.writeToStream (out);
    const auto data = out.getMemoryBlock();

    EXPECT_FALSE (kr::isWellFormedValueTreeStream (data.getData(), data.getSize(), 16));
    EXPECT_TRUE (kr::isWellFormedValueTreeStream (data.getData(), data.getSize(), levels + 1));

    const auto read = kr::readValueTreeSafely (data.getData(), data.getSize(), 16);
    ASSERT_TRUE (read.isValid());
    ASSERT_EQ (read.getNumChildren(), 3);
    EXPECT_TRUE (read.getChild (0).isEquivalentTo (known));
    EXPECT_EQ (read.getChild (2)["Q"].toString(), "text");

    // The deep branch is kept down to level 16 below the root, then cut.
    int depth = 0;
    for (auto node = read.getChild (1); node.isValid(); node = node.getChild (0))
    {
        EXPECT_EQ ((int) node["V"], depth);
        ++depth;
    }
    EXPECT_EQ (depth, 16);

    // A truncated deep branch is still refused whole.
    EXPECT_FALSE (kr::readValueTreeSafely (data.getData(), data.getSize() / 2, 16).isValid());
}

TEST (SafeStreams, APropertyWhoseArraysNestTooDeepIsLeftOut)
{
    juce::var nested (1);
    for (int i = 0; i < 40; ++i)
        nested = juce::Array<juce::var> { nested };

    juce::ValueTree root ("ROOT");
    root.setProperty ("DEEP", nested, nullptr);
    root.setProperty ("FLAT", juce::Array<juce::var> { 1, 2 }, nullptr);
    root.setProperty ("N", 5, nullptr);
    const auto data = streamOf (root);

    const auto read = kr::readValueTreeSafely (data.getData(), data.getSize(), 16);
    ASSERT_TRUE (read.isValid());
    EXPECT_FALSE (read.hasProperty ("DEEP"));
    EXPECT_EQ (read["FLAT"].size(), 2);
    EXPECT_EQ ((int) read["N"], 5);
}

namespace
{
juce::MemoryBlock xmlBlockOf (const juce::String& text)
{
    juce::MemoryBlock block;
    const juce::uint32 header[2] = { 0x21324356, (juce::uint32) text.getNumBytesAsUTF8() };
    block.append (header, 8);
    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return block;
}

int elementDepth (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, elementDepth (*child));
    return deepest + 1;
}

/** Where the elements and attributes of read (which keeps no text) and JUCE's parsed differ. */
juce::String elementDifference (const juce::XmlElement& read, const juce::XmlElement& parsed)
{
    if (read.getTagName() != parsed.getTagName())
        return read.getTagName() + " is " + parsed.getTagName();

    if (read.getNumAttributes() != parsed.getNumAttributes())
        return read.getTagName() + ": " + juce::String (read.getNumAttributes()) + " attributes";

    for (int i = 0; i < read.getNumAttributes(); ++i)
        if (read.getAttributeName (i) != parsed.getAttributeName (i) || read.getAttributeValue (i) != parsed.getAttributeValue (i))
            return read.getTagName() + ": " + read.getAttributeName (i) + "=" + read.getAttributeValue (i);

    std::vector<const juce::XmlElement*> children;
    for (auto* child : parsed.getChildIterator())
        if (! child->isTextElement())
            children.push_back (child);

    if ((size_t) read.getNumChildElements() != children.size())
        return read.getTagName() + ": " + juce::String (read.getNumChildElements()) + " children";

    for (int i = 0; i < read.getNumChildElements(); ++i)
        if (const auto difference = elementDifference (*read.getChildElement (i), *children[(size_t) i]); difference.isNotEmpty())
            return difference;

    return {};
}
}

TEST (SafeStreams, XmlNestingIsMeasuredAsTheParserNests)
{
    juce::String presets;
    for (int i = 0; i < 64; ++i)
        presets << "<Preset presetNo=\"" << i << "\"><Values paramNo_0=\"0.5\" paramNo_18=\"0\"/></Preset>\n";

    juce::String siblings;
    for (int i = 0; i < 70; ++i)
        siblings << "<x/>";

    juce::String manyComments;
    for (int i = 0; i < 100; ++i)
        manyComments << "<!-- <a><b><c> -->";

    struct Case
    {
        juce::String text;
        int depth;
    };
    const Case cases[] = {
        { "<R/>", 1 },
        { "<R></R>", 1 },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R><MenuSettings a=\"1\"/>" + presets + "</R>", 3 },
        { "<R>" + siblings + "</R>", 2 },
        { "<R>" + manyComments + "<x/></R>", 2 },
        { "<R><![CDATA[<a><b><c><d>]]><x/></R>", 2 },
        { "<R a=\"<b><c><d>\" b='<e>' c=\"/>\"><x y=\"&lt;&#60;&#x3c;<z>\"/></R>", 2 },
        { "<!-- <a> --><?x <b>?>\n<R>\n  text &amp; more <y>t</y>\n</R>", 2 },
        { "<R><a><b><c/></b></a><a/></R>", 4 },
        { "< R><a/></R>", 2 },
    };

    for (const auto& c : cases)
    {
        auto parsed = juce::parseXML (c.text);
        ASSERT_NE (parsed, nullptr) << c.text;
        EXPECT_EQ (elementDepth (*parsed), c.depth) << c.text;

        const auto block = xmlBlockOf (c.text);
        const auto read = kr::readXmlFromBinarySafely (block.getData(), block.getSize(), c.depth);
        ASSERT_NE (read, nullptr) << c.text;
        EXPECT_EQ (elementDepth (*read), c.depth) << c.text;
        EXPECT_EQ (elementDifference (*read, *parsed), "") << c.text;
        EXPECT_EQ (kr::readXmlFromBinarySafely (block.getData(), block.getSize(), c.depth - 1), nullptr) << c.text;
    }
}

TEST (SafeStreams, AnXmlDeclarationBeforeTheRootIsRead)
{
    const auto block = xmlBlockOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><R a=\"1\"><C/></R>");
    const auto xml = kr::readXmlFromBinarySafely (block.getData(), block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("R"));
    EXPECT_EQ (xml->getNumChildElements(), 1);
}

TEST (SafeStreams, TextAfterTheRootElementIsIgnored)
{
    // As JUCE's parser ignored it: the document ends with its root element.
    for (const auto* text : { "<R a=\"1\"><C/></R> <junk", "<R a=\"1\"><C/></R><R/>" })
    {
        const auto block = xmlBlockOf (text);
        const auto xml = kr::readXmlFromBinarySafely (block.getData(), block.getSize());
        ASSERT_NE (xml, nullptr) << text;
        EXPECT_EQ (xml->getStringAttribute ("a"), "1");
        EXPECT_EQ (xml->getNumChildElements(), 1);
    }
}

TEST (SafeStreams, XmlThatJuceRefusedStaysRefused)
{
    const char* const refused[] = {
        "\xef\xbb\xbf<R/>",   // a byte-order mark: no white space to JUCE's parser
        "<R\xc2\xb7/>",       // characters of a name to XML but not to JUCE's parser
        "<R a\xcc\x81=\"1\"/>",
        "<R>< ?pi x?></R>",   // a gap after '<' is taken before a name only
        "<R>< !-- c --></R>",
        "< ?xml version=\"1.0\"?><R/>",
        "<R a=\"<?\"/>",   // "<?" anywhere inside the root element
        "<R><!-- <? --></R>",
        "<R a=\"x\"/",   // cut short
    };

    for (const auto* text : refused)
    {
        const auto block = xmlBlockOf (text);
        EXPECT_EQ (kr::readXmlFromBinarySafely (block.getData(), block.getSize()), nullptr) << text;
    }
}

TEST (SafeStreams, XmlThatWouldMisleadTheParserIsRefused)
{
    const juce::String refused[] = {
        "<!DOCTYPE R [<!ENTITY e \"&e;\">]><R>&e;</R>",   // entities expand recursively
        "<R>&<a><a><a>;</R>",                             // an unknown entity named like tags is parsed as tags
        "<R>&#x",                                         // the parser steps past the end of the text
        "<R a=\"&#x41",
        "<iterV><?VetNo=\"1\"<?>aV..pa",   // a processing instruction inside the elements: the parser never returns
        "<?xml version=\"1.0\"?><R><?pi x?></R>",
    };

    for (const auto& text : refused)
    {
        const auto block = xmlBlockOf (text);
        EXPECT_EQ (kr::readXmlFromBinarySafely (block.getData(), block.getSize()), nullptr) << text;
    }

    // An entity without its ';' fails the parser anyway, after a search of the rest of the text
    // for each '&': refused before that search.
    const auto ampersands = "<R>" + juce::String::repeatedString ("&", 200000) + "</R>";

    for (const auto& text : { juce::String ("<R>a & b</R>"), juce::String ("<R a=\"&x\"/>"), ampersands })
    {
        if (text.length() < 100)
        {
            EXPECT_EQ (juce::parseXML (text), nullptr) << text;
        }

        const auto block = xmlBlockOf (text);
        EXPECT_EQ (kr::readXmlFromBinarySafely (block.getData(), block.getSize()), nullptr) << text.substring (0, 40);
    }
}

namespace
{
/** Whether JUCE's global string pool holds the name. Asking adds it, so ask once per name: a
    name the pool lacks is stored as the very string asked with. */
bool isInStringPool (const juce::String& name)
{
    const juce::String asked (name.toRawUTF8());
    return juce::StringPool::getGlobalPool().getPooledString (asked).getCharPointer() != asked.getCharPointer();
}
}

TEST (SafeStreams, XmlBeyondWhatTheFormatHoldsIsRefusedBeforeAnyNameIsPooled)
{
    using Limits = kr::XmlChunkLimits;
    using krtest::XmlShape;
    const auto text = [] (const XmlShape& shape) { return krtest::xmlTextOf (shape); };

    // The old format at its fullest: settings, and a preset for each snapshot with every value.
    std::string oldFormat = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorrinLimiterV_1_0_2><MenuSettings";
    for (const auto* setting : { "sttngMainWindowView", "sttngMeasureSource", "sttngMainLimiterRmsPeak", "sttngMainLimiterPeakHoldTime",
                                 "sttngKMeterRMSMode", "sttngKMeterKMode", "sttngKMeterPeakHoldTime", "sttngHistoryGraphLength",
                                 "sttngHistoryGraphRmsPeakSelect", "sttngHistoryGraphShowLevel", "sttngHistoryGraphShowLevelFill",
                                 "sttngHistoryGraphShowClip", "sttngHistoryGraphShowGR" })
        oldFormat += std::string (" ") + setting + "=\"1\"";
    oldFormat += "/>";
    for (int k = 0; k < 32; ++k)
    {
        oldFormat += "<Preset presetNo=\"" + std::to_string (k) + "\"><Values";
        for (int i = 0; i < 19; ++i)
            oldFormat += " paramNo_" + std::to_string (i) + "=\"0.123456789\"";
        oldFormat += "/></Preset>";
    }
    oldFormat += "</KorrinLimiterV_1_0_2>";

    // Every text below gets one more element with one attribute, first in the root, whose
    // names are new to the pool.
    const auto perElement = (size_t) Limits::attributesOnOneElement;
    const auto elements = (size_t) Limits::elements - 2;
    static_assert (Limits::attributes - 1 == 127 * 129, "the attributes' bound, less the new one, as elements of one size");
    const auto fitted = text ({ Limits::attributes / perElement - 1, perElement, false, true, 52 });

    struct Case
    {
        const char* what;
        std::string text;
        bool taken;
    };
    const Case cases[] = {
        { "the old format", oldFormat, true },
        { "attributes on one element, at the bound", text ({ 1, perElement, false, true, 0 }), true },
        { "one attribute more on one element", text ({ 1, perElement + 1, false, true, 0 }), false },
        { "elements, at the bound", text ({ elements, 0, false, false, 0 }), true },
        { "one element more", text ({ elements + 1, 0, false, false, 0 }), false },
        { "distinct element names, at the bound", text ({ elements, 0, true, false, 0 }), true },
        { "one distinct element name more", text ({ elements + 1, 0, true, false, 0 }), false },
        { "attributes, at the bound", text ({ 127, 129, false, true, 0 }), true },
        { "attributes, beyond the bound", text ({ 128, 128, false, true, 0 }), false },
        { "elements at the bound with attributes", text ({ elements, 3, false, false, 0 }), true },
        // About 1 MiB, the largest chunk taken.
        { "100,000 distinct attributes on one element", text ({ 1, 100000, false, true, 0 }), false },
        { "120,000 distinct element names", text ({ 120000, 0, true, false, 0 }), false },
        { "250,000 elements", text ({ 250000, 0, false, false, 0 }), false },
        { "4,000 elements of 25 distinct attributes", text ({ 4000, 25, false, true, 0 }), false },
        { "attributes filling 1 MiB", fitted, true },
        // Refused only at their end, after all their names were read.
        { "cut short", fitted.substr (0, fitted.size() - 1), false },
        { "a name JUCE refused, last", fitted.substr (0, fitted.size() - 23) + "<a\xc2\xb7/></KorrinLimiterV_1_0_2>", false },
    };

    for (const auto& c : cases)
    {
        const auto suffix = juce::Uuid().toString();
        const auto elementName = "probeElement_" + suffix, attributeName = "probeAttribute_" + suffix;
        auto probed = c.text;
        const auto rootEnd = probed.find ('>', probed.find ("<KorrinLimiterV_1_0_2")) + 1;
        probed.insert (rootEnd, ("<" + elementName + " " + attributeName + "=\"1\"/>").toStdString());
        ASSERT_LE (probed.size(), (size_t) 1 << 20) << c.what;

        // The pool drops unused names in a collection of its own at most every 30 s: collected
        // now, it keeps until asked any name the reading left there.
        juce::StringPool::getGlobalPool().garbageCollect();
        const auto chunk = krtest::xmlChunkOf (probed);
        const auto read = kr::readXmlFromBinarySafely (chunk.data(), chunk.size());

        EXPECT_EQ (read != nullptr, c.taken) << c.what;
        EXPECT_EQ (isInStringPool (elementName), c.taken) << c.what;
        EXPECT_EQ (isInStringPool (attributeName), c.taken) << c.what;

        if (read != nullptr)
        {
            const auto parsed = juce::parseXML (juce::String::fromUTF8 (probed.data(), (int) probed.size()));
            ASSERT_NE (parsed, nullptr) << c.what;
            EXPECT_EQ (elementDifference (*read, *parsed), "") << c.what;
        }
    }
}

TEST (SafeStreams, XmlWhoseTextIsNotWellFormedUtf8IsRefused)
{
    struct Case
    {
        const char* text;
        const char* value;   // nullptr: refused
    };
    const Case cases[] = {
        { "<R a=\"&#x20AC;&#65;\"/>", "\xe2\x82\xac\x41" },   // references to characters
        { "<R a=\"&#x1F3B5;\"/>", "\xf0\x9f\x8e\xb5" },
        { "<R a=\"\xc3\xa9\"/>", "\xc3\xa9" },
        // The text is UTF-8, whatever its declaration says.
        { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R a=\"\xc3\xa9\"/>", "\xc3\xa9" },
        { "<R a=\"&#x110000;\"/>", nullptr },   // beyond Unicode
        { "<R a=\"&#7000000007;\"/>", nullptr },
        { "<R a=\"&#xD800;\"/>", nullptr },   // a surrogate
        // Leading zeros: JUCE's parser read up to 8 hexadecimal or 12 decimal digits, and
        // something else after them.
        { "<R a=\"&#x0000003c;\"/>", "<" },
        { "<R a=\"&#x00000003c;\"/>", nullptr },
        { "<R a=\"&#000000000060;\"/>", "<" },
        { "<R a=\"&#0000000000060;\"/>", nullptr },
        { "<R>&#x7FFFFFFF;</R>", nullptr },   // in text
        { "<R a=\"\xc0\xa0\"/>", nullptr },   // overlong, which JUCE's own check lets by
        { "<R a=\"\xf5\x80\x80\x80\"/>", nullptr },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) std::strlen (c.text) + 1);
        out.write (c.text, std::strlen (c.text) + 1);
        out.flush();

        const auto xml = kr::readXmlFromBinarySafely (block.getData(), block.getSize());
        ASSERT_EQ (xml != nullptr, c.value != nullptr) << c.text;

        if (xml != nullptr)
        {
            EXPECT_EQ (xml->getStringAttribute ("a"), juce::String::fromUTF8 (c.value)) << c.text;
        }
    }
}

//==============================================================================
namespace
{
juce::var nestedArray (int levels)
{
    juce::var v (1);
    for (int i = 0; i < levels; ++i)
        v = juce::Array<juce::var> { v, i };
    return v;
}

/** A tree shaped like a saved state: many small nodes of three properties. */
juce::ValueTree stateLikeTree()
{
    juce::ValueTree root ("STATE");

    for (int k = 0; k < 4; ++k)
    {
        juce::ValueTree group ("GROUP");
        group.setProperty ("NO", k, nullptr);

        for (int i = 0; i < 5; ++i)
        {
            juce::ValueTree item ("ITEM");
            item.setProperty ("NAME", "item " + juce::String (i), nullptr);
            item.setProperty ("ID", i, nullptr);
            item.setProperty ("VALUE", k + i / 10.0, nullptr);
            group.appendChild (item, nullptr);
        }

        root.appendChild (group, nullptr);
    }

    juce::ValueTree settings ("SETTINGS");
    settings.setProperty ("FLAG", true, nullptr);
    settings.setProperty ("OFF", false, nullptr);
    settings.setProperty ("BIG", -((juce::int64) 1 << 40), nullptr);
    settings.setProperty ("NOTHING", juce::var(), nullptr);
    root.appendChild (settings, nullptr);
    return root;
}
}

TEST (ValueTreeStreamView, ReadsWhatTheBuiltTreeHolds)
{
    // 'S' written as the overlong two-byte sequence C1 93: JUCE decodes it to 'S'.
    const std::string overlongSnapshot = "\xc1\x93NAPSHOT";

    krtest::RawNode repeated { "ROOT", { { "A", 1 }, { "B", "text" }, { "A", 2.5 }, { "A", juce::var() } }, { { "CHILD", { { "X", true }, { "X", false } }, {} } } };
    krtest::RawNode unusualNames { "R\xc3\xa9SUM\xc3\xa9", { { "caf\xc3\xa9", 1 }, { "\xc1\x93", 2 }, { "S", 3 } }, { { overlongSnapshot, { { "\xc1\x93NAP_NO", 4 } }, {} }, { "SNAPSHOT", {}, {} } } };
    krtest::RawNode deepArrays { "ROOT", { { "OK", nestedArray (3) }, { "DEEP", nestedArray (40) }, { "DEEP", 9 }, { "N", 1 } }, { { "C", { { "EDGE", nestedArray (14) }, { "OVER", nestedArray (15) } }, {} } } };
    krtest::RawNode kinds { "ROOT", { { "INT", -7 }, { "I64", (juce::int64) 1 << 50 }, { "D", -0.0 }, { "T", true }, { "F", false }, { "S", "" }, { "B", juce::var (juce::MemoryBlock ("\0\1", 2)) }, { "ARR", juce::Array<juce::var> {} } }, {} };

    // A chain of 30 nodes, each with an array property as deep as its level allows and one more.
    krtest::RawNode chain { "N0", {}, {} };
    {
        auto* n = &chain;
        for (int i = 1; i < 30; ++i)
        {
            n->properties = { { "FITS", nestedArray (std::max (0, 16 - i)) }, { "TOO DEEP", nestedArray (17 - i) } };
            n->children.push_back ({ "N" + std::to_string (i), {}, {} });
            n = &n->children.back();
        }
    }

    const juce::MemoryBlock streams[] = {
        streamOf (sampleTree()),
        streamOf (stateLikeTree()),
        repeated.stream(),
        unusualNames.stream(),
        deepArrays.stream(),
        kinds.stream(),
        chain.stream(),
        streamOf (juce::ValueTree ("LEAF")),
    };

    for (size_t c = 0; c < std::size (streams); ++c)
    {
        for (int maxDepth : { 0, 1, 2, 5, 16, 64 })
        {
            const auto& data = streams[c];
            EXPECT_TRUE (kr::readValueTreeSafely (data.getData(), data.getSize(), maxDepth).isValid()) << c;
            EXPECT_EQ (krtest::describeViewDifference (data.getData(), data.getSize(), maxDepth), "")
                << "stream " << c << ", depth " << maxDepth;

            // Bytes after the tree are ignored, as the tree's reader ignores them.
            auto padded = data;
            padded.append ("\0\0x", 3);
            EXPECT_EQ (krtest::describeViewDifference (padded.getData(), padded.getSize(), maxDepth), "")
                << "stream " << c << " padded, depth " << maxDepth;
        }
    }

    // Spot checks of what the comparison relies on.
    const auto data = repeated.stream();
    const kr::ValueTreeStreamView view (data.getData(), data.getSize());
    const auto root = view.getRoot();
    ASSERT_TRUE (root.isValid());
    EXPECT_TRUE (root.getProperty ("A").isVoid());
    EXPECT_TRUE (root.hasProperty ("A"));
    EXPECT_EQ (root.getProperty ("B").toString(), "text");
    EXPECT_FALSE ((*root.begin()).getProperty ("X", true));

    const auto names = unusualNames.stream();
    const kr::ValueTreeStreamView unusual (names.getData(), names.getSize());
    const auto tree = kr::readValueTreeSafely (names.getData(), names.getSize());
    EXPECT_EQ ((*unusual.getRoot().begin()).hasType ("SNAPSHOT"), tree.getChild (0).hasType ("SNAPSHOT"));
    EXPECT_EQ ((int) (*unusual.getRoot().begin()).getProperty ("SNAP_NO", -1), (int) tree.getChild (0).getProperty ("SNAP_NO", -1));
    EXPECT_EQ ((int) unusual.getRoot().getProperty ("S"), (int) tree["S"]);

    // Names asked for in any bytes, read as JUCE reads them.
    const auto plain = streamOf (stateLikeTree());
    const kr::ValueTreeStreamView plainView (plain.getData(), plain.getSize());
    EXPECT_TRUE ((*plainView.getRoot().begin()).hasType ("\xc1\x87ROUP"));   // 'G' overlong
    EXPECT_FALSE ((*plainView.getRoot().begin()).hasType ("\xc7\xc7ROUP"));
    EXPECT_EQ ((int) (*plainView.getRoot().begin()).getProperty ("\xc1\x8e\xc1\x8f", -1), 0);   // "NO"
    EXPECT_FALSE ((*plainView.getRoot().begin()).hasProperty ("\xc1\x8e\xc1"));

    // "VALUE" in three-byte sequences: far longer than the text it reads as.
    const auto firstItem = *(*plainView.getRoot().begin()).begin();
    EXPECT_EQ ((double) firstItem.getProperty ("\xe0\x81\x96\xe0\x81\x81\xe0\x81\x8c\xe0\x81\x95\xe0\x81\x85", -1.0), 0.0);

    const auto deep = deepArrays.stream();
    const kr::ValueTreeStreamView deepView (deep.getData(), deep.getSize());
    EXPECT_EQ ((int) deepView.getRoot().getProperty ("DEEP"), 9);   // the too-deep value is left out, the later one kept
}

TEST (ValueTreeStreamView, BytesThatAreNoTreeGiveAnInvalidRoot)
{
    const auto data = streamOf (stateLikeTree());

    for (size_t n = 0; n < data.getSize(); n += 7)
    {
        const kr::ValueTreeStreamView view (data.getData(), n);
        EXPECT_FALSE (view.getRoot().isValid()) << "first " << n << " bytes";
        EXPECT_EQ (view.getRoot().getNumChildren(), 0);
        EXPECT_FALSE (view.getRoot().hasProperty ("ID"));
        EXPECT_TRUE (view.getRoot().getProperty ("ID", 3).equalsWithSameType (3));
        EXPECT_FALSE (view.getRoot().begin() != view.getRoot().end());
    }

    EXPECT_FALSE (kr::ValueTreeStreamView (nullptr, 10).getRoot().isValid());
    EXPECT_FALSE (kr::ValueTreeStreamView (data.getData(), data.getSize(), -1).getRoot().isValid());
    EXPECT_FALSE (kr::ValueTreeStreamView (bytes ({ 0, 0, 0 }).getData(), 3).getRoot().isValid());
}

TEST (ValueTreeStreamView, AgreesWithTheBuiltTreeOnDamagedStreams)
{
    // Deterministic damage: single bytes changed, runs cut out, counts bumped.
    const juce::MemoryBlock originals[] = { streamOf (sampleTree()), streamOf (stateLikeTree()) };
    std::mt19937 random (20261214);
    int stillValid = 0;

    for (const auto& original : originals)
    {
        for (int round = 0; round < 3000; ++round)
        {
            auto data = original;
            auto* b = static_cast<juce::uint8*> (data.getData());
            const auto at = random() % data.getSize();

            switch (round % 3)
            {
                case 0: b[at] = (juce::uint8) random(); break;
                case 1: b[at] = (juce::uint8) (b[at] + 1); break;
                case 2: data.removeSection (at, 1 + random() % 4); break;
            }

            const kr::ValueTreeStreamView view (data.getData(), data.getSize());
            stillValid += view.getRoot().isValid() ? 1 : 0;
            ASSERT_EQ (krtest::describeViewDifference (data.getData(), data.getSize()), "") << "round " << round;
        }
    }

    // Enough damaged streams stay readable for the comparison to mean something.
    EXPECT_GT (stillValid, 500);
}

// JUCE keeps a string's bytes as they come but steps through them by lead bytes alone, so a
// malformed sequence would make later reads of the value run past its block: such streams are
// refused whole, by both readers, and well-formed text of any length per character is read.
TEST (SafeStreams, StringsThatAreNotWellFormedUtf8AreRefused)
{
    struct Case
    {
        const char* find;
        const char* replacement;
        bool accepted;
    };

    const Case cases[] = {
        { "hello", "h\xc3\xa9lo", true },         // two-byte character
        { "hello", "\xe2\x82\xac!!", true },      // three-byte character
        { "hello", "\xf0\x9f\x8e\xb5!", true },   // four-byte character
        { "hello", "\xf0hell", false },           // lead byte without its continuation
        { "hello", "hell\xe3", false },           // cut short by the terminator
        { "hello", "\xc0\x80llo", false },        // overlong
        { "hello", "\xed\xa0\x80lo", false },     // surrogate
        { "hello", "\xffhell", false },           // no lead byte at all
        { "two", "\xf4wo", false },               // inside an array
    };

    const auto original = streamOf (sampleTree());

    for (const auto& c : cases)
    {
        auto data = original;
        const std::string bytes (c.find);
        auto* begin = static_cast<char*> (data.getData());
        auto* end = begin + data.getSize();
        auto* at = std::search (begin, end, bytes.begin(), bytes.end());
        ASSERT_NE (at, end) << c.replacement;
        std::memcpy (at, c.replacement, std::strlen (c.replacement));

        const auto tree = kr::readValueTreeSafely (data.getData(), data.getSize(), 16);
        const kr::ValueTreeStreamView view (data.getData(), data.getSize(), 16);
        EXPECT_EQ (tree.isValid(), c.accepted) << c.replacement;
        EXPECT_EQ (view.getRoot().isValid(), c.accepted) << c.replacement;

        if (c.accepted)
        {
            EXPECT_EQ (tree.getChild (0)["TEXT"].toString(), juce::String::fromUTF8 (c.replacement));
        }
    }
}
