#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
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

juce::File temporaryFileFor (const juce::File& target, juce::uint64 number, size_t nameMax)
{
    const auto suffix = "_temp" + juce::String::toHexString ((juce::int64) number);
    auto name = target.getFileName();

    // The name, cut a character at a time so that no UTF-8 sequence is split, until the hidden
    // name fits: a target whose own name fits must never fail for its temporary's.
    while (name.isNotEmpty() && (size_t) (1 + name.getNumBytesAsUTF8() + suffix.getNumBytesAsUTF8()) > nameMax)
        name = name.dropLastCharacters (1);

    return target.getParentDirectory().getChildFile ("." + name + suffix);
}

std::error_code replaceFileAtomically (const juce::File& target, const void* data, size_t size)
{
    const auto failed = [] (int error) { return std::error_code (error, std::generic_category()); };

    if (target.getFileName().isEmpty())
        return failed (EISDIR);

    const auto folder = target.getParentDirectory();
    const auto folderPath = folder.getFullPathName();
    const auto limit = ::pathconf (folderPath.toRawUTF8(), _PC_NAME_MAX);
    const auto nameMax = limit > 0 ? (size_t) limit : (size_t) NAME_MAX;

    if ((size_t) target.getFileName().getNumBytesAsUTF8() > nameMax)
        return failed (ENAMETOOLONG);

    const auto tempPath = temporaryFileFor (target, (juce::uint64) juce::Random::getSystemRandom().nextInt64(), nameMax).getFullPathName();
    const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return failed (errno);

    int error = writeAll (fd, data, size) ? 0 : errno;

    if (error == 0 && ::fsync (fd) != 0)
        error = errno;

    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error == 0 && ::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        error = errno;

    if (error != 0)
    {
        ::unlink (tempPath.toRawUTF8());
        return failed (error);
    }

    // The rename itself reaches the disk with the folder.
    const int dirFd = ::open (folderPath.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (dirFd >= 0)
    {
        ::fsync (dirFd);
        ::close (dirFd);
    }

    return {};
}

std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, size_t maxBytes, ReadRefusal* refusal)
{
    const auto refuse = [refusal] (ReadRefusal why) -> std::optional<juce::MemoryBlock> {
        if (refusal != nullptr)
            *refusal = why;

        return std::nullopt;
    };

    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return refuse (ReadRefusal::missing);

    // A pipe, device or socket is never opened: opening a pipe waits for a writer, reading it
    // waits for data, and a device may act on being opened. The check is made again on the
    // opened descriptor, in case the name was replaced in between.
    struct stat info
    {
    };

    if (::stat (path.toRawUTF8(), &info) != 0)
        return refuse (errno == ENOENT || errno == ENOTDIR ? ReadRefusal::missing : ReadRefusal::unreadable);

    if (! S_ISREG (info.st_mode))
        return refuse (ReadRefusal::notRegular);

    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return refuse (ReadRefusal::unreadable);

    const auto result = [&]() -> std::optional<juce::MemoryBlock> {
        if (::fstat (fd, &info) != 0)
            return refuse (ReadRefusal::unreadable);

        if (! S_ISREG (info.st_mode))
            return refuse (ReadRefusal::notRegular);

        if (info.st_size < 0 || (juce::uint64) info.st_size > (juce::uint64) maxBytes)
            return refuse (ReadRefusal::tooLarge);

        const auto size = (size_t) info.st_size;
        juce::MemoryBlock block (size + 1);
        size_t done = 0;

        // One byte more than expected tells a file that grew since its size was read.
        while (done < size + 1)
        {
            const auto n = ::read (fd, static_cast<char*> (block.getData()) + done, size + 1 - done);

            if (n < 0)
            {
                if (errno == EINTR)
                    continue;

                return refuse (ReadRefusal::unreadable);
            }

            if (n == 0)
                break;

            done += (size_t) n;
        }

        if (done != size)
            return refuse (ReadRefusal::unreadable);

        block.setSize (size);
        return block;
    }();

    ::close (fd);
    return result;
}
}
