#include <fcntl.h>
#include <unistd.h>

namespace kr
{
namespace
{
    bool writeAll (int fd, const void* data, size_t size)
    {
        auto* p = static_cast<const char*> (data);

        while (size > 0)
        {
            const auto written = ::write (fd, p, size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            p += written;
            size -= (size_t) written;
        }

        return true;
    }
}

bool replaceFileAtomically (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();

    if (target.getFileName().isEmpty() || ! folder.isDirectory() || target.isDirectory())
        return false;

    const auto temp = folder.getChildFile ("." + target.getFileName() + "_temp"
                                           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    const auto tempPath = temp.getFullPathName();

    const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    const bool ok = writeAll (fd, data, size) && ::fsync (fd) == 0;

    if (::close (fd) != 0 || ! ok || ::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (tempPath.toRawUTF8());
        return false;
    }

    // The rename itself reaches the disk with the folder.
    const int dirFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (dirFd >= 0)
    {
        ::fsync (dirFd);
        ::close (dirFd);
    }

    return true;
}

std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, size_t maxBytes)
{
    if (! file.existsAsFile())
        return std::nullopt;

    const auto size = file.getSize();

    if (size < 0 || (juce::uint64) size > (juce::uint64) maxBytes)
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    juce::MemoryBlock block;

    // One byte more than expected tells a file that grew since its size was read.
    const auto read = in.readIntoMemoryBlock (block, (::ssize_t) size + 1);

    if (read != (size_t) size)
        return std::nullopt;

    return block;
}
}
