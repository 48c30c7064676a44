/*
 * Checks UTF-8 one sequence at a time. decodeUtf8 reads a lead byte and its continuation bytes
 * into a code point, and isWellFormedUtf8 walks a buffer with it until the end or a zero byte.
 */
namespace kr
{
size_t decodeUtf8 (const juce::uint8* p, size_t size, juce::juce_wchar& c) noexcept
{
    if (size == 0)
        return 0;

    const auto lead = p[0];

    if (lead < 0x80)
    {
        c = (juce::juce_wchar) lead;
        return 1;
    }

    size_t extra = 0;

    // 0xc0 and 0xc1 could only start overlong two-byte forms (below 0x80), and leads from 0xf5 up
    // would pass 0x10ffff, so both are refused here.
    if (lead >= 0xc2 && lead <= 0xdf)
        extra = 1;
    else if (lead >= 0xe0 && lead <= 0xef)
        extra = 2;
    else if (lead >= 0xf0 && lead <= 0xf4)
        extra = 3;
    else
        return 0;

    if (size <= extra)
        return 0;

    // The mask keeps the lead's payload bits: 0x1f, 0x0f or 0x07 for 1, 2 or 3 extra bytes. For
    // example, e2 82 ac gives 0x2, then 0x82, then 0x20ac.
    auto code = (juce::uint32) (lead & (0x3f >> extra));

    for (size_t k = 1; k <= extra; ++k)
    {
        const auto next = p[k];

        if ((next & 0xc0) != 0x80)
            return 0;

        code = (code << 6) | (juce::uint32) (next & 0x3f);
    }

    // Two-byte overlongs are already excluded by the lead range, so only three- and four-byte
    // overlongs, values above 0x10ffff and surrogates are checked here.
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10ffff)) || (code >= 0xd800 && code <= 0xdfff))
        return 0;

    c = (juce::juce_wchar) code;
    return extra + 1;
}

bool isWellFormedUtf8 (const juce::uint8* p, size_t size) noexcept
{
    size_t i = 0;

    while (i < size && p[i] != 0)
    {
        juce::juce_wchar c;
        const auto length = decodeUtf8 (p + i, size - i, c);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

bool isWellFormedUtf8 (const juce::String& text) noexcept
{
    const char* raw = text.toRawUTF8();
    // strlen stops at the first zero byte, as the walk above does.
    return isWellFormedUtf8 (reinterpret_cast<const juce::uint8*> (raw), std::strlen (raw));
}
}   // namespace kr
