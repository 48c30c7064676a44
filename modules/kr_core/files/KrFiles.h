#pragma once

namespace kr
{
/** Replaces target with the bytes so that a crash or a full disk never leaves a truncated
    file in its place: the bytes go into a hidden temporary file beside the target, are
    flushed to disk, and only then renamed over it. False when anything failed; the target
    is then untouched and the temporary file removed. */
bool replaceFileAtomically (const juce::File& target, const void* data, size_t size);

/** Why readWholeFile gave nothing. */
enum class ReadRefusal
{
    missing,      ///< no such file
    notRegular,   ///< a folder, pipe, device or socket: never opened, never waited for
    tooLarge,     ///< more than maxBytes
    unreadable    ///< could not be opened or read, or changed size while read
};

/** The whole content of a regular file of at most maxBytes, or nothing, with the reason in
    refusal when given. Never blocks on what is not a regular file. */
std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, size_t maxBytes, ReadRefusal* refusal = nullptr);
}
