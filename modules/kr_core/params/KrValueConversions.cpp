#include <charconv>

namespace kr
{
float clampUnit (float v) noexcept
{
    if (std::isnan (v))
        return 0.0f;

    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

int truncToIntClamped (double x, int lo, int hi) noexcept
{
    if (std::isnan (x))
        return lo;

    if (x <= (double) lo)
        return lo;

    if (x >= (double) hi)
        return hi;

    return (int) x;
}

double varToFiniteDouble (const juce::var& v, double fallback) noexcept
{
    if (! (v.isDouble() || v.isInt() || v.isInt64() || v.isBool()))
        return fallback;

    const auto d = (double) v;
    return std::isfinite (d) ? d : fallback;
}

int varToIntClamped (const juce::var& v, int lo, int hi, int fallback) noexcept
{
    if (v.isInt() || v.isBool())
        return juce::jlimit (lo, hi, (int) v);

    if (v.isInt64())
        return (int) juce::jlimit ((juce::int64) lo, (juce::int64) hi, (juce::int64) v);

    if (v.isDouble() && std::isfinite ((double) v))
        return truncToIntClamped ((double) v, lo, hi);

    return fallback;
}

namespace
{
    /** Past the leading white space of a string's bytes, stepping only over well-formed
        characters, so no malformed byte can carry the walk past the terminator. */
    const char* skipLeadingWhitespace (const char* p, const char* end) noexcept
    {
        while (p != end)
        {
            juce::juce_wchar c = 0;
            const auto length = decodeUtf8 (reinterpret_cast<const juce::uint8*> (p), (size_t) (end - p), c);

            if (length == 0 || ! juce::CharacterFunctions::isWhitespace (c))
                break;

            p += length;
        }

        return p;
    }
}   // namespace

double readLeadingDouble (const juce::String& text)
{
    const char* raw = text.toRawUTF8();
    const char* end = raw + std::strlen (raw);
    const char* begin = skipLeadingWhitespace (raw, end);

    if (begin != end && *begin == '+' && (begin + 1 == end || begin[1] != '-'))
        ++begin;

    double value = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, value);

    if (error == std::errc::result_out_of_range)
    {
        // Too large or too small to hold: the exponent's sign says which.
        const auto* e = std::find_if (begin, stop, [] (char c) { return c == 'e' || c == 'E'; });
        const bool tiny = e != stop && e + 1 != stop && e[1] == '-';
        const bool negative = *begin == '-';

        if (tiny)
            return negative ? -0.0 : 0.0;

        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }

    return error == std::errc() ? value : 0.0;
}

double varAsDouble (const juce::var& v)
{
    if (v.isString())
        return readLeadingDouble (v.toString());

    return (double) v;
}

int varAsIntClamped (const juce::var& v, int lo, int hi, int fallback)
{
    if (v.isString())
    {
        // As String::getIntValue reads it, but saturating where that would overflow.
        const auto text = v.toString();
        const char* raw = text.toRawUTF8();
        const char* end = raw + std::strlen (raw);
        const char* p = skipLeadingWhitespace (raw, end);
        const bool negative = p != end && *p == '-';

        if (negative)
            ++p;

        constexpr juce::int64 cap = (juce::int64) 1 << 40;
        juce::int64 value = 0;

        for (; p != end && *p >= '0' && *p <= '9'; ++p)
            value = std::min (cap, value * 10 + (juce::int64) (*p - '0'));

        return (int) juce::jlimit ((juce::int64) lo, (juce::int64) hi, negative ? -value : value);
    }

    if (v.isInt() || v.isBool() || v.isInt64() || v.isDouble())
        return varToIntClamped (v, lo, hi, fallback);

    // Kinds that hold no number convert to 0.
    return juce::jlimit (lo, hi, (int) v);
}

juce::String formatOneDecimal (double x)
{
    if (! std::isfinite (x))
        return x < 0 ? "-inf" : (x > 0 ? "inf" : "nan");

    // Beyond 1e17 a double holds no tenths anyway; the bound keeps the conversion defined.
    const auto tenths = (juce::int64) std::min (std::abs (x) * 10.0 + 0.5, 1.0e18);
    juce::String text;

    if (x < 0.0)
        text << "-";

    text << juce::String (tenths / 10) << "." << juce::String (tenths % 10);
    return text;
}

int snapshotNumberFromValue (float value) noexcept
{
    // float arithmetic on purpose: in double, (float) (n / 31) * 31 truncates to n - 1 for many n
    const float scaled = clampUnit (value) * 31.0f;
    return truncToIntClamped (scaled, 0, 31);
}
}
