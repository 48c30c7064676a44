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
