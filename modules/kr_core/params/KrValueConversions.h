#pragma once

/** Conversions of values that may come from outside (host, state chunk, unit) into numbers
    that index or count something. Every one is defined for NaN, infinities and out-of-range
    input, so no float-to-int conversion in the program is left undefined. */
namespace kr
{
/** A normalised value limited to 0..1; NaN reads as 0. In-range values pass unchanged. */
float clampUnit (float v) noexcept;

/** Truncates toward zero and limits the result to lo..hi; NaN gives lo. */
int truncToIntClamped (double x, int lo, int hi) noexcept;

/** A var read as an int limited to lo..hi; a var that is not a finite number gives fallback. */
int varToIntClamped (const juce::var& v, int lo, int hi, int fallback) noexcept;

/** A var read as a finite double; anything else gives fallback. */
double varToFiniteDouble (const juce::var& v, double fallback) noexcept;

/** A var read as a double the way juce::var converts it: a string by the number it begins
    with (0 when none), kinds that hold no number as 0. May be NaN or infinite. */
double varAsDouble (const juce::var& v);

/** The number a text begins with (after white space), as String::getDoubleValue reads it but
    without its integer overflow on long exponents: out of range reads as 0 or an infinity.
    0 when the text begins with no number. */
double readLeadingDouble (const juce::String& text);

/** A var read as an integer the way juce::var converts it (a string by the integer it
    begins with, a double truncated), limited to lo..hi instead of wrapping; NaN and
    infinities give fallback. */
int varAsIntClamped (const juce::var& v, int lo, int hi, int fallback);

/** One decimal place as the value texts print it: |x| * 10 + 0.5 truncated, a "-" in front
    when x < 0. Unlike String (double, 1), exact halves round up (0.25 -> "0.3"). */
juce::String formatOneDecimal (double x);

/** The snapshot number (0..31) that a normalised "SNAPSHOTS" value names: value * 31 in
    single precision, truncated. NaN gives 0; values beyond 0..1 give 0 or 31. */
int snapshotNumberFromValue (float value) noexcept;
}
