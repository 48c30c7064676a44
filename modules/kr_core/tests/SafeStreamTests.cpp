#include <gtest/gtest.h>
#include <kr_core/kr_core.h>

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

    struct Case { juce::String text; int depth; };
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
        EXPECT_EQ (kr::measureXmlNesting (c.text, 64), c.depth) << c.text;

        const auto block = xmlBlockOf (c.text);
        EXPECT_NE (kr::readXmlFromBinarySafely (block.getData(), block.getSize(), c.depth), nullptr) << c.text;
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

TEST (SafeStreams, XmlThatWouldMisleadTheParserIsRefused)
{
    const juce::String refused[] = {
        "<!DOCTYPE R [<!ENTITY e \"&e;\">]><R>&e;</R>",     // entities expand recursively
        "<R>&<a><a><a>;</R>",                                // an unknown entity named like tags is parsed as tags
        "<R>&#x",                                            // the parser steps past the end of the text
        "<R a=\"&#x41",
        "<iterV><?VetNo=\"1\"<?>aV..pa",                     // a processing instruction inside the elements: the parser never returns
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
