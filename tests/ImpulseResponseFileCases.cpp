#include "ImpulseResponseFileCases.h"

#include <cmath>
#include <cstring>

namespace irfiles
{
Bytes& Bytes::tag (const char* fourCharacters)
{
    for (int i = 0; i < 4; ++i)
        data.push_back ((std::uint8_t) fourCharacters[i]);
    return *this;
}

Bytes& Bytes::le16 (std::uint32_t v)
{
    data.push_back ((std::uint8_t) v);
    data.push_back ((std::uint8_t) (v >> 8));
    return *this;
}

Bytes& Bytes::le32 (std::uint32_t v)
{
    return le16 (v & 0xffff).le16 (v >> 16);
}

Bytes& Bytes::be16 (std::uint32_t v)
{
    data.push_back ((std::uint8_t) (v >> 8));
    data.push_back ((std::uint8_t) v);
    return *this;
}

Bytes& Bytes::be32 (std::uint32_t v)
{
    return be16 (v >> 16).be16 (v & 0xffff);
}

Bytes& Bytes::ieee80 (double v)
{
    // Sign and 15-bit exponent (bias 16383), then a 64-bit mantissa with an explicit leading one.
    int exponent = 0;
    const double mantissa = std::frexp (v, &exponent); // v = mantissa x 2^exponent, mantissa in [0.5, 1)
    const auto bits = (std::uint64_t) std::ldexp (mantissa, 64);
    be16 ((std::uint32_t) (exponent - 1 + 16383));
    return be32 ((std::uint32_t) (bits >> 32)).be32 ((std::uint32_t) bits);
}

Bytes& Bytes::append (const Bytes& other)
{
    data.insert (data.end(), other.data.begin(), other.data.end());
    return *this;
}

Bytes& Bytes::zeros (size_t count)
{
    data.insert (data.end(), count, 0);
    return *this;
}

bool writeBytes (const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    file.deleteFile();
    return file.replaceWithData (bytes.data(), bytes.size()) || bytes.empty();
}

const std::vector<std::int16_t>& caseSamples()
{
    static const std::vector<std::int16_t> samples { 16384, -8192, 4096, -2048, 1024, 32767, -32768, 1 };
    return samples;
}

Bytes wavFormatChunk (int channels, std::uint32_t rate)
{
    Bytes body;
    body.le16 (1).le16 ((std::uint32_t) channels).le32 (rate).le32 (rate * (std::uint32_t) channels * 2)
        .le16 ((std::uint32_t) channels * 2).le16 (16);
    return wavChunk ("fmt ", body);
}

Bytes wavDataChunk (int channels)
{
    Bytes body;
    for (const auto s : caseSamples())
        for (int ch = 0; ch < channels; ++ch)
            body.le16 ((std::uint16_t) s);
    return wavChunk ("data", body);
}

Bytes riff (const std::vector<Bytes>& chunks)
{
    Bytes content;
    content.tag ("WAVE");
    for (const auto& chunk : chunks)
        content.append (chunk);
    Bytes file;
    file.tag ("RIFF").le32 (content.size()).append (content);
    return file;
}

Bytes wavChunk (const char* tag, const Bytes& body, std::int64_t declaredLength)
{
    Bytes chunk;
    chunk.tag (tag).le32 ((std::uint32_t) (declaredLength >= 0 ? declaredLength : body.size())).append (body);
    if (declaredLength < 0 && body.size() % 2 != 0)
        chunk.zeros (1);
    return chunk;
}

namespace
{
// AIFF: FORM, AIFF, a COMM chunk, then the chunks given.
Bytes aiff (int channels, std::uint32_t frames, const std::vector<Bytes>& chunks)
{
    Bytes content;
    content.tag ("AIFF").tag ("COMM").be32 (18).be16 ((std::uint32_t) channels).be32 (frames).be16 (16).ieee80 (48000.0);
    for (const auto& chunk : chunks)
        content.append (chunk);
    Bytes file;
    file.tag ("FORM").be32 (content.size()).append (content);
    return file;
}

Bytes aiffSoundChunk()
{
    Bytes chunk;
    chunk.tag ("SSND").be32 (8 + 2 * (std::uint32_t) caseSamples().size()).be32 (0).be32 (0);
    for (const auto s : caseSamples())
        chunk.be16 ((std::uint16_t) s);
    return chunk;
}

// Cue points, each naming sample `index` of the data chunk.
Bytes cueBody (std::uint32_t declaredCount, int written)
{
    Bytes body;
    body.le32 (declaredCount);
    for (int i = 0; i < written; ++i)
        body.le32 ((std::uint32_t) i + 1).le32 ((std::uint32_t) i).tag ("data").le32 (0).le32 (0).le32 ((std::uint32_t) i);
    return body;
}

// Sampler chunk: manufacturer ... SMPTE offset, the loop count, the sampler-data length, then loops.
Bytes smplBody (std::uint32_t declaredLoops, int written)
{
    Bytes body;
    body.le32 (0).le32 (0).le32 (20833).le32 (60).le32 (0).le32 (0).le32 (0).le32 (declaredLoops).le32 (0);
    for (int i = 0; i < written; ++i)
        body.le32 ((std::uint32_t) i).le32 (0).le32 (0).le32 (7).le32 (0).le32 (0);
    return body;
}

// A LIST/adtl chunk body with one label per cue point.
Bytes labelListBody (int labels)
{
    Bytes body;
    body.tag ("adtl");
    for (int i = 0; i < labels; ++i)
        body.tag ("labl").le32 (8).le32 ((std::uint32_t) i + 1).tag ("cab");
    return body;
}

// The extensible format: mono 16-bit PCM with a channel mask holding every bit no speaker is defined
// for, beside front centre.
Bytes extensibleFormatChunk (std::uint32_t channelMask)
{
    Bytes body;
    body.le16 (0xfffe).le16 (1).le32 (48000).le32 (96000).le16 (2).le16 (16)
        .le16 (22).le16 (16).le32 (channelMask)
        .le32 (1).le16 (0).le16 (0x10); // the PCM sub-format GUID
    for (const std::uint8_t b : { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 })
        body.data.push_back (b);
    return wavChunk ("fmt ", body);
}
} // namespace

std::vector<Case> malformedCases()
{
    std::vector<Case> cases;
    const auto add = [&cases] (std::string name, const Bytes& bytes, bool readable)
    { cases.push_back ({ std::move (name), bytes.data, readable }); };

    // A frame wider than any reader's scratch block: 3000 channels of 16 bits, in 44 and 54 bytes.
    add ("wav-3000-channels", riff ({ wavFormatChunk (3000, 48000), wavChunk ("data", {}) }), false);
    add ("aiff-3000-channels", aiff (3000, 1, { Bytes().tag ("SSND").be32 (8).be32 (0).be32 (0) }), false);
    add ("wav-9-channels", riff ({ wavFormatChunk (9, 48000), wavDataChunk (9) }), false);

    // A LIST/adtl chunk running past the end of the file, after the samples and before them.
    const auto list = wavChunk ("LIST", labelListBody (1), 0x7fffff00);
    add ("list-adtl-past-end-after-data", riff ({ wavFormatChunk (1, 48000), wavDataChunk(), list }), true);
    add ("list-adtl-past-end-before-data", riff ({ wavFormatChunk (1, 48000), list, wavDataChunk() }), false);

    // cue, smpl and bext chunks declaring huge lengths and counts over a few bytes; after the samples they
    // are metadata to skip, before them they hide the samples.
    struct Huge { const char* name; const char* tag; Bytes body; std::uint32_t length; };
    for (const auto& h : { Huge { "cue-2500-points", "cue ", cueBody (2500, 1), 0xfffffff0u },
                           Huge { "cue-0xffffffff-points", "cue ", cueBody (0xffffffffu, 1), 0xfffffff0u },
                           Huge { "smpl-0xffffffff-loops", "smpl", smplBody (0xffffffffu, 1), 0xfffffff0u },
                           Huge { "bext-length-0xffffffff", "bext", Bytes().zeros (16), 0xffffffffu } })
    {
        const auto chunk = wavChunk (h.tag, h.body, h.length);
        add (std::string (h.name) + "-after-data", riff ({ wavFormatChunk (1, 48000), wavDataChunk(), chunk }), true);
        add (std::string (h.name) + "-before-data", riff ({ wavFormatChunk (1, 48000), chunk, wavDataChunk() }), false);
    }

    // A LIST/adtl sub-chunk whose length wraps the parser's count: 68 bytes that once hung the decoder
    // itself in opening the file.
    {
        const auto wraps = wavChunk ("LIST", Bytes().tag ("adtl").tag ("abcd").le32 (0xfffffff8u));
        add ("list-subchunk-length-wraps-after-data", riff ({ wavFormatChunk (1, 48000), wavDataChunk(), wraps }), true);
        add ("list-subchunk-length-wraps-before-data", riff ({ wavFormatChunk (1, 48000), wraps, wavDataChunk() }), true);
    }

    // Thousands of empty chunks before the samples: a thousand are read past, past 4096 the file is refused.
    for (const int count : { 1000, 4096 })
    {
        std::vector<Bytes> chunks { wavFormatChunk (1, 48000) };
        for (int i = 0; i < count; ++i)
            chunks.push_back (wavChunk ("JUNK", {}));
        chunks.push_back (wavDataChunk());
        add (std::to_string (count) + "-empty-chunks-before-data", riff (chunks), count < 4096);
    }

    // Under 1 KB of metadata of every kind: twenty cue points, their labels, a sampler loop, a bext stub.
    add ("metadata-heavy-under-1k",
         riff ({ wavFormatChunk (1, 48000), wavChunk ("cue ", cueBody (20, 20)), wavChunk ("LIST", labelListBody (20)),
                 wavDataChunk(), wavChunk ("smpl", smplBody (1, 1)), wavChunk ("bext", Bytes().zeros (8)) }),
         true);

    // Channel-mask bits no speaker is defined for.
    add ("extensible-unknown-mask-bits", riff ({ extensibleFormatChunk (0xfffc0004u), wavDataChunk() }), true);

    // Headers that promise more than the file holds.
    {
        Bytes samples;
        for (const auto s : caseSamples())
            samples.le16 ((std::uint16_t) s);
        add ("data-length-past-end", riff ({ wavFormatChunk (1, 48000), wavChunk ("data", samples, 0x7ffffff0) }), true);
    }
    add ("aiff-frames-past-end", aiff (1, 0xffffffffu, { aiffSoundChunk() }), true);
    add ("aiff-mark-past-end", aiff (1, (std::uint32_t) caseSamples().size(),
                                     { aiffSoundChunk(), Bytes().tag ("MARK").be32 (0xffffff00u).be16 (0xffff).be16 (1).be32 (0).be16 (0) }),
         true);

    // Rates and layouts nothing can play, and bytes that are no WAV or AIFF at all.
    add ("rate-below-8k", riff ({ wavFormatChunk (1, 7999), wavDataChunk() }), false);
    add ("rate-above-384k", riff ({ wavFormatChunk (1, 384001), wavDataChunk() }), false);
    add ("rate-0xffffffff", riff ({ wavFormatChunk (1, 0xffffffffu), wavDataChunk() }), false);
    add ("no-channels", riff ({ wavFormatChunk (0, 48000), wavDataChunk() }), false);
    add ("no-data-chunk", riff ({ wavFormatChunk (1, 48000) }), false);
    add ("empty-file", Bytes(), false);
    add ("riff-header-only", Bytes().tag ("RIFF").le32 (4).tag ("WAVE"), false);
    {
        auto flac = riff ({ wavFormatChunk (1, 48000), wavDataChunk() });
        std::memcpy (flac.data.data(), "fLaC", 4);
        add ("other-format-signature", flac, false);
    }
    return cases;
}
} // namespace irfiles
