#include "dsp/ImpulseResponseFile.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if JUCE_WINDOWS
 #include <fcntl.h>
 #include <io.h>
 #include <share.h>
 #include <sys/stat.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace tamborn64
{
namespace
{
using Limits = ImpulseResponseFileLimits;

// The platform's part: open a path once for reading and keep it only when what was opened is a regular
// file, then read from it at a position. Checking the opened descriptor (not the path) means a FIFO or
// device swapped in after any earlier check is still refused.
struct RegularFile
{
    int fd = -1;
    std::int64_t size = 0;

    RegularFile() = default;
    RegularFile (const RegularFile&) = delete;
    RegularFile& operator= (const RegularFile&) = delete;

#if JUCE_WINDOWS
    ~RegularFile() { if (fd >= 0) _close (fd); }

    bool open (const juce::String& path)
    {
        if (_wsopen_s (&fd, path.toWideCharPointer(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0) != 0)
            return false;
        struct _stat64 info {};
        if (_fstat64 (fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) // pipes and devices such as CON
            return false;
        size = (std::int64_t) info.st_size;
        return true;
    }

    std::int64_t readAt (std::int64_t offset, void* dest, std::int64_t bytes) const
    {
        if (_lseeki64 (fd, offset, SEEK_SET) != offset)
            return -1;
        return _read (fd, dest, (unsigned int) std::min<std::int64_t> (bytes, 1 << 30));
    }
#else
    ~RegularFile() { if (fd >= 0) ::close (fd); }

    bool open (const juce::String& path)
    {
        // Non-blocking, so opening a FIFO returns at once instead of waiting for a writer; the flag changes
        // nothing for the regular file that is kept.
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat info {};
        if (fd < 0 || ::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
            return false;
        size = (std::int64_t) info.st_size;
        return true;
    }

    std::int64_t readAt (std::int64_t offset, void* dest, std::int64_t bytes) const
    {
        for (;;)
        {
            const auto n = ::pread (fd, dest, (size_t) bytes, (off_t) offset);
            if (n >= 0 || errno != EINTR)
                return (std::int64_t) n;
        }
    }
#endif
};

// The decoder's view of the file: reads end at the size fstat gave, and all reads together may not exceed
// a budget of twice the file, so no parsing loop can go on reading for ever. Headers are parsed a few bytes
// at a time, so small reads are served from one cached block instead of a system call each.
struct Source
{
    const RegularFile& file;
    std::int64_t position = 0;
    std::int64_t budget = 2 * file.size + (std::int64_t (1) << 20);
    std::array<char, 4096> block {};
    std::int64_t blockStart = 0, blockLength = 0;

    std::int64_t read (void* dest, std::int64_t count)
    {
        count = std::min ({ count, file.size - position, budget });
        if (count <= 0)
            return 0;

        std::int64_t done = 0;
        if (count >= (std::int64_t) block.size())
            done = readFully (position, dest, count);
        else
        {
            if (position < blockStart || position + count > blockStart + blockLength)
            {
                blockStart = position;
                blockLength = readFully (position, block.data(), std::min<std::int64_t> ((std::int64_t) block.size(), file.size - position));
            }
            done = std::min (count, blockStart + blockLength - position);
            std::memcpy (dest, block.data() + (position - blockStart), (size_t) done);
        }
        position += done;
        budget -= done;
        return done;
    }

    std::int64_t readFully (std::int64_t offset, void* dest, std::int64_t count) const
    {
        std::int64_t done = 0;
        while (done < count)
        {
            const auto n = file.readAt (offset + done, static_cast<char*> (dest) + done, count - done);
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }

    static Source& of (void* user) { return *static_cast<Source*> (user); }

    static sf_count_t length (void* user) { return of (user).file.size; }
    static sf_count_t tell (void* user) { return of (user).position; }
    static sf_count_t readCallback (void* dest, sf_count_t count, void* user) { return count > 0 ? of (user).read (dest, count) : 0; }

    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& source = of (user);
        const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? source.position : source.file.size;
        if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
            return -1;
        source.position = base + offset;
        return source.position;
    }
};

// Only the WAV and AIFF parsers ever see the bytes, as before; the decoder would otherwise pick one of
// dozens of formats by their first bytes.
bool hasWavOrAiffSignature (Source& source)
{
    char head[12] = {};
    const bool whole = source.read (head, sizeof (head)) == (std::int64_t) sizeof (head);
    source.position = 0;
    const auto is = [&head] (int at, const char* tag) { return std::memcmp (head + at, tag, 4) == 0; };
    return whole && (((is (0, "RIFF") || is (0, "RF64")) && is (8, "WAVE"))
                     || (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC"))));
}

// Bytes per sample of the encodings read; 0 for any other (compressed or exotic) encoding.
int bytesPerSample (int format)
{
    const int type = format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64 && type != SF_FORMAT_AIFF)
        return 0;
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

struct SndfileCloser
{
    void operator() (SNDFILE* file) const noexcept { sf_close (file); }
};
} // namespace

bool readImpulseResponseFile (const juce::String& path, juce::AudioBuffer<float>& out, double& fileRate)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    // As the framework resolves it ("~" is the home folder), so a stored path means what it always meant.
    RegularFile file;
    if (! file.open (juce::File (path).getFullPathName()) || file.size <= 0 || file.size > Limits::maxFileBytes)
        return false;

    Source source { file };
    if (! hasWavOrAiffSignature (source))
        return false;

    SF_VIRTUAL_IO io { &Source::length, &Source::seek, &Source::readCallback, nullptr, &Source::tell };
    SF_INFO info {};
    const std::unique_ptr<SNDFILE, SndfileCloser> decoder (sf_open_virtual (&io, SFM_READ, &info, &source));
    if (decoder == nullptr)
        return false;

    const int channels = info.channels;
    const double rate = info.samplerate;
    const int sampleBytes = bytesPerSample (info.format);
    if (sampleBytes == 0 || channels < 1 || channels > Limits::maxChannels
        || ! (rate >= Limits::minRate && rate <= Limits::maxRate) || info.frames < 1)
        return false;

    // Never more frames than the file has bytes for, whatever its header claims.
    const auto frames = std::min ({ (std::int64_t) info.frames, (std::int64_t) (Limits::maxSeconds * rate),
                                    file.size / ((std::int64_t) channels * sampleBytes) });
    if (frames < 1)
        return false;

    const int kept = std::min (channels, Limits::keptChannels);
    juce::AudioBuffer<float> buffer (kept, (int) frames);
    std::vector<float> interleaved ((size_t) (Limits::framesPerRead * channels));
    std::int64_t done = 0;
    while (done < frames)
    {
        const auto wanted = std::min<std::int64_t> (Limits::framesPerRead, frames - done);
        const auto got = (std::int64_t) sf_readf_float (decoder.get(), interleaved.data(), wanted);
        for (int ch = 0; ch < kept; ++ch)
        {
            auto* dest = buffer.getWritePointer (ch, (int) done);
            for (std::int64_t i = 0; i < got; ++i)
                dest[i] = interleaved[(size_t) (i * channels + ch)];
        }
        done += std::max<std::int64_t> (got, 0);
        if (got != wanted)
            break;
    }
    // A file cut short plays what it holds, as it always did.
    if (done < 1)
        return false;
    buffer.setSize (kept, (int) done, true);

    out = std::move (buffer);
    fileRate = rate;
    return true;
}
} // namespace tamborn64
