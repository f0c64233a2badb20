#include "tools/mkmedia/tunes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/mkmedia/track_file.h"

namespace mkmedia {

namespace {

// How a voice sounds: the strength of its first harmonics and how fast it fades.
struct Timbre {
  std::array<double, 4> harmonics;
  double attack, decay;  // seconds
};

constexpr Timbre kBell{{1.0, 0.0, 0.35, 0.1}, 0.004, 0.9};
constexpr Timbre kReed{{1.0, 0.5, 0.3, 0.15}, 0.03, 2.5};
constexpr Timbre kPluck{{1.0, 0.6, 0.2, 0.05}, 0.002, 0.35};
constexpr Timbre kPad{{1.0, 0.2, 0.1, 0.0}, 0.25, 4.0};

// A tune: a tempo, a key, a chord per bar (scale degrees of its root), a melody of
// scale degrees (eighth notes; -99 a rest) and the voices it is played with.
struct Tune {
  double bpm;
  int key;  // MIDI note of the tonic
  bool minor;
  std::array<int, 4> chords;
  std::array<int, 16> melody;
  const Timbre* lead;
  const Timbre* accompaniment;
  double swing;  // 0: straight eighths
};

constexpr int R = -99;
const Tune kTunes[kTuneCount] = {
    // All the rain in the valley: slow, minor, falling like rain.
    {76, 57, true, {0, 5, 3, 4}, {7, 6, 4, 2, 4, R, 2, 0, 2, 4, 5, 4, 2, 1, 0, R}, &kBell, &kPad, 0},
    // Wait for Noon: bright and steady, a clock-like lead.
    {112, 60, false, {0, 4, 5, 3}, {0, 2, 4, 7, 4, 2, 4, R, 5, 4, 2, 4, 7, 9, 7, R}, &kPluck, &kReed, 0},
    // Quiet Orchard: a gentle waltz-like sway.
    {92, 65, false, {0, 3, 4, 0}, {4, R, 5, 4, 2, R, 0, 2, 4, 5, 7, R, 5, 4, 2, R}, &kReed, &kPad, 0.12},
    // Gravel Road: a driving minor riff.
    {128, 52, true, {0, 0, 5, 4}, {0, 0, 3, 0, 4, 3, 0, R, 0, 0, 3, 5, 4, 3, 1, R}, &kPluck, &kPluck, 0},
    // Salt and Iron: a sea shanty.
    {104, 55, true, {0, 6, 5, 4}, {4, 4, 4, 2, 0, 2, 4, R, 5, 5, 4, 2, 1, 2, 0, R}, &kReed, &kBell, 0.2},
    // G. Aldebaran: slow, wide, starry.
    {70, 62, false, {0, 5, 1, 4}, {7, R, 11, R, 9, 7, R, 4, 5, R, 7, R, 4, 2, R, R}, &kBell, &kPad, 0},
    // Marlow Street: a walking city tune.
    {118, 58, false, {0, 5, 1, 4}, {0, 1, 2, 4, 5, 4, 2, 1, 0, R, 4, 2, 5, 4, 2, R}, &kPluck, &kReed, 0.15},
    // Glass Harbour: clear bells over water.
    {96, 67, false, {0, 3, 5, 4}, {7, 9, 7, 4, 2, 4, R, R, 5, 7, 5, 2, 0, 2, R, R}, &kBell, &kBell, 0},
    // T. Wandering: a meandering minor line.
    {100, 60, true, {0, 3, 6, 4}, {0, 2, 3, 2, 4, 3, 5, 4, 6, 5, 4, 3, 2, 1, 0, R}, &kReed, &kPad, 0.1},
    // Keep the Lamp: a warm lullaby.
    {84, 64, false, {0, 3, 0, 4}, {4, R, 2, 4, 5, R, 4, R, 2, R, 0, 2, 1, R, 0, R}, &kReed, &kPad, 0},
};

double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// The MIDI note of a scale degree (any integer; 7 is the octave).
int degree_note(const Tune& t, int degree) {
  static constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11}, kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
  const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
  const int step = degree - 7 * octave;
  return t.key + 12 * octave + (t.minor ? kMinor : kMajor)[step];
}

// Adds one note to the buffer, panned between the channels (0 left, 1 right).
void add_note(std::vector<double>& mix, double start, double length, double hz, const Timbre& timbre, double level,
              double pan) {
  const std::size_t frames = mix.size() / 2;
  const auto first = static_cast<std::size_t>(start * kTrackRate);
  const double tail = std::min(timbre.decay, 1.5);
  const auto last = std::min(frames, static_cast<std::size_t>((start + length + tail) * kTrackRate));
  const double left = std::cos(pan * M_PI / 2), right = std::sin(pan * M_PI / 2);
  for (std::size_t i = first; i < last; ++i) {
    const double t = static_cast<double>(i - first) / kTrackRate;
    double env = t < timbre.attack ? t / timbre.attack : std::exp(-(t - timbre.attack) / timbre.decay);
    if (t > length) env *= std::exp(-(t - length) / 0.08);  // the release
    double v = 0;
    for (std::size_t h = 0; h < timbre.harmonics.size(); ++h)
      v += timbre.harmonics[h] * std::sin(2 * M_PI * hz * static_cast<double>(h + 1) * t);
    v *= env * level;
    mix[2 * i] += v * left;
    mix[2 * i + 1] += v * right;
  }
}

}  // namespace

std::vector<std::int16_t> synthesize_tune(int index, std::size_t frames) {
  const Tune& tune = kTunes[index % kTuneCount];
  std::vector<double> mix(2 * frames, 0.0);
  const double beat = 60.0 / tune.bpm;
  const double seconds = static_cast<double>(frames) / kTrackRate;

  for (int bar = 0; bar * 4 * beat < seconds; ++bar) {
    const double bar_start = bar * 4 * beat;
    // The chord: root, third and fifth on the accompaniment, a bass note under it.
    const int root = tune.chords[static_cast<std::size_t>(bar % 4)];
    for (int i = 0; i < 3; ++i)
      add_note(mix, bar_start, 4 * beat, note_hz(degree_note(tune, root + 2 * i) - 12), *tune.accompaniment, 0.07,
               0.35 + 0.15 * i);
    for (int b = 0; b < 4; b += 2)
      add_note(mix, bar_start + b * beat, 1.5 * beat, note_hz(degree_note(tune, root) - 24), kPluck, 0.16, 0.6);
    // The melody: eight eighths a bar, two bars a phrase; every other phrase an octave up.
    for (int e = 0; e < 8; ++e) {
      const int degree = tune.melody[static_cast<std::size_t>((bar % 2) * 8 + e)];
      if (degree == R) continue;
      const double offbeat = (e % 2) ? tune.swing * beat : 0;
      const int lift = (bar / 2) % 2 ? 7 : 0;
      add_note(mix, bar_start + e * beat / 2 + offbeat, beat / 2, note_hz(degree_note(tune, degree + lift)), *tune.lead,
               0.22, 0.4);
    }
  }

  // Fade in and out, then normalise to a comfortable level.
  const double fade = std::min(0.25, seconds / 8);
  double peak = 1e-9;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kTrackRate;
    const double g = std::min({1.0, t / fade, (seconds - t) / fade});
    mix[2 * i] *= g;
    mix[2 * i + 1] *= g;
    peak = std::max({peak, std::abs(mix[2 * i]), std::abs(mix[2 * i + 1])});
  }
  std::vector<std::int16_t> out(2 * frames);
  const double gain = 0.7 * 32767 / peak;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::int16_t>(std::lround(mix[i] * gain));
  return out;
}

}  // namespace mkmedia
