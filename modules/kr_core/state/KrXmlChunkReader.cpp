#include "KrXmlChunkReader.h"

// Debian's expat is built with document type support, and so has the limits on entity
// expansion; their declarations are behind this.
#ifndef XML_DTD
# define XML_DTD 1
#endif
#include <expat.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kr
{
namespace
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    bool isXmlSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    /** A character JUCE's parser takes in a tag or attribute name. */
    bool isJuceNameCharacter (juce::juce_wchar c) noexcept
    {
        if (c < 0x80)
            return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';

        return c >= 0xa0 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    /** A byte that can begin a name that JUCE's parser reads (in UTF-8, any non-ASCII one). */
    bool startsJuceName (char c) noexcept
    {
        return (c & 0x80) != 0 || isJuceNameCharacter ((juce::juce_wchar) c);
    }

    /** Expat takes some characters in names (combining marks, a middle dot) that JUCE's parser
        refused; a chunk that JUCE refused stays refused. */
    bool isJuceName (const char* name) noexcept
    {
        const auto* p = reinterpret_cast<const juce::uint8*> (name);
        const auto size = std::strlen (name);

        for (size_t i = 0; i < size;)
        {
            juce::juce_wchar c = 0;
            const auto length = decodeUtf8 (p + i, size - i, c);

            if (length == 0 || ! isJuceNameCharacter (c))
                return false;

            i += length;
        }

        return size > 0;
    }

    /** A processing instruction after the root element has begun, found in the text as it
        stands. Such chunks were refused while JUCE's parser read them (it could loop for ever on
        one) and stay refused; what JUCE writes has one only before the root element (the XML
        declaration). */
    bool hasProcessingInstructionInside (std::string_view text)
    {
        for (auto i = text.find ('<'); i != std::string_view::npos;)
        {
            const bool comment = text.compare (i, 4, "<!--") == 0;
            const auto next = i + 1 < text.size() ? text[i + 1] : '\0';

            if (! comment && next != '?' && next != '!')
                return text.find ("<?", i) != std::string_view::npos;

            const auto close = comment ? text.find ("-->", i + 4) : text.find ('>', i + 1);

            if (close == std::string_view::npos)
                return false;

            i = text.find ('<', close + 1);
        }

        return false;
    }

    /** Whether the character reference at text[at] ("&#...") in an attribute value has more
        digits than JUCE's parser read (8 hexadecimal, 12 decimal). JUCE stopped there and kept a
        different character, where expat reads the leading zeros as the XML they are. */
    bool isOverlongCharacterReference (std::string_view text, size_t at) noexcept
    {
        if (text.compare (at, 2, "&#") != 0)
            return false;

        auto i = at + 2;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        const size_t limit = hex ? 8 : 12;
        i += hex ? 1 : 0;
        size_t digits = 0;

        for (; i < text.size() && text[i] != ';'; ++i)
            if (++digits > limit)
                return true;

        return false;
    }

    /** The text with the two liberties JUCE's parser took written as XML: the gap in "< Tag" is
        closed, and a '<' inside a quoted attribute value becomes "&lt;". Comments, CDATA,
        processing instructions, declarations and end tags are copied as they are. Nothing when
        an attribute value holds what JUCE's parser read otherwise than XML does. */
    std::optional<std::string> withJuceLiberties (std::string_view text)
    {
        std::string out;
        out.reserve (text.size() + 16);
        const auto n = text.size();
        size_t i = 0;

        const auto copyThrough = [&] (size_t searchFrom, std::string_view close) {
            const auto end = text.find (close, searchFrom);
            const auto stop = end == std::string_view::npos ? n : end + close.size();
            out.append (text.substr (i, stop - i));
            i = stop;
        };

        while (i < n)
        {
            const auto c = text[i];

            if (c != '<')
            {
                out += c;
                ++i;
            }
            else if (text.compare (i, 4, "<!--") == 0)
            {
                copyThrough (i + 4, "-->");
            }
            else if (text.compare (i, 9, "<![CDATA[") == 0)
            {
                copyThrough (i + 9, "]]>");
            }
            else if (text.compare (i, 2, "<?") == 0)
            {
                copyThrough (i + 2, "?>");
            }
            else if (text.compare (i, 2, "<!") == 0 || text.compare (i, 2, "</") == 0)
            {
                copyThrough (i + 2, ">");
            }
            else
            {
                // A start tag, to its '>'.
                out += '<';
                auto j = ++i;

                while (j < n && isXmlSpace (text[j]))
                    ++j;

                if (j > i && j < n && startsJuceName (text[j]))
                    i = j;

                char quote = 0;

                while (i < n)
                {
                    const auto d = text[i++];

                    if (quote != 0 && d == '&' && isOverlongCharacterReference (text, i - 1))
                        return std::nullopt;

                    if (quote != 0 && d == '<')
                    {
                        out += "&lt;";
                        continue;
                    }

                    out += d;

                    if (quote != 0)
                    {
                        if (d == quote)
                            quote = 0;
                    }
                    else if (d == '"' || d == '\'')
                    {
                        quote = d;
                    }
                    else if (d == '>')
                    {
                        break;
                    }
                }
            }
        }

        return out;
    }

    /** Reads the elements and attributes of a document from expat's events into plain storage
        of its own, checking them as they come, and only once the whole root element has been
        read and taken makes JUCE's elements of them: a refused text creates no element and adds
        no name to JUCE's string pool. */
    class ElementBuilder
    {
    public:
        explicit ElementBuilder (int depthLimit) : maxDepth (depthLimit) {}

        std::unique_ptr<juce::XmlElement> read (const std::optional<std::string>& text)
        {
            if (! text.has_value())
                return nullptr;

            // The wrapper's text is UTF-8 whatever its declaration says, as JUCE read it.
            const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> owner (XML_ParserCreate ("UTF-8"),
                                                                                                        &XML_ParserFree);
            parser = owner.get();

            if (parser == nullptr)
                return nullptr;

            // No document type is read (its start stops the parse, below), and so no entity is
            // ever defined; should expat get further, it expands nothing external and little.
            XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
            XML_SetBillionLaughsAttackProtectionMaximumAmplification (parser, 2.0f);
            XML_SetBillionLaughsAttackProtectionActivationThreshold (parser, 64 * 1024);
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetStartDoctypeDeclHandler (parser, startDoctype);

            const auto status = XML_Parse (parser, text->data(), (int) text->size(), XML_TRUE);

            if (refused || ! complete)
                return nullptr;

            // Stopped at the end of the root element: the rest is not read.
            jassert (status == XML_STATUS_OK || XML_GetErrorCode (parser) == XML_ERROR_ABORTED);
            juce::ignoreUnused (status);
            return build();
        }

    private:
        /** A stretch of `texts`, which holds every name and value read, one after another. */
        struct Piece
        {
            size_t start, length;
        };

        struct Element
        {
            Piece name;
            size_t parent, firstAttribute, numAttributes;
        };

        struct Attribute
        {
            Piece name, value;
        };

        static void XMLCALL startElement (void* user, const XML_Char* name, const XML_Char** attributes)
        {
            static_cast<ElementBuilder*> (user)->start (name, attributes);
        }

        static void XMLCALL endElement (void* user, const XML_Char*)
        {
            static_cast<ElementBuilder*> (user)->end();
        }

        static void XMLCALL startDoctype (void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            // Entity definitions are what no chunk ever had and what attacks are made of.
            static_cast<ElementBuilder*> (user)->refuse();
        }

        void refuse()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        Piece keep (const char* text)
        {
            const Piece piece { texts.size(), std::strlen (text) };
            texts.append (text, piece.length);
            return piece;
        }

        void start (const XML_Char* name, const XML_Char** attributes)
        {
            // Expat may still report the rest of the tag it stopped in.
            if (refused || complete)
                return;

            size_t count = 0;

            while (attributes[2 * count] != nullptr)
                ++count;

            if ((int) open.size() >= maxDepth || ! isJuceName (name)
                || elements.size() >= (size_t) XmlChunkLimits::elements
                || count > (size_t) XmlChunkLimits::attributesOnOneElement
                || attributeList.size() + count > (size_t) XmlChunkLimits::attributes)
            {
                refuse();
                return;
            }

            const auto parent = open.empty() ? elements.size() : open.back();
            elements.push_back ({ keep (name), parent, attributeList.size(), count });

            for (size_t i = 0; i < count; ++i)
            {
                if (! isJuceName (attributes[2 * i]))
                {
                    refuse();
                    return;
                }

                const auto attributeName = keep (attributes[2 * i]);
                attributeList.push_back ({ attributeName, keep (attributes[2 * i + 1]) });
            }

            open.push_back (elements.size() - 1);
        }

        void end()
        {
            if (refused || complete)
                return;

            open.pop_back();

            if (open.empty())
            {
                complete = true;
                XML_StopParser (parser, XML_FALSE);
            }
        }

        juce::String stringOf (Piece piece) const
        {
            return juce::String::fromUTF8 (texts.data() + piece.start, (int) piece.length);
        }

        std::unique_ptr<juce::XmlElement> build() const
        {
            std::vector<std::unique_ptr<juce::XmlElement>> built;
            built.reserve (elements.size());

            for (const auto& e : elements)
            {
                built.push_back (std::make_unique<juce::XmlElement> (stringOf (e.name)));

                // Each addition searches the element's list for the name (which expat has made
                // sure is not there): short, as the attributes of one element are few.
                for (size_t a = e.firstAttribute; a < e.firstAttribute + e.numAttributes; ++a)
                    built.back()->setAttribute (juce::Identifier (stringOf (attributeList[a].name)), stringOf (attributeList[a].value));
            }

            // The elements are in document order, each after its parent: given to their parents
            // from the last one back, each goes in front of its younger siblings (appending would
            // walk the list of children every time).
            for (auto i = built.size(); --i > 0;)
                built[elements[i].parent]->prependChildElement (built[i].release());

            return std::move (built.front());
        }

        int maxDepth;
        XML_Parser parser = nullptr;
        std::string texts;
        std::vector<Element> elements;
        std::vector<Attribute> attributeList;
        std::vector<size_t> open;
        bool refused = false, complete = false;
    };
}   // namespace

std::unique_ptr<juce::XmlElement> readXmlFromBinarySafely (const void* data, size_t size, int maxDepth)
{
    if (data == nullptr || size <= 8 || maxDepth < 1 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;

    const auto declaredLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength == 0 || declaredLength > (juce::uint32) std::numeric_limits<int>::max())
        return nullptr;

    const auto* bytes = static_cast<const char*> (data) + 8;
    const auto length = std::min ((size_t) declaredLength, size - 8);

    if (! isWellFormedUtf8 (reinterpret_cast<const juce::uint8*> (bytes), length))
        return nullptr;

    // The text ends at a zero byte, as JUCE's string of it ended. A byte-order mark was no
    // white space to JUCE's parser, which then found no element.
    const std::string_view text (bytes, ::strnlen (bytes, length));

    if (text.compare (0, 3, "\xef\xbb\xbf") == 0 || hasProcessingInstructionInside (text))
        return nullptr;

    return ElementBuilder (maxDepth).read (withJuceLiberties (text));
}
}   // namespace kr
