/*
 * Builds short mono sound clips from arithmetic alone, as float samples at the rate asked for. A
 * named recipe creates a silent buffer, adds decaying sines and bursts of filtered noise into it,
 * then fades the ends and scales the whole to a set peak. Because layers add up and scaling comes
 * last, the amplitudes inside a recipe matter only relative to each other. The noise is seeded
 * with fixed numbers, so a clip comes out the same on each call.
 */
#include "platform/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

namespace valcor {

namespace {

constexpr float two_pi = 6.28318530718f;

// Repeatable noise: the same clip sounds the same every time the game starts.
class Noise {
public:
    // A zero state would stay zero for ever, so the lowest bit is set. Seeds 42 and 43 therefore
    // give the same noise.
    explicit Noise(std::uint32_t seed) : state_(seed | 1u) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Maps the 32-bit state to about -1 to 1: a state of 2147483648 gives 0.
        return static_cast<float>(state_) / 2147483648.0f - 1.0f;
    }

private:
    std::uint32_t state_;
};

// A one-pole low-pass; high-pass is the input minus it.
struct LowPass {
    float state = 0;
    float run(float in, float cutoff_hz, int rate) {
        // The share of the gap to the input closed per sample. At 44100 Hz a cutoff of 900 gives
        // about 0.12; a higher cutoff brings it nearer 1, so the output follows faster.
        const float k = 1.0f - std::exp(-two_pi * cutoff_hz / rate);
        state += k * (in - state);
        return state;
    }
};

struct Clip {
    int rate;
    std::vector<float> samples;

    // 0.75 seconds at 48000 Hz makes 36000 samples, all silent, for the layers to add to.
    Clip(int rate, float seconds) : rate(rate), samples(static_cast<std::size_t>(seconds * rate), 0.0f) {}
    float time(std::size_t i) const { return static_cast<float>(i) / rate; }
    // Times before zero become index 0, but the result may lie past the end, so the loops also
    // check the sample count.
    std::size_t at(float seconds) const { return static_cast<std::size_t>(std::max(0.0f, seconds) * rate); }

    // A decaying sine partial starting at `start`.
    void tone(float start, float hz, float amplitude, float decay, float attack = 0.004f) {
        for (std::size_t i = at(start); i < samples.size(); ++i) {
            const float t = time(i) - start;
            const float envelope = std::min(1.0f, t / attack) * std::exp(-t / decay);
            // The envelope rises from zero, so without the check on attack the loop would stop at
            // its first sample. It falls below 1e-4 after about 9.2 decays: 0.055 s for a decay of
            // 0.006.
            if (envelope < 1e-4f && t > attack) break;
            samples[i] += amplitude * envelope * std::sin(two_pi * hz * t);
        }
    }

    // A burst of band-limited noise: the snap of card against card or felt.
    void snap(float start, float length, float amplitude, float low_hz, float high_hz, std::uint32_t seed) {
        Noise noise(seed);
        LowPass low, high;
        for (std::size_t i = at(start); i < samples.size() && i < at(start + length); ++i) {
            const float t = time(i) - start;
            // Rises in 1.5 ms and decays over a quarter of the length, so about 2% is left where
            // the burst is cut off.
            const float envelope = std::min(1.0f, t / 0.0015f) * std::exp(-t / (length * 0.25f));
            // Low-passing at high_hz and then subtracting what lies below low_hz leaves the band
            // between them.
            const float band = low.run(noise.next(), high_hz, rate);
            samples[i] += amplitude * envelope * (band - high.run(band, low_hz, rate));
        }
    }

    // Noise through a band that slides from one frequency to another under a smooth swell.
    void whoosh(float start, float length, float amplitude, float from_hz, float to_hz, std::uint32_t seed) {
        Noise noise(seed);
        LowPass low, high;
        for (std::size_t i = at(start); i < samples.size() && i < at(start + length); ++i) {
            const float u = (time(i) - start) / length;
            // The squared sine is zero at both ends, so the rush starts and stops without a step;
            // the last factor makes the second half a little weaker.
            const float envelope = std::sin(3.14159265f * u) * std::sin(3.14159265f * u) * (1.0f - 0.3f * u);
            // Slides by equal ratios, not equal steps: from 600 to 2400 Hz the midpoint is 1200,
            // with a band of 720 to 1920 Hz around it.
            const float centre = from_hz * std::pow(to_hz / from_hz, u);
            const float band = low.run(noise.next(), centre * 1.6f, rate);
            samples[i] += amplitude * envelope * (band - high.run(band, centre * 0.6f, rate));
        }
    }

    // Softens both ends against clicks, then brings the loudest sample to `peak`.
    std::vector<float> finish(float peak) {
        // Each fade lasts 3 ms, or a quarter of a very short clip, so the two never overlap. A
        // length of zero skips the loop and its division.
        const std::size_t fade = std::min<std::size_t>(samples.size() / 4, at(0.003f));
        for (std::size_t i = 0; i < fade; ++i) {
            const float g = static_cast<float>(i) / fade;
            samples[i] *= g;
            samples[samples.size() - 1 - i] *= g;
        }
        float loudest = 0;
        for (float s : samples) loudest = std::max(loudest, std::abs(s));
        // A silent clip is left as it is, which avoids dividing by zero.
        if (loudest > 0)
            for (float& s : samples) s *= peak / loudest;
        // Hands the buffer over without a copy, so the clip is spent and finish() must be its last
        // call.
        return std::move(samples);
    }
};

// The variant indexes pitch and must be 0 to 3. Variant 1 moves the snap to 1008–5824 Hz and the
// thump to 235.2 Hz, so repeated deals differ slightly.
std::vector<float> deal(int rate, int variant) {
    Clip clip(rate, 0.09f);
    const float pitch[4] = {1.0f, 1.12f, 0.9f, 1.05f};
    clip.snap(0, 0.07f, 1.0f, 900 * pitch[variant], 5200 * pitch[variant], 11 + variant * 7);
    clip.tone(0, 210 * pitch[variant], 0.35f, 0.012f, 0.001f);
    return clip.finish(0.42f);
}

using Recipe = std::function<std::vector<float>(int)>;

// Built on the first call and then kept. The map sorts by name, which also fixes the order of
// clip_names().
const std::map<std::string, Recipe>& recipes() {
    static const std::map<std::string, Recipe> table = {
        {"ButtonSound",
         [](int rate) {
             Clip clip(rate, 0.06f);
             clip.tone(0, 1250, 1.0f, 0.012f, 0.001f);
             clip.tone(0, 2600, 0.3f, 0.006f, 0.001f);
             clip.snap(0, 0.01f, 0.3f, 2000, 8000, 3);
             return clip.finish(0.32f);
         }},
        {"SelectSound",
         [](int rate) {
             Clip clip(rate, 0.05f);
             clip.tone(0, 1900, 1.0f, 0.008f, 0.001f);
             return clip.finish(0.25f);
         }},
        {"Swoosh",
         [](int rate) {
             Clip clip(rate, 0.3f);
             clip.whoosh(0, 0.3f, 1.0f, 600, 2400, 5);
             return clip.finish(0.35f);
         }},
        {"DiscardSound",
         [](int rate) {
             Clip clip(rate, 0.12f);
             clip.snap(0, 0.05f, 1.0f, 1500, 7000, 17);
             // The second, lower snap and its thump come 18 ms after the first, so the ear gets
             // two contacts.
             clip.snap(0.018f, 0.08f, 0.6f, 500, 2500, 19);
             clip.tone(0.018f, 160, 0.4f, 0.02f, 0.002f);
             return clip.finish(0.45f);
         }},
        {"PickupSound",
         [](int rate) {
             Clip clip(rate, 0.32f);
             clip.whoosh(0, 0.22f, 0.8f, 2200, 700, 23);
             // The landing starts at 0.2 s, just as the falling rush fades out at 0.22 s.
             clip.snap(0.2f, 0.08f, 0.7f, 400, 2200, 29);
             clip.tone(0.2f, 140, 0.35f, 0.03f, 0.002f);
             return clip.finish(0.42f);
         }},
        {"ClearSound",
         [](int rate) {
             // The pile burns: a long airy rush that rises and thins out.
             Clip clip(rate, 0.7f);
             clip.whoosh(0, 0.7f, 1.0f, 300, 3500, 31);
             clip.whoosh(0.05f, 0.6f, 0.5f, 900, 6000, 37);
             return clip.finish(0.4f);
         }},
        {"YouWinSound",
         [](int rate) {
             Clip clip(rate, 0.9f);
             const float notes[4] = {523.25f, 659.25f, 783.99f, 1046.5f};
             for (int i = 0; i < 4; ++i) {
                 // Notes start 0.1 s apart and overlap; the last, an octave above the first, rings
                 // about twice as long.
                 const float start = 0.1f * i;
                 const float length = i == 3 ? 0.35f : 0.16f;
                 clip.tone(start, notes[i], 1.0f, length, 0.006f);
                 clip.tone(start, notes[i] * 2, 0.2f, length * 0.5f, 0.006f);
             }
             return clip.finish(0.4f);
         }},
        {"ShuffleSound",
         [](int rate) {
             // A riffle: many small snaps, closer together toward the end.
             Clip clip(rate, 0.75f);
             Noise jitter(41);
             float t = 0;
             for (int i = 0; t < 0.68f; ++i) {
                 const float gain = 0.5f + 0.25f * jitter.next();
                 clip.snap(t, 0.02f, gain, 1200, 6500, 43 + i);
                 // The gap shrinks from 26 ms at the start to 19 ms at t = 0.34 and 12 ms near the
                 // end, give or take 3 ms. It stays positive, so the loop ends.
                 t += 0.026f - 0.014f * (t / 0.68f) + 0.003f * jitter.next();
             }
             return clip.finish(0.36f);
         }},
        {"YourTurn",
         [](int rate) {
             Clip clip(rate, 0.8f);
             clip.tone(0, 880, 1.0f, 0.28f, 0.008f);
             clip.tone(0, 1320, 0.5f, 0.2f, 0.008f);
             clip.tone(0, 2423, 0.12f, 0.08f, 0.008f);
             // A second note joins at 0.12 s. These decays outlast the clip, and the fade in
             // finish() keeps the cut from clicking.
             clip.tone(0.12f, 1174.66f, 0.7f, 0.3f, 0.008f);
             return clip.finish(0.3f);
         }},
        {"Deal1Sound", [](int rate) { return deal(rate, 0); }},
        {"Deal2Sound", [](int rate) { return deal(rate, 1); }},
        {"Deal3Sound", [](int rate) { return deal(rate, 2); }},
        {"Deal4Sound", [](int rate) { return deal(rate, 3); }},
        {"TimerSound",
         [](int rate) {
             Clip clip(rate, 0.05f);
             clip.tone(0, 1000, 1.0f, 0.01f, 0.0008f);
             clip.tone(0, 2450, 0.35f, 0.005f, 0.0008f);
             return clip.finish(0.28f);
         }},
        {"SwitchSound",
         [](int rate) {
             Clip clip(rate, 0.08f);
             clip.tone(0, 1600, 1.0f, 0.006f, 0.0008f);
             clip.snap(0, 0.012f, 0.3f, 2000, 8000, 47);
             clip.tone(0.032f, 1100, 0.7f, 0.008f, 0.0008f);
             return clip.finish(0.3f);
         }},
    };
    return table;
}

}  // namespace

const std::vector<std::string>& clip_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& [name, recipe] : recipes()) all.push_back(name);
        return all;
    }();
    return names;
}

// An unknown name or a rate of zero or less gives an empty vector, so recipes can divide by the
// rate. Nothing is cached: each call computes the clip again.
std::vector<float> synthesize(const std::string& clip, int rate) {
    auto it = recipes().find(clip);
    if (it == recipes().end() || rate <= 0) return {};
    return it->second(rate);
}

}  // namespace valcor
