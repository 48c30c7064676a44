#pragma once

/** Readers for bytes that come from outside (a host's project file, a preset on disk).

    JUCE's ValueTree::readFromStream trusts the counts it reads: a hostile count reserves memory
    or loops without bound, and deep nesting recurses without limit. These functions check the
    whole stream against the bytes actually present first, without recursion, and only then
    build the tree, down to a bounded depth. */
namespace kr
{
/** True when the bytes are exactly one value-tree stream as ValueTree::writeToStream writes
    it (nothing after it), with every count and length inside the data and nesting no
    deeper than maxDepth. */
bool isWellFormedValueTreeStream (const void* data, size_t size, int maxDepth = 16);

/** The tree that the bytes begin with, or an invalid tree when they don't begin with a
    complete, well-formed stream (at any depth). Bytes after the tree are ignored, as JUCE's
    reader ignores them (hosts pad chunks). Children nested deeper than maxDepth below the
    root, and properties whose arrays nest deeper than that, are left out. */
juce::ValueTree readValueTreeSafely (const void* data, size_t size, int maxDepth = 16);

/** The tree of readValueTreeSafely, read in place instead of built: the same checks, the same
    depth limit, each property as the built tree would hold it (a repeated name keeps its last
    value), names compared as juce::Identifier compares them. For readers that want a few
    values of a large tree, at a small part of the cost of building it. The view refers to
    the bytes, which must outlive it. */
class ValueTreeStreamView
{
public:
    ValueTreeStreamView (const void* data, size_t size, int maxDepth = 16);

    class Node;

    /** The root; an invalid node when the bytes hold no tree that readValueTreeSafely reads. */
    Node getRoot() const noexcept;

    class Node
    {
    public:
        Node() = default;

        bool isValid() const noexcept { return view != nullptr; }
        bool hasType (const char* type) const;
        juce::Identifier getType() const;

        int getNumChildren() const noexcept;

        bool hasProperty (const char* name) const;
        juce::var getProperty (const char* name, const juce::var& fallback = {}) const;

        /** The property's value, or nothing when the node has no such property. */
        std::optional<juce::var> getPropertyIfPresent (const char* name) const;

        /** Up to 8 properties in one pass: values[i] as getPropertyIfPresent (names[i]). */
        void getProperties (std::initializer_list<const char*> names, std::optional<juce::var>* values) const;

        /** The properties the built tree would hold, repeats included, in stream order. */
        void forEachProperty (const std::function<void (const juce::Identifier&, const juce::var&)>& visit) const;

        class Iterator
        {
        public:
            Node operator*() const noexcept { return { view, index }; }
            Iterator& operator++() noexcept;
            bool operator!= (const Iterator& other) const noexcept { return remaining != other.remaining; }

        private:
            friend class Node;
            Iterator (const ValueTreeStreamView* v, int i, int n) noexcept : view (v), index (i), remaining (n) {}
            const ValueTreeStreamView* view = nullptr;
            int index = 0, remaining = 0;
        };

        Iterator begin() const noexcept { return { view, index + 1, getNumChildren() }; }
        Iterator end() const noexcept { return { view, 0, 0 }; }

    private:
        friend class ValueTreeStreamView;
        Node (const ValueTreeStreamView* v, int i) noexcept : view (v), index (i) {}

        /** Position of the named property's value in the stream, or npos. */
        size_t find (const char* name) const;
        void find (const char* const* names, size_t numNames, size_t* positions) const;

        const ValueTreeStreamView* view = nullptr;
        int index = 0;
    };

    /** Where a node's bytes are: the tree is walked once, when the view is made. */
    struct NodeRecord
    {
        size_t type = 0, typeLength = 0, properties = 0;
        int numProperties = 0, numChildren = 0, subtreeSize = 1, depth = 0;
    };

private:
    static constexpr size_t npos = std::numeric_limits<size_t>::max();

    juce::var valueAt (size_t position) const;
    /** Whether the text at position (length bytes, ascii when plain ASCII) names name. */
    bool nameMatches (size_t position, size_t length, bool ascii, const char* name, size_t nameLength, bool nameAscii) const;

    const juce::uint8* data;
    size_t size;
    int maxDepth;
    std::vector<NodeRecord> nodes;

    // Its nodes point to it.
    JUCE_DECLARE_NON_COPYABLE (ValueTreeStreamView)
};

/** The XML of JUCE's XML-in-binary wrapper (magic number, byte count, UTF-8 text), or
    nullptr. Refused before JUCE's recursive parser sees it: text that is not valid UTF-8,
    elements nested deeper than maxDepth (as that parser nests them: comments, CDATA,
    processing instructions, self-closing tags and quoted attribute values don't count),
    a document type declaration, and the few constructs that make the parser recurse on
    its own or read past the text. */
std::unique_ptr<juce::XmlElement> readXmlFromBinarySafely (const void* data, size_t size, int maxDepth = 64);

/** The element nesting that JUCE's XML parser reaches for this text (a root element alone
    is 1), stopping once it is above limit; a value above limit when the text is refused. */
int measureXmlNesting (const juce::String& text, int limit);
}
