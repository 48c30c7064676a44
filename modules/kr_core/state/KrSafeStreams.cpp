/*
 * Checks and reads JUCE value-tree streams and JUCE binary XML that may be malformed, without
 * letting them exhaust the stack, memory or time. ValueTreeStreamChecker walks a stream with a
 * frame stack instead of recursion, comparing every count and length with the bytes left, and can
 * record each node for ValueTreeStreamView. BoundedTreeReader then builds a juce::ValueTree from a
 * checked stream with JUCE's own readers, leaving out children and arrays deeper than maxDepth.
 * ValueTreeStreamView answers type and property queries straight from the bytes through those
 * records, decoding a value only when asked. For XML, readXmlFromBinarySafely checks the header,
 * the UTF-8, processing instructions and the nesting XmlNestingGauge measures before it calls
 * juce::parseXML, then checks the text of the result.
 */
namespace kr
{
namespace
{
    /** Walks a value-tree stream the way JUCE's reader does, refusing anything it would
        misread or over-allocate for. Nesting is followed on a stack of its own, so no depth
        of input can exhaust the thread's stack. */
    class ValueTreeStreamChecker
    {
    public:
        // Only a pointer is kept: the bytes must outlive the checker, and every method reads them
        // in place.
        ValueTreeStreamChecker (const void* d, size_t s)
            : data (static_cast<const juce::uint8*> (d)), size (s) {}

        // A capacity hint only: a deeper stream still works, the vector then grows. With levels 5,
        // ten frames are reserved; a negative count reserves none.
        void reserveLevels (int levels)
        {
            // Each level takes two frames at most: a node's properties or children, and a value.
            stack.reserve ((size_t) std::max (levels, 0) * 2);
        }

        /** Also notes where each node down to maxDepth lies, in the order of the stream. */
        void recordNodes (std::vector<ValueTreeStreamView::NodeRecord>& destination, int maxDepth)
        {
            // Kept by pointer and filled by later checkTree calls, so the vector must live through
            // them; nodes deeper than maxDepth get no record.
            records = &destination;
            recordDepth = maxDepth;
        }

        /** Checks the tree that starts at start; on success, end is the position after it and
            deepest the deepest level reached (the root is 0, each property value and array
            item one below its holder). */
        bool checkTree (size_t start, size_t& end, int& deepest)
        {
            // The cursor, the depth and the stack are reset, so one checker can check several
            // trees in turn, as BoundedTreeReader does for each child it skips.
            pos = start;
            deepestSeen = 0;
            stack.clear();

            // The root pushes its properties frame; from here the loop does all the work, each
            // frame counting down the elements still to read at its level.
            if (! openTree (0))
                return false;

            while (! stack.empty())
            {
                // The innermost open frame; it stays on the stack until its count reaches zero.
                auto& top = stack.back();

                if (top.remaining == 0)
                {
                    // Copied before pop_back, which would leave the reference dangling.
                    const auto finished = top;
                    stack.pop_back();

                    // A node's child count follows its properties in the stream, so its properties
                    // frame is replaced by a children frame of the same node and depth.
                    if (finished.kind == Frame::properties)
                    {
                        int numChildren = 0;

                        // Every child takes at least three bytes, so a larger count cannot be real.
                        if (! count (numChildren) || (size_t) numChildren > remaining() / 3)
                            return false;

                        // At the deepest recorded level the children get no records, so the record
                        // shows 0 children and a view never steps into nodes it cannot see.
                        if (finished.node >= 0)
                            (*records)[(size_t) finished.node].numChildren = finished.depth < recordDepth ? numChildren : 0;

                        stack.push_back ({ Frame::children, numChildren, 0, finished.depth, finished.node });
                    }
                    else if (finished.kind == Frame::children && finished.node >= 0)
                    {
                        auto& record = (*records)[(size_t) finished.node];
                        // Records are appended in stream order, so a node's subtree is every
                        // record added since its own: a node at record 3 whose two leaf children
                        // took records 4 and 5 gets 6 - 3 = 3, which the view's iterator adds to
                        // reach the next sibling.
                        record.subtreeSize = (int) records->size() - finished.node;
                    }
                    else if (finished.kind == Frame::items && pos != finished.end)
                    {
                        // The items must end exactly at the byte the array's size declared; any
                        // other end means the size and the contents disagree.
                        return false;
                    }

                    continue;
                }

                // The element is counted off before anything is pushed for it, so the frame's
                // count is right when the loop comes back to it.
                --top.remaining;
                const auto kind = top.kind;
                const auto depth = top.depth;   // top may move once something is pushed

                if (kind == Frame::properties)
                {
                    bool emptyName = false;

                    // A property value lies one level below its node, so arrays in it count
                    // towards the depth.
                    if (! string (emptyName) || emptyName || ! openVar (depth + 1))
                        return false;
                }
                else if (kind == Frame::items)
                {
                    if (! openVar (depth + 1))
                        return false;
                }
                else if (! openTree (depth + 1))
                {
                    // In a children frame each element is a whole child tree, one level down.
                    return false;
                }
            }

            // Reached only when every frame has closed: pos is the first byte after the root,
            // which callers compare with the size or use to jump past the subtree.
            end = pos;
            deepest = deepestSeen;
            return true;
        }

        /** The stream holds a well-formed var at position p (checked before): true when its
            arrays nest no more than levels deep. Recurses at most levels times. */
        bool varFits (size_t p, int levels) const
        {
            // pos is mutable so this const check can reuse the cursor; checkTree resets it on its
            // next call.
            pos = p;
            return varFitsHere (levels);
        }

    private:
        // One level of the walk: what kind of elements follow, how many are left and, for items,
        // the byte where the array must end; depth is the level of the node or value that owns
        // them.
        struct Frame
        {
            enum Kind
            {
                properties,
                children,
                items
            };
            Kind kind;
            int remaining;
            size_t end;
            int depth;
            int node = -1;   // its record, when nodes are recorded
        };

        size_t remaining() const noexcept { return size - pos; }

        // A length past the end fails the whole check and leaves pos where it was, rather than
        // clamping.
        bool skip (size_t n) const
        {
            if (n > remaining())
                return false;

            pos += n;
            return true;
        }

        /** A non-negative compressed int, as OutputStream::writeCompressedInt writes it. */
        bool count (int& result) const
        {
            if (remaining() < 1)
                return false;

            const auto sizeByte = data[pos++];

            // A size byte of 0 stands for the value 0 with no bytes after it.
            if (sizeByte == 0)
            {
                result = 0;
                return true;
            }

            // The low seven bits tell how many little-endian bytes follow: 0x02 0x2c 0x01 reads
            // two bytes, 0x2c + 0x01 * 256 = 300.
            const auto numBytes = (size_t) (sizeByte & 0x7f);

            // A set high bit would make the value negative, which no count may be, and more than
            // four bytes cannot fit an int.
            if ((sizeByte & 0x80) != 0 || numBytes > 4 || numBytes > remaining())
                return false;

            juce::uint32 value = 0;

            for (size_t i = 0; i < numBytes; ++i)
                value |= (juce::uint32) data[pos + i] << (8 * i);

            pos += numBytes;

            // Four bytes reach beyond the largest int; such a value would turn negative in the
            // result.
            if (value > (juce::uint32) std::numeric_limits<int>::max())
                return false;

            result = (int) value;
            return true;
        }

        /** A NUL-terminated string; empty ones are refused where the reader would stop. */
        bool string (bool& isEmpty) const
        {
            const auto* start = data + pos;
            // memchr stops at the end of the stream, so a text without its terminator is refused
            // instead of read past the buffer.
            const auto* stop = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));

            if (stop == nullptr)
                return false;

            isEmpty = (stop == start);
            // pos moves past the terminator too: "ab" at 10 leaves pos at 13.
            pos += (size_t) (stop - start) + 1;
            return true;
        }

        bool openTree (int depth)
        {
            // The level counts even if the node fails later; deepestSeen is read only after a full
            // success.
            deepestSeen = std::max (deepestSeen, depth);
            const auto typeStart = pos;
            bool emptyType = false;

            if (! string (emptyType) || emptyType)
                return false;

            // pos lies one past the NUL, hence the - 1: type "abc" at 20 leaves pos at 24 and a
            // length of 3.
            const auto typeLength = pos - typeStart - 1;
            int numProperties = 0;

            // Every property takes at least two bytes, so a larger count cannot be real.
            if (! count (numProperties) || (size_t) numProperties > remaining() / 2)
                return false;

            // -1 marks a node without a record; the frames carry it so that later steps can fill
            // the record in.
            int node = -1;

            if (records != nullptr && depth <= recordDepth)
            {
                node = (int) records->size();
                // pos now points at the first property, so a view can scan the properties later
                // without walking the tree; the child count and subtree size are filled in as this
                // node's frames close.
                records->push_back ({ typeStart, typeLength, pos, numProperties, 0, 1, depth });
            }

            stack.push_back ({ Frame::properties, numProperties, 0, depth, node });
            return true;
        }

        bool openVar (int depth)
        {
            deepestSeen = std::max (deepestSeen, depth);
            int numBytes = 0;

            if (! count (numBytes))
                return false;

            // An empty var is a size of zero with no marker byte after it.
            if (numBytes == 0)
                return true;

            // The size covers the marker and its payload, so it must fit in what is left; that
            // lets the marker be read below without another check.
            if ((size_t) numBytes > remaining())
                return false;

            const auto marker = data[pos++];
            const auto payload = (size_t) numBytes - 1;

            switch (marker)
            {
                case 1: return payload == 4 && skip (4);   // int
                case 2:
                case 3: return payload == 0;                                               // bool
                case 4: return payload == 8 && skip (8);                                   // double
                case 6: return payload == 8 && skip (8);                                   // int64
                case 5: return isWellFormedUtf8 (data + pos, payload) && skip (payload);   // string
                case 8: return skip (payload);                                             // binary
                case 7:                                                                    // array
                {
                    // The byte where the items must end, compared by the items frame when its
                    // count runs out.
                    const auto end = pos + payload;
                    int numItems = 0;

                    // Every item takes at least its size byte, so more items than bytes left
                    // cannot be real.
                    if (! count (numItems) || (size_t) numItems > remaining())
                        return false;

                    // The main loop reads the items from this frame, each one level below the
                    // array, so nested arrays grow the frame stack and not the call stack.
                    stack.push_back ({ Frame::items, numItems, end, depth, -1 });
                    return true;
                }
                default: return skip (payload);   // undefined and unknown kinds
            }
        }

        bool varFitsHere (int levels) const
        {
            int numBytes = 0;

            // Follows the stream without comparing with what is left, as it was checked before; a
            // count that fails or a void var holds no array, so it fits.
            if (! count (numBytes) || numBytes == 0)
                return true;

            const auto marker = data[pos++];

            if (marker != 7)
            {
                // Non-array values are stepped over by their size, less the marker already read.
                pos += (size_t) numBytes - 1;
                return true;
            }

            int numItems = 0;

            // An array with no levels left is too deep: with levels 1 an array of scalars fits,
            // but an array inside it would reach levels 0 and fail.
            if (levels <= 0 || ! count (numItems))
                return false;

            for (int i = 0; i < numItems; ++i)
                if (! varFitsHere (levels - 1))
                    return false;

            return true;
        }

        const juce::uint8* data;
        size_t size;
        // Mutable so that the const readers count, string, skip and varFits can move it.
        mutable size_t pos = 0;
        int deepestSeen = 0;
        std::vector<Frame> stack;
        // Null unless recordNodes was called; then the walk appends a record for each node down to
        // recordDepth.
        std::vector<ValueTreeStreamView::NodeRecord>* records = nullptr;
        int recordDepth = 0;
    };

    /** Builds the tree from a stream that the checker has passed, keeping children down to
        maxDepth; recursion is bounded by maxDepth. */
    class BoundedTreeReader
    {
    public:
        // The input stream does not copy the bytes, and the checker walks the same ones for its
        // depth tests.
        BoundedTreeReader (const void* data, size_t size, int depth)
            : maxDepth (depth), input (data, size, false), checker (data, size) {}

        // The stream must have passed the checker, so JUCE's readers here stay within it;
        // recursion goes no deeper than maxDepth, as children below it are skipped whole.
        juce::ValueTree read (int depth)
        {
            juce::ValueTree tree (input.readString());
            const auto numProperties = input.readCompressedInt();

            for (int i = 0; i < numProperties; ++i)
            {
                const auto name = input.readString();
                const auto varStart = (size_t) input.getPosition();

                // Arrays may nest maxDepth - depth levels below this node: with maxDepth 4 at
                // depth 3 an array may hold scalars but no arrays.
                if (checker.varFits (varStart, maxDepth - depth))
                {
                    // varFits moved only the checker's cursor; the stream goes back to the value's
                    // start for JUCE to read it.
                    input.setPosition ((juce::int64) varStart);
                    tree.setProperty (name, juce::var::readFromStream (input), nullptr);
                }
                else
                {
                    // Too deep to read: left out, as an unknown property would be.
                    input.setPosition ((juce::int64) varStart);
                    const auto numBytes = input.readCompressedInt();
                    // The size counts the marker and payload, so the jump lands on the next
                    // property's name.
                    input.setPosition (input.getPosition() + numBytes);
                }
            }

            const auto numChildren = input.readCompressedInt();

            for (int i = 0; i < numChildren; ++i)
            {
                if (depth < maxDepth)
                {
                    // Each call goes one level deeper, and only while depth is below maxDepth.
                    tree.appendChild (read (depth + 1), nullptr);
                    continue;
                }

                // Below the deepest level read: skipped whole, nothing of it is kept.
                size_t end = 0;
                int deepest = 0;
                // The checker measures the child's extent so the stream can jump past it; the
                // stream passed the check already, so this is not expected to fail.
                const auto ok = checker.checkTree ((size_t) input.getPosition(), end, deepest);
                jassert (ok);
                juce::ignoreUnused (ok);
                input.setPosition ((juce::int64) end);
            }

            return tree;
        }

    private:
        int maxDepth;
        juce::MemoryInputStream input;
        ValueTreeStreamChecker checker;
    };

    //==============================================================================
    /** Follows JUCE's XmlDocument parser through a text step by step, without building
        anything and without recursion, to learn how deep the parser's recursion will go. The
        steps copy that parser's (juce_XmlDocument.cpp, JUCE 7) so both read the text alike. */
    class XmlNestingGauge
    {
    public:
        // Holds a cursor into the text, which must stay alive and unchanged while it is measured.
        explicit XmlNestingGauge (juce::String::CharPointerType text) : input (text) {}

        int measure (int limit)
        {
            // A refusal reports one more than limit so a caller comparing with limit rejects it:
            // limit 3 gives 4; at the largest int it stays there, as limit + 1 would overflow.
            const auto refused = limit == std::numeric_limits<int>::max() ? limit : limit + 1;

            if (input.isEmpty())
                return 0;

            skipNextWhiteSpace();

            // Entity definitions make the parser expand entities within entities, recursively
            // and without bound; no chunk ever carried a document type.
            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
                return refused;

            // The root's opening tag decides: no tag gives 0, a self-closing one 1, and one with
            // children starts the loop.
            const auto root = elementStart();

            if (root == Start::refused)
                return refused;

            if (root == Start::none)
                return 0;

            if (root == Start::empty)
                return 1;

            // depth follows the elements open now; deepest is the level the parser's recursion
            // would reach.
            int depth = 1, deepest = 1;

            while (depth > 0)
            {
                switch (childStep())
                {
                    case Step::next: break;
                    // A self-closing child is a level of its own, though nothing is entered.
                    case Step::emptyChild: deepest = std::max (deepest, depth + 1); break;
                    case Step::leave: --depth; break;
                    case Step::refused: return refused;
                    case Step::enter:
                        deepest = std::max (deepest, ++depth);

                        // Stopping as soon as the limit is passed spares walking the rest of a
                        // long, deep text.
                        if (deepest > limit)
                            return deepest;

                        break;
                }
            }

            return deepest;
        }

    private:
        enum class Start
        {
            none,
            empty,
            withChildren,
            refused
        };
        enum class Step
        {
            next,
            emptyChild,
            enter,
            leave,
            refused
        };

        static bool isIdentifierChar (juce::juce_wchar c) noexcept
        {
            static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

            // Below the table's reach, c >> 5 picks the word and c & 31 the bit; higher characters
            // go by the letter-or-digit test and the four listed marks.
            return ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
                ? ((legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0)
                : (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.');
        }

        static juce::String::CharPointerType findEndOfToken (juce::String::CharPointerType p) noexcept
        {
            // Returns p itself when no name character starts there.
            while (isIdentifierChar (*p))
                ++p;

            return p;
        }

        juce::juce_wchar readNextChar() noexcept
        {
            // At the terminator the cursor steps back onto it, so each later read meets the
            // terminator again instead of passing it.
            auto c = input.getAndAdvance();

            if (c == 0)
            {
                outOfData = true;
                --input;
            }

            return c;
        }

        // Comments and processing instructions between elements are skipped like whitespace; one
        // left open sets outOfData.
        void skipNextWhiteSpace()
        {
            for (;;)
            {
                input.incrementToEndOfWhitespace();

                if (input.isEmpty())
                {
                    outOfData = true;
                    break;
                }

                if (*input == '<')
                {
                    // input[3] is read only after input[1] and input[2] matched, so the reads
                    // never pass the terminator.
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));

                        if (closeComment < 0)
                        {
                            outOfData = true;
                            break;
                        }

                        input += closeComment + 3;
                        continue;
                    }

                    if (input[1] == '?')
                    {
                        input += 2;
                        auto closeBracket = input.indexOf (juce::CharPointer_ASCII ("?>"));

                        if (closeBracket < 0)
                        {
                            outOfData = true;
                            break;
                        }

                        input += closeBracket + 2;
                        continue;
                    }
                }

                break;
            }
        }

        /** Moves over an entity reference as the parser does; false where the parser would
            go wrong: "&#x" at the very end steps past the text's terminator, an entity without
            its ';' costs a search of the rest of the text, and in text, an unknown entity whose
            name starts with '<' is parsed as elements of its own. */
        bool readEntity (bool inText)
        {
            ++input;

            // Named entities are matched regardless of case.
            for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = (int) std::strlen (name);

                if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
                {
                    input += length;
                    return true;
                }
            }

            if (*input == '#')
            {
                ++input;

                if (*input == 'x' || *input == 'X')
                {
                    ++input;
                    int numChars = 0;

                    while (input[0] != ';')
                    {
                        if (input[0] == 0)
                            return false;

                        // A non-hex character or a ninth digit ends the reference without its ';',
                        // and the ++input below then steps over that character.
                        if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                            break;

                        ++input;
                    }

                    ++input;
                }
                else if (input[0] >= '0' && input[0] <= '9')
                {
                    int numChars = 0;

                    for (;;)
                    {
                        const auto firstChar = input[0];

                        // Digits running into the terminator end the reference with the cursor
                        // left on it.
                        if (firstChar == 0)
                            return true;

                        if (firstChar == ';' || ++numChars > 12)
                            break;

                        ++input;
                    }

                    ++input;
                }

                return true;
            }

            const auto nameStart = input;
            const auto closingSemiColon = input.indexOf ((juce::juce_wchar) ';');

            // The parser would fail the document, but only after searching the rest of the text
            // again for every '&' that follows: with many of them that takes for ever.
            if (closingSemiColon < 0)
                return false;

            input += closingSemiColon + 1;
            // An unknown name is skipped through its ';': in text "&<b;" has its ';' at 2 and is
            // refused, while "&<;" with its ';' at 1 passes.
            return ! (inText && *nameStart == '<' && closingSemiColon > 1);
        }

        bool readQuotedString()
        {
            // The opening quote is read first and decides which quote ends the value.
            const auto quote = readNextChar();

            while (! outOfData)
            {
                const auto c = readNextChar();

                if (c == quote)
                    break;

                // The character is put back so the entity reader or the run below sees it again.
                --input;

                if (c == '&')
                {
                    if (! readEntity (false))
                        return false;
                }
                else
                {
                    // A run of plain characters is scanned in one go; only '&', the quote and the
                    // terminator stop it.
                    for (;;)
                    {
                        const auto character = *input;

                        if (character == quote)
                        {
                            ++input;
                            return true;
                        }

                        if (character == '&')
                            break;

                        if (character == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        ++input;
                    }
                }
            }

            // Also reached when the text ends inside the quotes: outOfData is set then, rather
            // than a refusal.
            return true;
        }

        /** The parser's readNextElement up to the point where it would read the children. */
        Start elementStart()
        {
            skipNextWhiteSpace();

            // Returning none here closes the current level in childStep.
            if (outOfData || *input != '<')
                return Start::none;

            ++input;
            auto endOfToken = findEndOfToken (input);

            if (endOfToken == input)
            {
                // Whitespace or a comment between '<' and the name is allowed once.
                skipNextWhiteSpace();
                endOfToken = findEndOfToken (input);

                if (endOfToken == input)
                    return Start::none;
            }

            input = endOfToken;

            for (;;)
            {
                skipNextWhiteSpace();
                const auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return Start::empty;
                }

                if (c == '>')
                {
                    ++input;
                    return Start::withChildren;
                }

                if (isIdentifierChar (c))
                {
                    const auto attNameEnd = findEndOfToken (input);

                    if (attNameEnd != input)
                    {
                        input = attNameEnd;
                        skipNextWhiteSpace();

                        // An attribute without '=' ends the start tag as an element without
                        // children.
                        if (readNextChar() != '=')
                            return Start::empty;

                        skipNextWhiteSpace();
                        const auto nextChar = *input;

                        if (nextChar == '"' || nextChar == '\'')
                        {
                            // An entity that readEntity refuses inside a value refuses the whole
                            // text.
                            if (! readQuotedString())
                                return Start::refused;

                            continue;
                        }
                    }
                }

                // Anything else, such as an unquoted value or a stray character, ends the element
                // without children.
                return Start::empty;
            }
        }

        /** One round of the parser's readChildElements loop. */
        Step childStep()
        {
            // Kept so that a block of text is read from before its leading whitespace.
            const auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            // Running out of text closes the current element, so measure's loop unwinds to depth 0
            // and ends.
            if (outOfData)
                return Step::leave;

            if (*input == '<')
            {
                const auto c1 = input[1];

                if (c1 == '/')
                {
                    // A closing tag is skipped through its '>' whatever its name; without a '>'
                    // the cursor stays, and the level closes anyway.
                    const auto closeTag = input.indexOf ((juce::juce_wchar) '>');

                    if (closeTag >= 0)
                        input += closeTag + 1;

                    return Step::leave;
                }

                if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    // Past the nine characters of "<![CDATA[".
                    input += 9;

                    for (;;)
                    {
                        const auto c0 = *input;

                        if (c0 == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }

                        ++input;
                    }

                    return Step::next;
                }

                switch (elementStart())
                {
                    case Start::none: return Step::leave;
                    case Start::empty: return Step::emptyChild;
                    case Start::withChildren: return Step::enter;
                    case Start::refused: return Step::refused;
                }

                return Step::leave;
            }

            // A block of characters, up to the next tag.
            input = preWhitespaceInput;

            for (;;)
            {
                const auto c = *input;

                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));

                        if (closeComment < 0)
                        {
                            outOfData = true;
                            return Step::leave;
                        }

                        input += closeComment + 3;
                        continue;
                    }

                    // A tag other than a comment ends the block; the next step reads it.
                    return Step::next;
                }

                if (c == 0)
                {
                    outOfData = true;
                    return Step::leave;
                }

                if (c == '&')
                {
                    if (! readEntity (true))
                        return Step::refused;

                    continue;
                }

                for (;; ++input)
                {
                    const auto nextChar = *input;

                    if (nextChar == '<' || nextChar == '&')
                        break;

                    if (nextChar == 0)
                    {
                        outOfData = true;
                        return Step::leave;
                    }
                }
            }
        }

        juce::String::CharPointerType input;
        // Set once the text ends before what is being read does; from then on childStep returns
        // leave.
        bool outOfData = false;
    };
}

int measureXmlNesting (const juce::String& text, int limit)
{
    // A new gauge per call, so each measure starts at the text's first character.
    return XmlNestingGauge (text.getCharPointer()).measure (limit);
}

bool isWellFormedValueTreeStream (const void* data, size_t size, int maxDepth)
{
    // Null or empty input is refused before anything is read.
    if (data == nullptr || size == 0)
        return false;

    size_t end = 0;
    int deepest = 0;
    // Only a stream that is exactly one tree, with no bytes after it and no deeper than maxDepth,
    // passes.
    return ValueTreeStreamChecker (data, size).checkTree (0, end, deepest) && end == size && deepest <= maxDepth;
}

juce::ValueTree readValueTreeSafely (const void* data, size_t size, int maxDepth)
{
    if (data == nullptr || size == 0 || maxDepth < 0)
        return {};

    size_t end = 0;
    int deepest = 0;

    // A tree deeper than maxDepth is still read here, cut at maxDepth.
    if (! ValueTreeStreamChecker (data, size).checkTree (0, end, deepest))
        return {};

    // The reader gets only the checked length end, so bytes after the tree are ignored.
    return BoundedTreeReader (data, end, maxDepth).read (0);
}

//==============================================================================
namespace
{
    /** A compressed int of a stream the checker has passed. */
    int compressedIntAt (const juce::uint8* data, size_t& pos) noexcept
    {
        // No bounds or sign checks: the checker has already refused any count this would misread.
        const auto numBytes = (size_t) (data[pos++] & 0x7f);
        juce::uint32 value = 0;

        for (size_t i = 0; i < numBytes; ++i)
            value |= (juce::uint32) data[pos + i] << (8 * i);

        pos += numBytes;
        return (int) value;
    }

    bool isAscii (const juce::uint8* bytes, size_t length) noexcept
    {
        for (size_t i = 0; i < length; ++i)
            if (bytes[i] >= 0x80)
                return false;

        return true;
    }

    /** The length of a NUL-terminated text of a checked stream, and whether it is plain ASCII. */
    size_t textLength (const juce::uint8* text, bool& ascii) noexcept
    {
        juce::uint8 any = 0;
        size_t n = 0;

        // ORing every byte tells in the same pass whether any has its high bit set.
        for (; text[n] != 0; ++n)
            any |= text[n];

        ascii = (any & 0x80) == 0;
        return n;
    }
}

ValueTreeStreamView::ValueTreeStreamView (const void* d, size_t s, int depth)
    : data (static_cast<const juce::uint8*> (d)), size (s), maxDepth (depth)
{
    // With null data, no bytes or a negative depth, nodes stays empty and getRoot returns an empty
    // node.
    if (data == nullptr || size == 0 || maxDepth < 0)
        return;

    // A chunk of this plug-in has some 650 nodes; one allocation covers them.
    nodes.reserve (std::min<size_t> (size / 8 + 1, 1024));

    ValueTreeStreamChecker checker (data, size);
    // A capacity hint only; a deeper stream grows the stack.
    checker.reserveLevels (maxDepth + 2);
    checker.recordNodes (nodes, maxDepth);
    size_t end = 0;
    int deepest = 0;

    // A stream that fails leaves no records, so the view acts empty rather than showing part of a
    // tree; bytes after the root are not refused here.
    if (! checker.checkTree (0, end, deepest))
        nodes.clear();
}

ValueTreeStreamView::Node ValueTreeStreamView::getRoot() const noexcept
{
    // Record 0 is the root, which is recorded first whenever there are records at all.
    return nodes.empty() ? Node() : Node (this, 0);
}

inline bool ValueTreeStreamView::nameMatches (size_t position, size_t length, bool ascii,
                                              const char* name, size_t nameLength, bool nameAscii) const
{
    // Equal lengths and bytes settle it at once, without any conversion.
    if (length == nameLength && std::memcmp (data + position, name, length) == 0)
        return true;

    // Texts in plain ASCII are equal only byte for byte; others are compared as JUCE reads them.
    if (ascii && nameAscii)
        return false;

    // Equal as juce::Identifier finds names equal, without adding the text to the string pool.
    // Both texts are copied with their lengths given: JUCE sizes a copy of malformed UTF-8 made
    // without one too small.
    juce::MemoryInputStream in (data + position, length + 1, false);
    // The length + 1 takes in the terminator, so readString stops on it.
    return in.readString() == juce::String::fromUTF8 (name, (int) nameLength);
}

juce::var ValueTreeStreamView::valueAt (size_t position) const
{
    auto pos = position;
    // position is the value's size count, as find records it.
    const auto numBytes = compressedIntAt (data, pos);

    // A size of zero is a void var.
    if (numBytes == 0)
        return {};

    // Steps over the marker byte at data[pos].
    const auto* payload = data + pos + 1;

    switch (data[pos])
    {
        // Fixed-size kinds are decoded here, little-endian as stored, the checker having verified
        // their payload sizes.
        case 1: return juce::var ((int) juce::ByteOrder::littleEndianInt (payload));
        case 2: return juce::var (true);
        case 3: return juce::var (false);
        case 4:
        {
            const auto bits = juce::ByteOrder::littleEndianInt64 (payload);
            double d;
            // memcpy moves the 64 bits into the double without breaking the aliasing rules.
            std::memcpy (&d, &bits, sizeof (d));
            return juce::var (d);
        }
        case 6: return juce::var ((juce::int64) juce::ByteOrder::littleEndianInt64 (payload));
        default: break;
    }

    // Texts, arrays, binary and unknown kinds, read by JUCE itself.
    juce::MemoryInputStream in (data + position, size - position, false);
    return juce::var::readFromStream (in);
}

bool ValueTreeStreamView::Node::hasType (const char* type) const
{
    const auto& record = view->nodes[(size_t) index];
    bool typeAscii = true;
    const auto typeLength = textLength (reinterpret_cast<const juce::uint8*> (type), typeAscii);

    return view->nameMatches (record.type, record.typeLength, isAscii (view->data + record.type, record.typeLength),
                              type, typeLength, typeAscii);
}

juce::Identifier ValueTreeStreamView::Node::getType() const
{
    const auto& record = view->nodes[(size_t) index];
    juce::MemoryInputStream in (view->data + record.type, record.typeLength + 1, false);
    // The Identifier adds the type to JUCE's string pool, which hasType avoids.
    return juce::Identifier (in.readString());
}

int ValueTreeStreamView::Node::getNumChildren() const noexcept
{
    // A default node has no view and reports no children.
    return view != nullptr ? view->nodes[(size_t) index].numChildren : 0;
}

ValueTreeStreamView::Node::Iterator& ValueTreeStreamView::Node::Iterator::operator++() noexcept
{
    // Adding the subtree size jumps over the child and every recorded descendant to the next
    // sibling's record.
    index += view->nodes[(size_t) index].subtreeSize;
    --remaining;
    return *this;
}

size_t ValueTreeStreamView::Node::find (const char* name) const
{
    auto position = npos;
    find (&name, 1, &position);
    return position;
}

void ValueTreeStreamView::Node::find (const char* const* names, size_t numNames, size_t* positions) const
{
    constexpr size_t maxNames = 8;
    jassert (numNames <= maxNames);
    // More than eight names are asserted against and then ignored, their positions left untouched.
    numNames = std::min (numNames, maxNames);

    // Each position starts at npos, so a name not present, or a node without a view, reports none.
    std::fill (positions, positions + numNames, npos);

    if (view == nullptr)
        return;

    const auto& record = view->nodes[(size_t) index];
    const auto* data = view->data;
    std::array<size_t, maxNames> wantedLength {};
    std::array<bool, maxNames> wantedAscii {};

    // The names' lengths and ASCII flags are worked out once, not once per property.
    for (size_t n = 0; n < numNames; ++n)
    {
        bool ascii = true;
        wantedLength[n] = textLength (reinterpret_cast<const juce::uint8*> (names[n]), ascii);
        wantedAscii[n] = ascii;
    }

    // The properties follow their recorded offset; the checker passed them, so lengths are
    // followed without bounds checks.
    auto pos = record.properties;

    for (int i = 0; i < record.numProperties; ++i)
    {
        const auto nameStart = pos;
        bool ascii = true;
        const auto nameLength = textLength (data + pos, ascii);
        pos += nameLength + 1;

        const auto valueStart = pos;
        const auto numBytes = (size_t) compressedIntAt (data, pos);
        // The byte after the size count is the kind marker.
        const bool isArray = numBytes > 0 && data[pos] == 7;
        pos += numBytes;

        // A later value of the same name replaces an earlier one; an array nested too deep is
        // left out, as the built tree leaves it out.
        for (size_t n = 0; n < numNames; ++n)
            if (view->nameMatches (nameStart, nameLength, ascii, names[n], wantedLength[n], wantedAscii[n])
                && (! isArray || ValueTreeStreamChecker (data, view->size).varFits (valueStart, view->maxDepth - record.depth)))
                positions[n] = valueStart;
    }
}

void ValueTreeStreamView::Node::getProperties (std::initializer_list<const char*> names, std::optional<juce::var>* values) const
{
    std::array<size_t, 8> positions;
    jassert (names.size() <= positions.size());
    const auto numNames = std::min (names.size(), positions.size());
    // values must have room for one entry per name, up to eight.
    find (names.begin(), numNames, positions.data());

    for (size_t n = 0; n < numNames; ++n)
        values[n] = positions[n] != npos ? std::optional<juce::var> (view->valueAt (positions[n])) : std::nullopt;
}

bool ValueTreeStreamView::Node::hasProperty (const char* name) const
{
    return find (name) != npos;
}

juce::var ValueTreeStreamView::Node::getProperty (const char* name, const juce::var& fallback) const
{
    const auto position = find (name);
    return position != npos ? view->valueAt (position) : fallback;
}

std::optional<juce::var> ValueTreeStreamView::Node::getPropertyIfPresent (const char* name) const
{
    const auto position = find (name);
    return position != npos ? std::optional<juce::var> (view->valueAt (position)) : std::nullopt;
}

void ValueTreeStreamView::Node::forEachProperty (const std::function<void (const juce::Identifier&, const juce::var&)>& visit) const
{
    if (view == nullptr)
        return;

    const auto& record = view->nodes[(size_t) index];
    const auto* data = view->data;
    auto pos = record.properties;

    for (int i = 0; i < record.numProperties; ++i)
    {
        juce::MemoryInputStream in (data + pos, view->size - pos, false);
        // Each name goes through juce::Identifier here, and every property is visited in stream
        // order, repeated names included.
        const juce::Identifier name (in.readString());
        // The stream's position is the name's length plus its terminator.
        pos += (size_t) in.getPosition();

        const auto valueStart = pos;
        const auto numBytes = (size_t) compressedIntAt (data, pos);
        const bool isArray = numBytes > 0 && data[pos] == 7;
        pos += numBytes;

        if (! isArray || ValueTreeStreamChecker (data, view->size).varFits (valueStart, view->maxDepth - record.depth))
            visit (name, view->valueAt (valueStart));
    }
}

namespace
{
    bool allTextIsWellFormed (const juce::XmlElement& root)
    {
        // An explicit stack, so a deep document does not deepen the call stack; text elements and
        // every attribute value are checked.
        std::vector<const juce::XmlElement*> pending { &root };

        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();

            if (element->isTextElement() && ! isWellFormedUtf8 (element->getText()))
                return false;

            for (int i = 0; i < element->getNumAttributes(); ++i)
                if (! isWellFormedUtf8 (element->getAttributeValue (i)))
                    return false;

            for (const auto* child : element->getChildIterator())
                pending.push_back (child);
        }

        return true;
    }
}   // namespace

std::unique_ptr<juce::XmlElement> readXmlFromBinarySafely (const void* data, size_t size, int maxDepth)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    // The data must go past the eight header bytes, so at least one byte of text exists.
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;

    // The text's length follows the magic number, little-endian.
    const auto declaredLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    // The length must fit an int for String::fromUTF8.
    if (declaredLength == 0 || declaredLength > (juce::uint32) std::numeric_limits<int>::max())
        return nullptr;

    const auto* text = static_cast<const char*> (data) + 8;
    // A length beyond the data is cut to what is there rather than refused: size 20 with a length
    // of 100 reads 12 bytes.
    const auto length = std::min ((size_t) declaredLength, size - 8);

    // JUCE's parser reads past the end of malformed UTF-8; what JUCE writes is always valid.
    if (! isWellFormedUtf8 (reinterpret_cast<const juce::uint8*> (text), length))
        return nullptr;

    const auto document = juce::String::fromUTF8 (text, (int) length);

    // A processing instruction inside the elements can keep JUCE's parser from ever returning;
    // what JUCE writes has one only before the root element (the XML declaration).
    for (int i = document.indexOfChar ('<'); i >= 0;)
    {
        // Walks what comes before the root element: comments, declarations and processing
        // instructions; the first '<' followed by neither '?' nor '!' is the root.
        const bool comment = document.substring (i, i + 4) == "<!--";

        if (! comment && document[i + 1] != '?' && document[i + 1] != '!')
        {
            // Any "<?" from the root on refuses the document, inside text or attribute values too.
            if (document.indexOf (i, "<?") >= 0)
                return nullptr;

            break;
        }

        const auto close = comment ? document.indexOf (i + 4, "-->") : document.indexOfChar (i + 1, '>');

        // A construct left open before the root ends the scan.
        if (close < 0)
            break;

        i = document.indexOfChar (close + 1, '<');
    }

    // Nesting is measured before parsing, so a text too deep never reaches the parser's recursion.
    if (measureXmlNesting (document, maxDepth) > maxDepth)
        return nullptr;

    auto xml = juce::parseXML (document);

    // A character reference the parser takes without checking (beyond U+10FFFF, a surrogate)
    // leaves malformed UTF-8 in a value.
    return xml != nullptr && allTextIsWellFormed (*xml) ? std::move (xml) : nullptr;
}
}
