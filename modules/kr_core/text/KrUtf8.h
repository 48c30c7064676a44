#pragma once

namespace kr
{
/** The well-formed UTF-8 character at p, within size bytes: its length (1 to 4) with its code
    point in c, or 0 where the bytes there are not one (overlong, surrogate, cut short). */
size_t decodeUtf8 (const juce::uint8* p, size_t size, juce::juce_wchar& c) noexcept;

/** Well-formed UTF-8 up to the first zero byte or size bytes. JUCE keeps a string's bytes as
    they come but steps through them by their lead bytes alone, so a malformed sequence before
    the terminator makes later reads run past the string's block. */
bool isWellFormedUtf8 (const juce::uint8* p, size_t size) noexcept;

/** The whole of a string's bytes. */
bool isWellFormedUtf8 (const juce::String& text) noexcept;
}   // namespace kr
