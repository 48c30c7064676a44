#pragma once

// Compares what kr::ValueTreeStreamView reads in place with the tree kr::readValueTreeSafely builds
// from the same bytes, and writes streams by hand; shared by the unit tests and the chunk fuzzer.

#include <kr_core/kr_core.h>

#include <string>
#include <vector>

namespace krtest
{
/** A node written by hand, for what a ValueTree cannot hold: repeated property names, names
    and types in any bytes, properties in any order. */
struct RawNode
{
    std::string type;
    std::vector<std::pair<std::string, juce::var>> properties;
    std::vector<RawNode> children;

    void writeTo (juce::OutputStream& out) const
    {
        out.write (type.c_str(), type.size() + 1);
        out.writeCompressedInt ((int) properties.size());

        for (const auto& [name, value] : properties)
        {
            out.write (name.c_str(), name.size() + 1);
            value.writeToStream (out);
        }

        out.writeCompressedInt ((int) children.size());

        for (const auto& c : children)
            c.writeTo (out);
    }

    juce::MemoryBlock stream() const
    {
        juce::MemoryOutputStream out;
        writeTo (out);
        return out.getMemoryBlock();
    }
};

/** The bytes JUCE writes for a value, so that arrays and binary compare by content. */
inline juce::MemoryBlock bytesOfVar (const juce::var& v)
{
    juce::MemoryOutputStream out;
    v.writeToStream (out);
    return out.getMemoryBlock();
}

/** Empty when the view's node and the tree hold the same: validity, type, properties (as the
    tree keeps them, and as looked up by name), and children, all the way down. Otherwise where
    they first differ. */
inline juce::String describeViewDifference (const kr::ValueTreeStreamView::Node& node, const juce::ValueTree& tree,
                                            const juce::String& path = "root")
{
    if (node.isValid() != tree.isValid())
        return path + ": valid " + juce::String ((int) node.isValid()) + " against " + juce::String ((int) tree.isValid());

    if (! tree.isValid())
        return {};

    if (node.getType() != tree.getType())
        return path + ": type " + node.getType().toString() + " against " + tree.getType().toString();

    // The properties the view reports, set in turn as the tree's reader sets them.
    juce::NamedValueSet fromView;
    node.forEachProperty ([&fromView] (const juce::Identifier& name, const juce::var& value) { fromView.set (name, value); });

    if (fromView.size() != tree.getNumProperties())
        return path + ": " + juce::String (fromView.size()) + " properties against " + juce::String (tree.getNumProperties());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto expected = bytesOfVar (tree[name]);

        if (fromView.getName (i) != name || bytesOfVar (fromView.getValueAt (i)) != expected)
            return path + ": property " + juce::String (i) + " (" + name.toString() + ")";

        const auto* rawName = name.toString().toRawUTF8();
        const auto found = node.getPropertyIfPresent (rawName);

        // A name the tree lacks beside this one; the bytes may well hold a property of any name.
        const char* absentName = "NO SUCH PROPERTY";

        for (const char* other : { "NO SUCH PROPERTY EITHER", "NONE BY THIS NAME" })
            if (tree.hasProperty (absentName))
                absentName = other;

        if (tree.hasProperty (absentName))
            continue;

        std::optional<juce::var> several[3];
        node.getProperties ({ absentName, rawName, rawName }, several);

        if (! node.hasProperty (rawName) || ! found.has_value() || bytesOfVar (*found) != expected
            || bytesOfVar (node.getProperty (rawName, "missing")) != expected
            || several[0].has_value() || ! several[1].has_value() || bytesOfVar (*several[1]) != expected
            || ! several[2].has_value() || bytesOfVar (*several[2]) != expected)
            return path + ": lookup of " + name.toString();
    }

    if (! tree.hasProperty ("NO SUCH PROPERTY")
        && (node.hasProperty ("NO SUCH PROPERTY") || ! node.getProperty ("NO SUCH PROPERTY", 7).equalsWithSameType (7)))
        return path + ": found a property it does not have";

    if (node.getNumChildren() != tree.getNumChildren())
        return path + ": " + juce::String (node.getNumChildren()) + " children against " + juce::String (tree.getNumChildren());

    int i = 0;

    for (const auto& child : node)
    {
        if (! child.hasType (tree.getChild (i).getType().toString().toRawUTF8()))
            return path + "/" + juce::String (i) + ": hasType";

        auto difference = describeViewDifference (child, tree.getChild (i), path + "/" + juce::String (i));

        if (difference.isNotEmpty())
            return difference;

        ++i;
    }

    return i == tree.getNumChildren() ? juce::String() : path + ": children iterated " + juce::String (i);
}

/** The same for a whole stream: the view and readValueTreeSafely with one depth limit. */
inline juce::String describeViewDifference (const void* data, size_t size, int maxDepth = 16)
{
    const kr::ValueTreeStreamView view (data, size, maxDepth);
    return describeViewDifference (view.getRoot(), kr::readValueTreeSafely (data, size, maxDepth));
}
}
