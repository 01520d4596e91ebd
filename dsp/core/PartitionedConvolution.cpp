/*
 * Convolves one or two channels with a fixed response by FFT, adding no delay of its own. A head
 * stage covers the first two tail periods of the response and recomputes its current short block
 * at each call; a tail stage with longer blocks covers the rest. The tail collects input for one
 * period, works on it in steps during the next and plays the result in the one after, hence the
 * two periods left to the head. Both channels share the response spectra but keep separate
 * histories, and channel 0's computation serves both while their signals agree.
 */
#include "dsp/core/PartitionedConvolution.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define TAMBORN64_CONVOLUTION_SSE 1
#else
 #define TAMBORN64_CONVOLUTION_SSE 0
#endif

namespace tamborn64
{
namespace
{
// Blocks this long or shorter take tail periods of this length, so that a period holds enough blocks to
// spread its work over.
constexpr int minimumTailPartition = 1024;
// A head block of 64 gives max (1024, 8 x 64) = 1024 and 16 steps a period; one of 512 gives 4096
// and 8 steps. With at least 8 steps, tailStep has at least 6 for the products.
constexpr int tailBlocksPerPeriod = 8;
// Bins are handled eight at a time (two registers of four).
constexpr int binGroup = 8;

int roundUp (int value, int multiple) noexcept
{
    // The 513 bins of a partition of 512 become (513 + 7) / 8 * 8 = 520.
    return (value + multiple - 1) / multiple * multiple;
}

int orderOf (int powerOfTwo) noexcept
{
    int order = 0;
    while ((1 << order) < powerOfTwo)
        ++order;
    return order;
}

// The real and imaginary parts of bins 0 .. bins - 1 of an interleaved spectrum, apart.
void split (const float* interleaved, float* re, float* im, int bins) noexcept
{
    int k = 0;
#if TAMBORN64_CONVOLUTION_SSE
    for (; k + 4 <= bins; k += 4)
    {
        const __m128 a = _mm_loadu_ps (interleaved + 2 * k), b = _mm_loadu_ps (interleaved + 2 * k + 4);
        // a holds re0 im0 re1 im1 and b holds re2 im2 re3 im3: the even places give the real
        // parts, the odd ones the imaginary parts.
        _mm_storeu_ps (re + k, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (im + k, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#endif
    // With 513 bins the registers cover 512 and this loop takes the last; without SSE it takes
    // them all.
    for (; k < bins; ++k)
    {
        re[k] = interleaved[2 * k];
        im[k] = interleaved[2 * k + 1];
    }
}

// interleaved[k] = sum[k] + x[k] h[k] (complex, parts apart) for bins 0 .. bins - 1; no product when h is null.
void interleaveSum (float* interleaved, const float* sumRe, const float* sumIm, const float* xr, const float* xi,
                    const float* hr, const float* hi, int bins) noexcept
{
    int k = 0;
#if TAMBORN64_CONVOLUTION_SSE
    for (; k + 4 <= bins; k += 4)
    {
        __m128 re = _mm_loadu_ps (sumRe + k), im = _mm_loadu_ps (sumIm + k);
        if (hr != nullptr)
        {
            const __m128 ar = _mm_loadu_ps (xr + k), ai = _mm_loadu_ps (xi + k);
            const __m128 br = _mm_loadu_ps (hr + k), bi = _mm_loadu_ps (hi + k);
            re = _mm_add_ps (re, _mm_sub_ps (_mm_mul_ps (ar, br), _mm_mul_ps (ai, bi)));
            im = _mm_add_ps (im, _mm_add_ps (_mm_mul_ps (ar, bi), _mm_mul_ps (ai, br)));
        }
        _mm_storeu_ps (interleaved + 2 * k, _mm_unpacklo_ps (re, im));
        _mm_storeu_ps (interleaved + 2 * k + 4, _mm_unpackhi_ps (re, im));
    }
#endif
    for (; k < bins; ++k)
    {
        float re = sumRe[k], im = sumIm[k];
        if (hr != nullptr)
        {
            re += xr[k] * hr[k] - xi[k] * hi[k];
            im += xr[k] * hi[k] + xi[k] * hr[k];
        }
        interleaved[2 * k] = re;
        interleaved[2 * k + 1] = im;
    }
}

// sumRe/Im[k] = Σ over the segments s of x(s)[k] h(s)[k] (complex), for bins [begin, end), both multiples of
// binGroup. With `add` the sums are added to what the outputs hold.
void multiplyAccumulate (float* sumRe, float* sumIm, const float* const* inputRe, const float* const* inputIm,
                         const float* const* responseRe, const float* const* responseIm, int count, int begin, int end,
                         bool add) noexcept
{
#if TAMBORN64_CONVOLUTION_SSE
    // Groups are read and written whole, so an end that is not a multiple of binGroup would be
    // overrun. The sums stay in registers across the segments and reach memory once per group.
    for (int k = begin; k < end; k += binGroup)
    {
        __m128 re0 = add ? _mm_loadu_ps (sumRe + k) : _mm_setzero_ps();
        __m128 re1 = add ? _mm_loadu_ps (sumRe + k + 4) : _mm_setzero_ps();
        __m128 im0 = add ? _mm_loadu_ps (sumIm + k) : _mm_setzero_ps();
        __m128 im1 = add ? _mm_loadu_ps (sumIm + k + 4) : _mm_setzero_ps();
        for (int s = 0; s < count; ++s)
        {
            const float* xr = inputRe[s] + k;
            const float* xi = inputIm[s] + k;
            const float* hr = responseRe[s] + k;
            const float* hi = responseIm[s] + k;
            const __m128 ar0 = _mm_loadu_ps (xr), ar1 = _mm_loadu_ps (xr + 4);
            const __m128 ai0 = _mm_loadu_ps (xi), ai1 = _mm_loadu_ps (xi + 4);
            const __m128 br0 = _mm_loadu_ps (hr), br1 = _mm_loadu_ps (hr + 4);
            const __m128 bi0 = _mm_loadu_ps (hi), bi1 = _mm_loadu_ps (hi + 4);
            re0 = _mm_add_ps (re0, _mm_sub_ps (_mm_mul_ps (ar0, br0), _mm_mul_ps (ai0, bi0)));
            re1 = _mm_add_ps (re1, _mm_sub_ps (_mm_mul_ps (ar1, br1), _mm_mul_ps (ai1, bi1)));
            im0 = _mm_add_ps (im0, _mm_add_ps (_mm_mul_ps (ar0, bi0), _mm_mul_ps (ai0, br0)));
            im1 = _mm_add_ps (im1, _mm_add_ps (_mm_mul_ps (ar1, bi1), _mm_mul_ps (ai1, br1)));
        }
        _mm_storeu_ps (sumRe + k, re0);
        _mm_storeu_ps (sumRe + k + 4, re1);
        _mm_storeu_ps (sumIm + k, im0);
        _mm_storeu_ps (sumIm + k + 4, im1);
    }
#else
    for (int k = begin; k < end; ++k)
    {
        float re = add ? sumRe[k] : 0.0f, im = add ? sumIm[k] : 0.0f;
        for (int s = 0; s < count; ++s)
        {
            re += inputRe[s][k] * responseRe[s][k] - inputIm[s][k] * responseIm[s][k];
            im += inputRe[s][k] * responseIm[s][k] + inputIm[s][k] * responseRe[s][k];
        }
        sumRe[k] = re;
        sumIm[k] = im;
    }
#endif
}

// The products of `count` segments from firstSegment on with the ring's spectra from age firstAge on, in
// runs of up to 64 segments.
template <typename Stage, typename Ring>
void accumulateSegments (float* sumRe, float* sumIm, Ring& ring, int firstAge, const Stage& stage, int firstSegment,
                         int count, int begin, int end) noexcept
{
    // Fixed tables on the stack avoid allocating on the audio thread; 130 segments go in runs of
    // 64, 64 and 2.
    constexpr int run = 64;
    const float* xr[run];
    const float* xi[run];
    const float* hr[run];
    const float* hi[run];
    for (int first = 0; first < count; first += run)
    {
        const int n = std::min (run, count - first);
        for (int s = 0; s < n; ++s)
        {
            // Age and segment rise together: input from further back meets a part of the response
            // that lies equally further in.
            xr[s] = ring.slotRe (firstAge + first + s);
            xi[s] = ring.slotIm (firstAge + first + s);
            hr[s] = stage.re (firstSegment + first + s);
            hi[s] = stage.im (firstSegment + first + s);
        }
        // The first run overwrites the sums and the later ones add to them, so callers need not
        // clear them. With a count of 0 nothing is written and the old values stay.
        multiplyAccumulate (sumRe, sumIm, xr, xi, hr, hi, n, begin, end, first > 0);
    }
}
} // namespace

int PartitionedConvolution::headPartitionFor (int maxBlockSize) noexcept
{
    // 480 gives 512 and 1 gives 8. Calls longer than the partition still work, since
    // processChannel cuts them into pieces.
    return juce::nextPowerOfTwo (juce::jlimit (binGroup, 1 << 15, maxBlockSize));
}

int PartitionedConvolution::tailPartitionFor (int maxBlockSize) noexcept
{
    return std::max (minimumTailPartition, tailBlocksPerPeriod * headPartitionFor (maxBlockSize));
}

void PartitionedConvolution::Stage::prepare (const float* response, int length, int newPartition)
{
    partition = newPartition;
    // Rounded up: 1000 samples at a partition of 512 make 2 segments, the second with 488 samples
    // followed by zeros.
    numSegments = length > 0 ? (length + partition - 1) / partition : 0;
    // The padding lets multiplyAccumulate work in whole groups. The response stays zero in the
    // bins past partition + 1.
    paddedBins = roundUp (partition + 1, binGroup);
    // Twice the partition, because a block and a segment convolve into 2 x partition - 1 samples,
    // which would wrap around in a shorter transform.
    fft = std::make_unique<RealFft> (orderOf (2 * partition));
    responseRe.assign ((size_t) numSegments * (size_t) paddedBins, 0.0f);
    responseIm.assign ((size_t) numSegments * (size_t) paddedBins, 0.0f);

    // The transform has 2 x partition points and needs room for twice that many floats while it
    // works.
    std::vector<float> work ((size_t) (4 * partition));
    for (int s = 0; s < numSegments; ++s)
    {
        std::fill (work.begin(), work.end(), 0.0f);
        const int n = std::min (partition, length - s * partition);
        std::copy (response + s * partition, response + s * partition + n, work.begin());
        fft->forwardHalf (work.data());
        split (work.data(), responseRe.data() + (size_t) s * (size_t) paddedBins,
               responseIm.data() + (size_t) s * (size_t) paddedBins, partition + 1);
    }
}

void PartitionedConvolution::SpectrumRing::prepare (int numSlots, int bins)
{
    slots = std::max (1, numSlots);
    paddedBins = bins;
    re.assign ((size_t) slots * (size_t) paddedBins, 0.0f);
    im.assign ((size_t) slots * (size_t) paddedBins, 0.0f);
    newest = 0;
}

void PartitionedConvolution::SpectrumRing::clear() noexcept
{
    std::fill (re.begin(), re.end(), 0.0f);
    std::fill (im.begin(), im.end(), 0.0f);
    newest = 0;
}

float* PartitionedConvolution::SpectrumRing::slotRe (int age) noexcept
{
    // Age 0 is the newest spectrum. The age must stay below slots, since only one wrap is undone:
    // with 4 slots and newest at 1, age 3 is 1 - 3 + 4 = slot 2.
    const int slot = newest - age >= 0 ? newest - age : newest - age + slots;
    return re.data() + (size_t) slot * (size_t) paddedBins;
}

float* PartitionedConvolution::SpectrumRing::slotIm (int age) noexcept
{
    const int slot = newest - age >= 0 ? newest - age : newest - age + slots;
    return im.data() + (size_t) slot * (size_t) paddedBins;
}

void PartitionedConvolution::Channel::allocate (const Stage& h, const Stage& t)
{
    // Only the lower half ever receives samples; the upper half stays zero as the padding of the
    // transform.
    headInput.assign ((size_t) (2 * h.partition), 0.0f);
    headWork.assign ((size_t) (4 * h.partition), 0.0f);
    headOverlap.assign ((size_t) h.partition, 0.0f);
    headAccRe.assign ((size_t) h.paddedBins, 0.0f);
    headAccIm.assign ((size_t) h.paddedBins, 0.0f);
    headRing.prepare (h.numSegments, h.paddedBins);

    // Without tail segments these buffers are empty, and processChannel passes the tail by.
    const auto tailLength = (size_t) (t.numSegments > 0 ? t.partition : 0);
    for (auto& input : tailInput)
        input.assign (tailLength, 0.0f);
    tailWork.assign (4 * tailLength, 0.0f);
    tailAccRe.assign (t.numSegments > 0 ? (size_t) t.paddedBins : 0, 0.0f);
    tailAccIm.assign (t.numSegments > 0 ? (size_t) t.paddedBins : 0, 0.0f);
    tailOut.assign (tailLength, 0.0f);
    tailOverlap.assign (tailLength, 0.0f);
    if (t.numSegments > 0)
        tailRing.prepare (t.numSegments, t.paddedBins);
}

void PartitionedConvolution::Channel::clear() noexcept
{
    for (auto* v : { &headInput, &headWork, &headOverlap, &headAccRe, &headAccIm, &tailInput[0], &tailInput[1],
                     &tailWork, &tailAccRe, &tailAccIm, &tailOut, &tailOverlap })
        std::fill (v->begin(), v->end(), 0.0f);
    headRing.clear();
    tailRing.clear();
    collecting = 0;
    headPosition = 0;
    tailPosition = 0;
    tailStepsDone = 0;
}

namespace
{
// Same sizes on both sides: element copies, no allocation.
void copyInto (std::vector<float>& to, const std::vector<float>& from) noexcept
{
    std::copy (from.begin(), from.end(), to.begin());
}
} // namespace

void PartitionedConvolution::SpectrumRing::copyFrom (const SpectrumRing& other) noexcept
{
    copyInto (re, other.re);
    copyInto (im, other.im);
    newest = other.newest;
}

void PartitionedConvolution::Channel::copyFrom (const Channel& other) noexcept
{
    // The sums and counters go along too, because the channels can part in the middle of a tail
    // period, with only some of its bins summed.
    for (auto [to, from] : { std::pair { &headInput, &other.headInput }, std::pair { &headWork, &other.headWork },
                             std::pair { &headOverlap, &other.headOverlap }, std::pair { &headAccRe, &other.headAccRe },
                             std::pair { &headAccIm, &other.headAccIm }, std::pair { &tailInput[0], &other.tailInput[0] },
                             std::pair { &tailInput[1], &other.tailInput[1] }, std::pair { &tailWork, &other.tailWork },
                             std::pair { &tailAccRe, &other.tailAccRe }, std::pair { &tailAccIm, &other.tailAccIm },
                             std::pair { &tailOut, &other.tailOut }, std::pair { &tailOverlap, &other.tailOverlap } })
        copyInto (*to, *from);
    headRing.copyFrom (other.headRing);
    tailRing.copyFrom (other.tailRing);
    collecting = other.collecting;
    headPosition = other.headPosition;
    tailPosition = other.tailPosition;
    tailStepsDone = other.tailStepsDone;
}

void PartitionedConvolution::prepare (const float* response, int length, int maxBlockSize, int newNumChannels)
{
    responseLength = std::max (0, length);
    numChannels = juce::jlimit (1, 2, newNumChannels);

    const int headPartition = headPartitionFor (maxBlockSize);
    const int tailPartition = tailPartitionFor (maxBlockSize);
    // When there is a tail, the head covers exactly the two periods by which the tail's output
    // lags; changing one without the other would shift the tail in time. A maximum block of 512
    // and a response of 48000 give 8192 samples in 16 head segments and 39808 in 10 tail segments.
    const int headLength = std::min (responseLength, 2 * tailPartition);
    head.prepare (response, std::max (1, headLength), headPartition);
    tail.prepare (response + headLength, responseLength - headLength, tailPartition);
    tailSteps = tailPartition / headPartition;

    for (auto& c : channels)
        c.allocate (head, tail);
    // How long equal input must last before the two histories count as the same: the response plus
    // a margin for the tail's periods in progress, such as 48000 + 4 x 4096 = 64384.
    memorySamples = responseLength + 4 * tailPartition;
    prepared = true;
    cleared = true; // freshly allocated
    reset();
}

void PartitionedConvolution::reset() noexcept
{
    // Clearing is a few hundred kilobytes: not again while nothing has run since.
    if (! cleared)
        for (auto& c : channels)
            c.clear();
    cleared = true;
    inStep = true;
    samplesSinceChannelsDiffered = 0;
}

void PartitionedConvolution::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! prepared)
        return;
    const auto n = (int) block.getNumSamples();
    const auto active = std::min ((size_t) numChannels, std::min (block.getNumChannels(), (size_t) 2));
    if (n == 0 || active == 0)
        return;
    cleared = false;
    float* left = block.getChannelPointer (0);

    if (active == 1)
    {
        // The second channel sits out: it keeps the history it has (channel 0's, while they were one).
        if (numChannels == 2 && inStep)
            channels[1].copyFrom (channels[0]);
        // Channel 1 now falls behind, so a two-channel object leaves the shared state; with one
        // channel prepared there is nothing to fall behind.
        inStep = numChannels == 1;
        samplesSinceChannelsDiffered = 0;
        processChannel (channels[0], left, n);
        return;
    }

    float* right = block.getChannelPointer (1);
    // Compared before processing, which overwrites the input. The comparison is by bits, so 0 and
    // -0 differ, at the cost of a second computation only.
    const bool equal = std::memcmp (left, right, (size_t) n * sizeof (float)) == 0;
    if (inStep && equal)
    {
        processChannel (channels[0], left, n);
        std::memcpy (right, left, (size_t) n * sizeof (float));
        return;
    }

    // Channel 1's state went stale while channel 0 served both, so it takes over that history
    // before the signals part.
    if (inStep)
        channels[1].copyFrom (channels[0]);
    inStep = false;
    processChannel (channels[0], left, n);
    processChannel (channels[1], right, n);

    // Equal inputs for longer than the memory leave equal states: one computation serves both again.
    samplesSinceChannelsDiffered = equal ? std::min (samplesSinceChannelsDiffered + n, memorySamples) : 0;
    inStep = samplesSinceChannelsDiffered >= memorySamples;
}

void PartitionedConvolution::processChannel (Channel& c, float* data, int numSamples) noexcept
{
    const bool hasTail = tail.numSegments > 0;
    int done = 0;
    while (done < numSamples)
    {
        // A piece ends at a head block boundary at the latest, so none crosses the end of a tail
        // period, which is a whole number of head blocks. With a partition of 512, a second call
        // of 480 splits into 32 and 448.
        const int piece = std::min (numSamples - done, head.partition - c.headPosition);
        float* out = data + done;

        // The tail needs the input itself, which headCall is about to replace with its output.
        if (hasTail)
            std::memcpy (c.tailInput[(size_t) c.collecting].data() + c.tailPosition, out, (size_t) piece * sizeof (float));

        headCall (c, out, piece);

        if (hasTail)
        {
            juce::FloatVectorOperations::add (out, c.tailOut.data() + c.tailPosition, piece);
            c.tailPosition += piece;
            // One step falls due per finished head block: with blocks of 512 and a period of 4096,
            // step 0 runs at position 512 and step 7 at 4096, just before tailPeriodEnd reads its
            // result.
            while (c.tailStepsDone < tailSteps && c.tailPosition >= (c.tailStepsDone + 1) * head.partition)
                tailStep (c, c.tailStepsDone++);
            if (c.tailPosition == tail.partition)
                tailPeriodEnd (c);
        }
        done += piece;
    }
}

void PartitionedConvolution::headBlockStart (Channel& c) noexcept
{
    // From here on age 0 stands for the block that begins and age 1 for the one just completed.
    c.headRing.advance();
    const int older = head.numSegments - 1;
    if (older <= 0)
        return;

    // These products depend on completed blocks only, so they are summed once and reused by each
    // headCall within the block. Age 0 is left out because its spectrum changes with every call.
    accumulateSegments (c.headAccRe.data(), c.headAccIm.data(), c.headRing, 1, head, 1, older, 0, head.paddedBins);
}

// Takes at most what is left of the current block. Samples still to come stand as zeros in
// headInput and could affect only outputs at or after their own position, so the outputs taken now
// are final. Four calls of 128 in a partition of 512 make four pairs of transforms, but sum the
// older segments once.
void PartitionedConvolution::headCall (Channel& c, float* data, int numSamples) noexcept
{
    if (c.headPosition == 0)
    {
        if (head.numSegments > 1)
            headBlockStart (c);
        else
            c.headRing.advance();
    }

    const int partition = head.partition;
    std::memcpy (c.headInput.data() + c.headPosition, data, (size_t) numSamples * sizeof (float));

    // This block's spectrum so far, into the ring's newest slot.
    float* work = c.headWork.data();
    std::memcpy (work, c.headInput.data(), (size_t) (2 * partition) * sizeof (float));
    head.fft->forwardHalf (work);
    float* xr = c.headRing.slotRe (0);
    float* xi = c.headRing.slotIm (0);
    split (work, xr, xi, partition + 1);

    // The older segments' products (zeros when there are none) plus this one's, interleaved for the way back.
    interleaveSum (work, c.headAccRe.data(), c.headAccIm.data(), xr, xi, head.re (0), head.im (0), partition + 1);
    head.fft->inverseIntoLowerHalf (work);

    const int position = c.headPosition;
    for (int i = 0; i < numSamples; ++i)
        data[i] = work[position + i] + c.headOverlap[(size_t) (position + i)];

    c.headPosition += numSamples;
    if (c.headPosition == partition)
    {
        // Kept only when the block is full, since the second half of an earlier result lacks the
        // samples that came later.
        std::memcpy (c.headOverlap.data(), work + partition, (size_t) partition * sizeof (float));
        // Samples left here would count as input at positions the next block has not reached yet.
        std::fill (c.headInput.begin(), c.headInput.begin() + partition, 0.0f);
        c.headPosition = 0;
    }
}

// Does one share of a period's work. The order matters: step 0 makes the newest spectrum, the
// middle steps sum the products, and the last step transforms back, which needs the sums of all
// bins.
void PartitionedConvolution::tailStep (Channel& c, int step) noexcept
{
    const int partition = tail.partition;
    float* work = c.tailWork.data();

    if (step == 0)
    {
        // The period collected last: its spectrum becomes the ring's newest.
        const auto& input = c.tailInput[(size_t) (c.collecting ^ 1)];
        std::memcpy (work, input.data(), (size_t) partition * sizeof (float));
        std::fill (work + partition, work + 2 * partition, 0.0f);
        tail.fft->forwardHalf (work);
        // The ring moves only here, so the ages stay fixed while the product steps of this period
        // read it.
        c.tailRing.advance();
        split (work, c.tailRing.slotRe (0), c.tailRing.slotIm (0), partition + 1);
        return;
    }

    if (step == tailSteps - 1)
    {
        interleaveSum (work, c.tailAccRe.data(), c.tailAccIm.data(), nullptr, nullptr, nullptr, nullptr, partition + 1);
        tail.fft->inverseIntoLowerHalf (work);
        return;
    }

    // Steps 1 .. tailSteps - 2 share the products out by bins.
    const int groups = tail.paddedBins / binGroup;
    const int productSteps = tailSteps - 2;
    // Each step begins where the one before ended, so no bin is missed or summed twice. A
    // partition of 4096 has 4104 padded bins, or 513 groups for 6 steps: step 1 takes bins 0 to
    // 679, step 2 takes 680 to 1367, and step 6 ends at 4104.
    const int begin = (step - 1) * groups / productSteps * binGroup;
    const int end = step * groups / productSteps * binGroup;
    if (begin == end)
        return;

    // Age 0 meets segment 0 here, as the collected period is complete. Each range is overwritten
    // once a period, so the sums need no clearing in between.
    accumulateSegments (c.tailAccRe.data(), c.tailAccIm.data(), c.tailRing, 0, tail, 0, tail.numSegments, begin, end);
}

// Called once the period's last sample has been output, so tailOut is free to be replaced.
void PartitionedConvolution::tailPeriodEnd (Channel& c) noexcept
{
    // The result worked out over this period: its first half plays in the next one, with the second half
    // of the one before.
    const int partition = tail.partition;
    const float* result = c.tailWork.data();
    for (int i = 0; i < partition; ++i)
    {
        // The old overlap is read before the next line replaces it.
        c.tailOut[(size_t) i] = result[i] + c.tailOverlap[(size_t) i];
        c.tailOverlap[(size_t) i] = result[partition + i];
    }
    // The buffer just filled becomes the source for the next step 0; the other, whose spectrum is
    // already in the ring, is filled again from its start.
    c.collecting ^= 1;
    c.tailPosition = 0;
    c.tailStepsDone = 0;
}
} // namespace tamborn64
