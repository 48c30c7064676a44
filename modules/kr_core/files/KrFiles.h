#pragma once

#include <system_error>

namespace kr
{
/** Replaces target with the bytes so that a crash or a full disk never leaves a truncated
    file in its place: the bytes go into a hidden temporary file beside the target, are
    flushed to disk, and only then renamed over it. Empty when written; otherwise the system's
    error of the step that failed (no such folder, no permission, name too long, disk full,
    a folder in the target's place...), and the target is untouched and the temporary file
    removed. */
std::error_code replaceFileAtomically (const juce::File& target, const void* data, size_t size);

/** The hidden temporary file that replaceFileAtomically writes for target: in the target's
    folder (so that the rename replaces it in one step), named from the target's name, "_temp"
    and the number in hex, the target's name shortened where the whole would pass the
    longest name the folder takes (nameMax bytes). */
juce::File temporaryFileFor (const juce::File& target, juce::uint64 number, size_t nameMax);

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
