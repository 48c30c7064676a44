namespace kr
{
namespace
{
    /** Walks a value-tree stream the way JUCE's reader does, refusing anything it would
        misread or over-allocate for. */
    class ValueTreeStreamChecker
    {
    public:
        ValueTreeStreamChecker (const void* d, size_t s, int depth)
            : data (static_cast<const juce::uint8*> (d)), size (s), maxDepth (depth) {}

        bool check()
        {
            return tree (0) && pos == size;
        }

    private:
        size_t remaining() const noexcept { return size - pos; }

        bool skip (size_t n)
        {
            if (n > remaining())
                return false;

            pos += n;
            return true;
        }

        /** A non-negative compressed int, as OutputStream::writeCompressedInt writes it. */
        bool count (int& result)
        {
            if (remaining() < 1)
                return false;

            const auto sizeByte = data[pos++];

            if (sizeByte == 0)
            {
                result = 0;
                return true;
            }

            const auto numBytes = (size_t) (sizeByte & 0x7f);

            if ((sizeByte & 0x80) != 0 || numBytes > 4 || numBytes > remaining())
                return false;

            juce::uint32 value = 0;

            for (size_t i = 0; i < numBytes; ++i)
                value |= (juce::uint32) data[pos + i] << (8 * i);

            pos += numBytes;

            if (value > (juce::uint32) std::numeric_limits<int>::max())
                return false;

            result = (int) value;
            return true;
        }

        /** A NUL-terminated string; empty ones are refused where the reader would stop. */
        bool string (bool& isEmpty)
        {
            const auto* start = data + pos;
            const auto* end = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));

            if (end == nullptr)
                return false;

            isEmpty = (end == start);
            pos += (size_t) (end - start) + 1;
            return true;
        }

        bool var (int depth)
        {
            if (depth > maxDepth)
                return false;

            int numBytes = 0;

            if (! count (numBytes))
                return false;

            if (numBytes == 0)
                return true;

            if ((size_t) numBytes > remaining())
                return false;

            const auto marker = data[pos++];
            const auto payload = (size_t) numBytes - 1;

            switch (marker)
            {
                case 1:  return payload == 4 && skip (4);          // int
                case 2:
                case 3:  return payload == 0;                      // bool
                case 4:  return payload == 8 && skip (8);          // double
                case 6:  return payload == 8 && skip (8);          // int64
                case 5:                                            // string
                case 8:  return skip (payload);                    // binary
                case 7:                                            // array
                {
                    const auto end = pos + payload;
                    int numItems = 0;

                    if (! count (numItems) || (size_t) numItems > remaining())
                        return false;

                    for (int i = 0; i < numItems; ++i)
                        if (! var (depth + 1))
                            return false;

                    return pos == end;
                }
                default: return skip (payload);                    // undefined and unknown kinds
            }
        }

        bool tree (int depth)
        {
            if (depth > maxDepth)
                return false;

            bool emptyType = false;

            if (! string (emptyType) || emptyType)
                return false;

            int numProperties = 0;

            // Every property takes at least two bytes, so a larger count cannot be real.
            if (! count (numProperties) || (size_t) numProperties > remaining() / 2)
                return false;

            for (int i = 0; i < numProperties; ++i)
            {
                bool emptyName = false;

                if (! string (emptyName) || emptyName || ! var (depth + 1))
                    return false;
            }

            int numChildren = 0;

            if (! count (numChildren) || (size_t) numChildren > remaining() / 3)
                return false;

            for (int i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

        const juce::uint8* data;
        size_t size;
        size_t pos = 0;
        int maxDepth;
    };

    /** Deepest element nesting of an XML text, counted roughly from its tags; enough to refuse
        texts that would make the recursive parser run out of stack. */
    int xmlNestingDepth (const char* text, size_t length)
    {
        int depth = 0, deepest = 0;

        for (size_t i = 0; i + 1 < length; ++i)
        {
            if (text[i] != '<')
                continue;

            const char next = text[i + 1];

            if (next == '/')
                --depth;
            else if (next != '!' && next != '?')
                deepest = std::max (deepest, ++depth);
        }

        // Self-closing tags were counted as openings; that only overestimates.
        return deepest;
    }
}

bool isWellFormedValueTreeStream (const void* data, size_t size, int maxDepth)
{
    if (data == nullptr || size == 0)
        return false;

    return ValueTreeStreamChecker (data, size, maxDepth).check();
}

juce::ValueTree readValueTreeSafely (const void* data, size_t size, int maxDepth)
{
    if (! isWellFormedValueTreeStream (data, size, maxDepth))
        return {};

    juce::MemoryInputStream input (data, size, false);
    return juce::ValueTree::readFromStream (input);
}

std::unique_ptr<juce::XmlElement> readXmlFromBinarySafely (const void* data, size_t size, int maxDepth)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;

    const auto declaredLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength == 0 || declaredLength > (juce::uint32) std::numeric_limits<int>::max())
        return nullptr;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = std::min ((size_t) declaredLength, size - 8);

    // JUCE's parser reads past the end of malformed UTF-8; what JUCE writes is always valid.
    if (! juce::CharPointer_UTF8::isValidString (text, (int) length) || xmlNestingDepth (text, length) > maxDepth)
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}
}
