#include "dsp/cabinet/ImpulseResponseFile.h"

#include <sndfile.h>

#include <algorithm>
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

std::uint32_t readU32 (const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | p[3]
                     : (std::uint32_t) p[3] << 24 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[1] << 8 | p[0];
}

void writeU32 (std::vector<std::uint8_t>& out, std::uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((std::uint8_t) (v >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

void writeTag (std::vector<std::uint8_t>& out, const char* tag)
{
    out.insert (out.end(), tag, tag + 4);
}

bool readAllAt (const RegularFile& file, std::int64_t offset, void* dest, std::int64_t count)
{
    std::int64_t done = 0;
    while (done < count)
    {
        const auto n = file.readAt (offset + done, static_cast<char*> (dest) + done, count - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// What the decoder is shown: a header we write, holding the file's own format chunk, then the file's
// samples. Metadata (LIST, cue, smpl, bext, ...) is never parsed by anyone: the decoder's metadata
// parsers are where malformed files hang or exhaust a reader, and the cabinet needs none of it.
struct View
{
    std::vector<std::uint8_t> header;
    std::int64_t samplesOffset = 0, samplesLength = 0; // in the file
};

// Finds the format and sample chunks of a WAV (RIFF, RF64) or AIFF file by their lengths alone, within
// the file and a bounded number of chunks, and builds the view of the two.
bool makeView (const RegularFile& file, View& view)
{
    std::uint8_t head[12] = {};
    if (file.size < 12 || ! readAllAt (file, 0, head, 12))
        return false;
    const auto is = [] (const std::uint8_t* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; };
    const bool rf64 = is (head, "RF64");
    const bool aiff = is (head, "FORM") && (is (head + 8, "AIFF") || is (head + 8, "AIFC"));
    if (! aiff && ! ((is (head, "RIFF") || rf64) && is (head + 8, "WAVE")))
        return false;

    const char* formatTag = aiff ? "COMM" : "fmt ";
    const char* samplesTag = aiff ? "SSND" : "data";
    std::vector<std::uint8_t> format;
    bool haveFormat = false, haveSamples = false;
    std::int64_t rf64DataLength = -1;
    std::int64_t position = 12;
    for (int chunk = 0; chunk < Limits::maxChunks && ! (haveFormat && haveSamples) && position + 8 <= file.size; ++chunk)
    {
        std::uint8_t chunkHead[8] = {};
        if (! readAllAt (file, position, chunkHead, 8))
            return false;
        const auto body = position + 8;
        std::int64_t length = readU32 (chunkHead + 4, aiff);

        if (rf64 && is (chunkHead, "ds64") && length >= 16)
        {
            std::uint8_t sizes[16] = {};
            if (! readAllAt (file, body, sizes, 16))
                return false;
            const auto dataLength = (std::uint64_t) readU32 (sizes + 12, false) << 32 | readU32 (sizes + 8, false);
            rf64DataLength = (std::int64_t) std::min (dataLength, (std::uint64_t) file.size);
        }
        else if (is (chunkHead, formatTag) && ! haveFormat)
        {
            if (length > Limits::maxFormatBytes || body + length > file.size)
                return false;
            format.resize ((size_t) length);
            if (! readAllAt (file, body, format.data(), length))
                return false;
            haveFormat = true;
        }
        else if (is (chunkHead, samplesTag) && ! haveSamples)
        {
            if (rf64 && length == 0xffffffff && rf64DataLength >= 0)
                length = rf64DataLength;
            // A length past the end is what a recorder that stopped early leaves: the samples that are there.
            view.samplesOffset = body;
            view.samplesLength = std::min (length, file.size - body);
            haveSamples = true;
        }
        position = body + length + (length & 1);
    }
    if (! (haveFormat && haveSamples))
        return false;

    // Container, format chunk (padded), sample chunk header: plain RIFF or AIFF, whatever the file was.
    auto& h = view.header;
    const auto formatLength = (std::uint32_t) format.size();
    const auto padded = formatLength + (formatLength & 1);
    writeTag (h, aiff ? "FORM" : "RIFF");
    writeU32 (h, (std::uint32_t) (4 + 8 + padded + 8 + view.samplesLength), aiff);
    writeTag (h, aiff ? (is (head + 8, "AIFC") ? "AIFC" : "AIFF") : "WAVE");
    writeTag (h, formatTag);
    writeU32 (h, formatLength, aiff);
    h.insert (h.end(), format.begin(), format.end());
    h.resize (h.size() + (padded - formatLength), 0);
    writeTag (h, samplesTag);
    writeU32 (h, (std::uint32_t) view.samplesLength, aiff);
    return true;
}

// The decoder's reads of the view: the header from memory, the samples from the file; nothing beyond.
struct Source
{
    const RegularFile& file;
    const View& view;
    std::int64_t position = 0;

    std::int64_t length() const { return (std::int64_t) view.header.size() + view.samplesLength; }

    std::int64_t read (void* dest, std::int64_t count)
    {
        auto* out = static_cast<char*> (dest);
        count = std::max<std::int64_t> (0, std::min (count, length() - position));
        std::int64_t done = 0;
        const auto headerLength = (std::int64_t) view.header.size();
        if (position < headerLength && count > 0)
        {
            done = std::min (count, headerLength - position);
            std::memcpy (out, view.header.data() + position, (size_t) done);
        }
        while (done < count)
        {
            const auto n = file.readAt (view.samplesOffset + position + done - headerLength, out + done, count - done);
            if (n <= 0)
                break;
            done += n;
        }
        position += done;
        return done;
    }

    static Source& of (void* user) { return *static_cast<Source*> (user); }

    static sf_count_t lengthCallback (void* user) { return of (user).length(); }
    static sf_count_t tell (void* user) { return of (user).position; }
    static sf_count_t readCallback (void* dest, sf_count_t count, void* user) { return of (user).read (dest, count); }

    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& source = of (user);
        const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? source.position : source.length();
        if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
            return -1;
        source.position = base + offset;
        return source.position;
    }
};

// Bytes per sample of the encodings read; 0 for any other (compressed or exotic) encoding.
int bytesPerSample (int format)
{
    const int type = format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_AIFF)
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

    View view;
    if (! makeView (file, view))
        return false;

    Source source { file, view };
    SF_VIRTUAL_IO io { &Source::lengthCallback, &Source::seek, &Source::readCallback, nullptr, &Source::tell };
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

    // Never more frames than the sample chunk has bytes for, whatever the header claims.
    const auto frames = std::min ({ (std::int64_t) info.frames, (std::int64_t) (Limits::maxSeconds * rate),
                                    view.samplesLength / ((std::int64_t) channels * sampleBytes) });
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
