#pragma once

#include "KrValueTreeStreamChecker.h"

namespace kr
{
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
    using NodeRecord = ValueTreeStreamChecker::NodeRecord;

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
}   // namespace kr
