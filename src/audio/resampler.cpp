#include "audio/resampler.h"

#include <cmath>
#include <cstring>

#include "audio/kernels/audio_kernels.h"
#include "audio/wing_tables.h"

namespace vantrel {
namespace {

// Everything a configuration implies, worked out once for the size query
// and the set-up alike.
struct Plan {
    uint32_t reach;
    uint32_t wingLength;
    uint32_t gain;
    uint32_t filterStep;
    uint32_t downsampling;
    uint32_t timeStep;
    uint32_t stagingLength;  // samples
    uint32_t blockSize;
    uint32_t producedPerRun;
    uint32_t outputSamples;  // what one call may write
};

uint32_t reachFor(uint32_t mode, double inputRate, double outputRate) {
    if (mode == RESAMPLER_MODE_LINEAR) return 10;
    const double q = 1.0 / (outputRate / inputRate);
    return static_cast<uint32_t>(std::trunc(7.0 * (q > 1.0 ? q : 1.0) + 10.0)) & 0xFFFFu;
}

// Terms a wing takes at most: entry key + k * step for every k with the
// entry below stop, largest for key 0.
uint32_t mostTerms(uint32_t stop, uint32_t entriesPerSample) {
    return (stop + entriesPerSample - 1) / entriesPerSample;
}

uint32_t plan(const ResamplerConfig& c, Plan* p) {
    if (c.mode > RESAMPLER_MODE_LARGE_INTERPOLATED) return RESAMPLER_ERR_BAD_MODE;
    // The large wing spans 32 zero crossings a side, far beyond the 7-sample
    // reach: its filter would read outside the window.  Refused.
    if (c.mode >= RESAMPLER_MODE_LARGE) return RESAMPLER_ERR_BAD_MODE;
    if (c.inputRate == 0 || c.outputRate == 0) return RESAMPLER_ERR_BAD_RATE;
    const double in = c.inputRate, out = c.outputRate;
    const double f = out / in;
    p->reach = reachFor(c.mode, in, out);
    p->wingLength = SMALL_WING_LENGTH;
    p->gain = 12471;
    p->filterStep = 32768;
    p->downsampling = 0;
    if (c.mode != RESAMPLER_MODE_LINEAR && f < 1.0) {
        p->gain = static_cast<uint32_t>(std::trunc(p->gain * f + 0.5));
        p->filterStep = 128 * static_cast<uint32_t>(std::trunc(256.0 * f));
        p->downsampling = 1;
    }
    // Below 1/256 of the input rate the table step is 0 and the wing walk
    // would never end; far from any rate the engine accepts.
    if (p->filterStep == 0) return RESAMPLER_ERR_BAD_RATE;
    const double step = in / out * 32768.0 + 0.5;
    if (!(step >= 1.0 && step < 2147483648.0)) return RESAMPLER_ERR_BAD_RATE;
    p->timeStep = static_cast<uint32_t>(std::trunc(step));
    if (c.mode != RESAMPLER_MODE_LINEAR) {
        // The left wing reads back to index i - terms + 1 with i >= reach, the
        // right wing forward to i + terms with i <= reach + sampleCount.
        const uint32_t perSample = p->filterStep >> 7;
        if (mostTerms(p->wingLength, perSample) > p->reach + 1 ||
            mostTerms(p->wingLength - 1, perSample) + 1 > p->reach)
            return RESAMPLER_ERR_BAD_RATE;
    }
    // The time register runs up to (reach + 1 + sampleCount) * 32768 plus one
    // step; all of it must stay below 2^32.
    const uint64_t highest = (uint64_t(p->reach) + 1 + c.sampleCount) * 32768u + p->timeStep;
    if (highest > 0xFFFFFFFFull) return RESAMPLER_ERR_TOO_MANY_SAMPLES;
    const uint32_t n = c.sampleCount;
    // 2n + 8 holds what calls of at least reach samples stage; smaller calls
    // stage up to 2n + reach - 1 before the window first fills.
    p->stagingLength = 2 * n + 8 + (n < p->reach ? p->reach : 0);
    p->blockSize = RESAMPLER_STATE_BYTES + 2 * (p->stagingLength + n + 2 * p->reach + 8);
    // A run yields ceil(n * 32768 / timeStep) samples.  For long calls the
    // rounded step lets that exceed n * f + 10, so the larger counts.
    const uint64_t blockTime = uint64_t(n) * 32768u;
    p->producedPerRun = static_cast<uint32_t>((blockTime + p->timeStep - 1) / p->timeStep);
    const uint32_t estimate = static_cast<uint32_t>(std::trunc(n * f + 10.0));
    p->outputSamples = estimate > p->producedPerRun ? estimate : p->producedPerRun;
    return RESAMPLER_OK;
}

int16_t* blockAt(void* block, uint32_t byteOffset) {
    return reinterpret_cast<int16_t*>(static_cast<uint8_t*>(block) + byteOffset);
}

}  // namespace

uint32_t filterReach(uint32_t mode, uint32_t inputRate, uint32_t outputRate) {
    if (inputRate == 0 || outputRate == 0) return RESAMPLER_ERR_BAD_RATE;
    if (mode > RESAMPLER_MODE_LARGE_INTERPOLATED) return RESAMPLER_ERR_BAD_MODE;
    return reachFor(mode, inputRate, outputRate);
}

uint32_t resamplerGetMemorySize(ResamplerConfig* config, ResamplerMemory* memory) {
    if (!config || !memory) return RESAMPLER_ERR_NULL_ARG;
    config->inputBytes = 0;
    config->outputBytes = 0;
    Plan p;
    const uint32_t status = plan(*config, &p);
    if (status != RESAMPLER_OK) return status;
    memory->block = nullptr;
    memory->blockSize = p.blockSize;
    memory->alignment = RESAMPLER_ALIGNMENT;
    config->outputBytes = 2 * p.outputSamples;
    config->inputBytes = 2 * config->sampleCount;
    return RESAMPLER_OK;
}

uint32_t resamplerInit(const ResamplerConfig* config, const ResamplerMemory* memory, ResamplerState** state) {
    if (!config || !memory || !state) return RESAMPLER_ERR_NULL_ARG;
    if (!memory->block) return RESAMPLER_ERR_NO_BUFFER;
    if (config->sampleCount == 0) return RESAMPLER_ERR_NO_SAMPLES;
    if (config->inputRate == 0 || config->outputRate == 0) return RESAMPLER_ERR_BAD_RATE;
    Plan p;
    const uint32_t status = plan(*config, &p);
    if (status != RESAMPLER_OK) return status;
    if (memory->blockSize < p.blockSize) return RESAMPLER_ERR_NO_BUFFER;

    // A zeroed block: the window's history starts as silence.
    std::memset(memory->block, 0, p.blockSize);
    ResamplerState* s = static_cast<ResamplerState*>(memory->block);
    const uint32_t mode = config->mode;
    s->linear = mode == RESAMPLER_MODE_LINEAR;
    s->interpolateCoefficients = mode == RESAMPLER_MODE_SMALL_INTERPOLATED;
    if (!s->linear) {
        s->coefficients = SMALL_WING;
        s->coefficientDeltas = SMALL_WING_DELTAS;
        s->wingLength = p.wingLength;
    }
    s->gain = p.gain;
    s->filterStep = p.filterStep;
    s->downsampling = p.downsampling;
    s->staging = blockAt(memory->block, RESAMPLER_STATE_BYTES);
    s->window = s->staging + p.stagingLength;
    s->stagedCount = 0;
    s->sampleCount = config->sampleCount;
    s->reach = p.reach;
    s->windowFill = p.reach;
    s->windowLength = config->sampleCount + 2 * p.reach;
    s->blockTime = config->sampleCount * 32768u;
    // The first output falls on the first new sample, after reach samples of
    // silence.
    s->time = p.reach * 32768u;
    s->timeStep = p.timeStep;
    *state = s;
    return RESAMPLER_OK;
}

uint32_t resamplerProcess(ResamplerState* state, ResamplerCall* call) {
    return resamplerProcess(state, call, resamplerFilter_c, nullptr);
}

uint32_t resamplerProcess(ResamplerState* state, ResamplerCall* call, ResamplerFilterFn filter,
                          const ResamplerPhaseTable* table, MoveSamples* move) {
    if (!state) return RESAMPLER_ERR_NO_STATE;
    if (!call) return RESAMPLER_ERR_NULL_ARG;
    ResamplerState& s = *state;
    if (!s.staging || !s.window || !call->inputSamples || !call->outputSamples) return RESAMPLER_ERR_NO_BUFFER;
    const uint32_t n = s.sampleCount;
    if (n == 0) return RESAMPLER_ERR_NO_SAMPLES;
    const uint32_t stagingLength = static_cast<uint32_t>(s.window - s.staging);
    if (s.stagedCount + n > stagingLength) return RESAMPLER_ERR_NO_BUFFER;

    const int16_t* input = call->inputSamples;
    const uint32_t need = s.windowLength - s.windowFill;
    if (s.stagedCount + n < need) {
        move(s.staging + s.stagedCount, input, n);
        s.stagedCount += n;
        return RESAMPLER_NEED_INPUT;
    }
    // The window takes the first need samples of the staged ones followed by
    // the call's, and the rest stays staged: the same as staging the call
    // first, with each sample moved once fewer.
    // A steady stream of like calls stages nothing: one move, not four.
    const uint32_t fromStaged = s.stagedCount < need ? s.stagedCount : need;
    const uint32_t fromInput = need - fromStaged;
    if (fromStaged) move(s.window + s.windowFill, s.staging, fromStaged);
    move(s.window + s.windowFill + fromStaged, input, fromInput);
    const uint32_t keptStaged = s.stagedCount - fromStaged;
    if (keptStaged) move(s.staging, s.staging + fromStaged, keptStaged);
    if (n != fromInput) move(s.staging + keptStaged, input + fromInput, n - fromInput);
    s.stagedCount = keptStaged + n - fromInput;
    s.windowFill = s.windowLength;

    const uint32_t produced = filter(state, table, call->outputSamples);

    // Back to the block's start; whole samples overshot by the last step are
    // consumed as well, so time lies in [reach, reach + 1) samples again.
    s.time -= s.blockTime;
    const uint32_t creep = (s.time >> 15) - s.reach;
    s.time -= creep * 32768u;
    const uint32_t advance = n + creep;
    const uint32_t keep = s.windowLength - advance;
    move(s.window, s.window + advance, keep);
    s.windowFill = keep;
    call->producedCount = produced;
    return RESAMPLER_OK;
}

ResamplerFilterFn chooseResamplerFilter(const AudioKernels& kernels, const ResamplerState& state,
                                        const ResamplerPhaseTable& table) {
    return kernels.usesPhaseTable() && table.usable ? kernels.planResamplerFilter(state, table) : resamplerFilter_c;
}

void buildResamplerPhaseTable(const ResamplerState& s, ResamplerPhaseTable* table) {
    table->usable = 0;
    if (s.linear || s.interpolateCoefficients || !s.coefficients) return;
    const uint32_t m = s.filterStep >> 7;
    const uint32_t leftTaps = mostTerms(s.wingLength, m);
    const uint32_t rightTaps = mostTerms(s.wingLength - 1, m);
    const uint32_t rowLength = (leftTaps + rightTaps + 15) & ~15u;
    // The padded row reads window[i + rightTaps + 1 .. i - leftTaps +
    // rowLength]; with i <= reach + sampleCount that must stay inside the
    // window and its 8 spare samples.
    if (rowLength - leftTaps > s.reach + 7) return;
    if (uint64_t(2) * m * rowLength > ResamplerPhaseTable::kCapacity) return;
    // Row key + exact * m, key = (p * m) >> 15 and exact when p * m is a
    // whole multiple of 32768: the left wing starts at entry key, the right
    // at m - key, or m - key - 1 when the phase is not exact.  The exact rows
    // come after all the others: few phases are exact, and the rows most
    // outputs read share no cache line with them.
    for (uint32_t key = 0; key < m; ++key) {
        for (uint32_t exact = 0; exact < 2; ++exact) {
            int16_t* row = table->coefficients + (key + exact * m) * rowLength;
            std::memset(row, 0, size_t(rowLength) * 2);
            for (uint32_t k = 0; key + k * m < s.wingLength; ++k) row[leftTaps - 1 - k] = s.coefficients[key + k * m];
            const uint32_t rightKey = m - key - (exact ? 0 : 1);
            for (uint32_t k = 0; rightKey + k * m < s.wingLength - 1; ++k)
                row[leftTaps + k] = s.coefficients[rightKey + k * m];
        }
    }
    // The groups of 16 taps that ever hold a coefficient of 16384 or more:
    // the few around the centre.
    const uint32_t rows = 2 * m;
    uint32_t first = rowLength / 16, last = 0;
    for (uint32_t j = 0; j < rows * rowLength; ++j) {
        if (table->coefficients[j] < 16384) continue;
        const uint32_t group = (j % rowLength) / 16;
        first = group < first ? group : first;
        last = group > last ? group : last;
    }
    const uint32_t wholeGroups = first <= last ? last - first + 1 : 0;
    for (uint32_t j = 0; j < rows * rowLength; ++j) {
        const int32_t c = table->coefficients[j];
        // The wing lies within -5303..32767: a fits 16 bits and is never
        // -32768, where the rounding multiply would overflow.
        if (c < -16383) return;
        const int32_t big = c >= 16384;
        table->terms[j] = static_cast<int16_t>(2 * c - 32768 * big);
        table->wholes[j] = static_cast<int16_t>(big);
    }
    table->wholeFirst = wholeGroups ? first : 0;
    table->wholeGroups = wholeGroups;
    // The groups whose largest |a| is smallest, as many as fit 16 bits
    // together.
    const uint32_t groups = rowLength / 16;
    table->foldMask = 0;
    if (groups <= 32) {
        int32_t bound[32] = {};
        for (uint32_t j = 0; j < rows * rowLength; ++j) {
            const int32_t a = table->terms[j];
            const int32_t size = a < 0 ? -a : a;
            const uint32_t g = (j % rowLength) / 16;
            bound[g] = size > bound[g] ? size : bound[g];
        }
        int32_t total = 0;
        for (;;) {
            uint32_t best = groups;
            for (uint32_t g = 0; g < groups; ++g)
                if (!(table->foldMask >> g & 1) && (best == groups || bound[g] < bound[best])) best = g;
            if (best == groups || total + bound[best] > 32767) break;
            total += bound[best];
            table->foldMask |= 1u << best;
        }
    }
    table->keyCount = m;
    table->rowLength = rowLength;
    table->leftTaps = leftTaps;
    table->usable = 1;
}

}  // namespace vantrel
