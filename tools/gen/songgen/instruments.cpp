// Sample synthesis. Rates and lengths are in sample values; one-shot drums
// are made at 16726 Hz and played at C-4 (relative note 12 gives that rate).
// Pitched loops hold whole cycles, so they are tuned by cycle length alone.
#include "tools/gen/songgen/instruments.h"

#include <cmath>
#include <string>

#include "tools/gen/songgen/det_math.h"

namespace songgen {

namespace {

constexpr double kDrumRate = 16726.0;

using Wave = std::vector<double>;

// Scales to the given peak (1 = full scale) and rounds to the sample width.
std::vector<int16_t> quantise(const Wave& w, bool sixteenBit, double peak = 1.0) {
    double max = 1e-9;
    for (double v : w) max = std::fmax(max, std::fabs(v));
    double full = sixteenBit ? 32767.0 : 127.0;
    std::vector<int16_t> out;
    out.reserve(w.size());
    for (double v : w) out.push_back(int16_t(std::floor(v / max * peak * full + 0.5)));
    return out;
}

// Relative note and finetune that shift the sample by `semitones` against
// note C-4 playing at 8363 values per second.
void tune(XmSample& s, double semitones) {
    double whole = std::floor(semitones + 0.5);
    s.relativeNote = int8_t(whole);
    s.finetune = int8_t(std::floor((semitones - whole) * 128.0 + 0.5));
}

// A loop of `cycle` values per period sounds at the note it is played on.
void tuneCycle(XmSample& s, double cycle) {
    tune(s, 12.0 * detLog2(440.0 * cycle / 8363.0) - 9.0);
}

void fadeTail(Wave& w, size_t n) {
    for (size_t i = 0; i < n && i < w.size(); ++i) w[w.size() - 1 - i] *= double(i) / double(n);
}

XmEnvelope envelope(std::vector<EnvelopePoint> points) {
    XmEnvelope e;
    e.points = std::move(points);
    e.on = true;
    return e;
}

XmEnvelope sustained(std::vector<EnvelopePoint> points, uint8_t sustainPoint) {
    XmEnvelope e = envelope(std::move(points));
    e.sustainOn = true;
    e.sustainPoint = sustainPoint;
    return e;
}

XmInstrument oneShot(const char* name, const Wave& w) {
    XmInstrument ins;
    ins.name = name;
    ins.sample.name = name;
    ins.sample.data = quantise(w, false);
    tune(ins.sample, 12.0);
    return ins;
}

void loopWhole(XmSample& s, uint8_t type) {
    s.loop = type;
    s.loopStart = 0;
    s.loopLength = uint32_t(s.data.size());
}

XmInstrument kick() {
    Wave w(2400);
    Noise noise(0x4B1C);
    double phase = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = double(i) / kDrumRate;
        double f = 46.0 + 130.0 * detExp(-t / 0.032) + 500.0 * detExp(-t / 0.003);
        phase += 2 * kPi * f / kDrumRate;
        double click = t < 0.002 ? noise.next() * 0.4 * (1 - t / 0.002) : 0.0;
        w[i] = softClip(2.2 * detSin(phase)) * detExp(-t / 0.12) + click;
    }
    fadeTail(w, 300);
    return oneShot("kick", w);
}

XmInstrument snare() {
    Wave w(2300);
    Noise noise(0x5A4E);
    double previous = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = double(i) / kDrumRate;
        double tone = 0.7 * detSin(2 * kPi * 185 * t) * detExp(-t / 0.03) +
                      0.35 * detSin(2 * kPi * 330 * t) * detExp(-t / 0.018);
        double n = noise.next();
        double bright = n - 0.6 * previous;  // tilts the noise upwards
        previous = n;
        // three clap bursts in the first 20 ms, then the tail
        double burst = 0;
        for (double at : {0.0, 0.008, 0.017})
            if (t >= at) burst = std::fmax(burst, detExp(-(t - at) / 0.004));
        double body = detExp(-t / 0.055);
        w[i] = tone + 0.75 * bright * std::fmax(burst * 0.9, body);
    }
    fadeTail(w, 300);
    return oneShot("snare", w);
}

XmInstrument tick() {
    Wave w(900);
    Noise noise(0x71C4);
    for (size_t i = 0; i < w.size(); ++i) {
        double t = double(i) / kDrumRate;
        w[i] = detSin(2 * kPi * 1250 * t) * detExp(-t / 0.013) +
               0.45 * detSin(2 * kPi * 3150 * t) * detExp(-t / 0.005) +
               (t < 0.001 ? 0.5 * noise.next() : 0.0);
    }
    fadeTail(w, 150);
    return oneShot("woodblock", w);
}

// High-passed noise, looped; the volume envelope shapes the hit.
XmInstrument hat() {
    Wave w(1024);
    Noise noise(0x4A75);
    double a = 0, b = 0;
    for (double& v : w) {
        double n = noise.next();
        v = n - a - (a - b) * 0.5;
        b = a;
        a = n;
    }
    XmInstrument ins = oneShot("hat", w);
    loopWhole(ins.sample, LOOP_FORWARD);
    ins.volumeEnvelope = envelope({{0, 64}, {2, 34}, {5, 12}, {10, 0}});
    return ins;
}

XmInstrument crash() {
    Wave w(2048);
    Noise noise(0xC7A5);
    double a = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = double(i) / kDrumRate;
        double n = noise.next();
        double metal = 0;
        for (double f : {3010.0, 4130.0, 5270.0, 6840.0}) metal += detSin(2 * kPi * f * t);
        w[i] = (n - a) + 0.08 * metal;
        a = n;
    }
    XmInstrument ins = oneShot("crash", w);
    ins.sample.panning = 150;
    loopWhole(ins.sample, LOOP_FORWARD);
    ins.volumeEnvelope = envelope({{0, 64}, {6, 44}, {25, 20}, {70, 6}, {110, 0}});
    ins.fadeout = 1024;
    return ins;
}

// Low-passed noise: pitch slides turn it into a sweep.
XmInstrument riser() {
    Wave w(1024);
    Noise noise(0x815E);
    double low = 0;
    for (double& v : w) {
        low += 0.35 * (noise.next() - low);
        v = low;
    }
    XmInstrument ins = oneShot("riser", w);
    tune(ins.sample, 0.0);
    loopWhole(ins.sample, LOOP_FORWARD);
    ins.volumeEnvelope = sustained({{0, 64}, {1, 64}}, 1);
    ins.fadeout = 2048;
    return ins;
}

// Sum of harmonics of one cycle of `cycle` values at position i.
double harmonics(double i, double cycle, int count, double (*amplitude)(int, double), double shape) {
    double sum = 0;
    for (int k = 1; k <= count; ++k) sum += amplitude(k, shape) * detSin(2 * kPi * k * i / cycle);
    return sum;
}

// Band-limited saw whose brightness falls from cycle to cycle: a pluck.
XmInstrument bass() {
    const int cycle = 64;
    const int cycles = 9;  // 8 of attack, the last one is the loop
    Wave w(size_t(cycle * cycles));
    for (int c = 0; c < cycles; ++c) {
        double cutoff = 3.0 + 18.0 * detExp(-c / 2.2);
        for (int i = 0; i < cycle; ++i) {
            double v = 0;
            for (int k = 1; k <= 24; ++k) {
                double r = double(k) / cutoff;
                v += detSin(2 * kPi * k * i / cycle) / k / (1.0 + r * r * r * r);
            }
            v += 0.5 * detSin(2 * kPi * i / cycle);  // extra fundamental for weight
            w[size_t(c * cycle + i)] = v;
        }
    }
    XmInstrument ins;
    ins.name = "bass";
    ins.sample.name = "bass";
    ins.sample.data = quantise(w, true);
    ins.sample.sixteenBit = true;
    ins.sample.loop = LOOP_FORWARD;
    ins.sample.loopStart = uint32_t(cycle * (cycles - 1));
    ins.sample.loopLength = uint32_t(cycle);
    tuneCycle(ins.sample, cycle);
    ins.volumeEnvelope = sustained({{0, 64}, {6, 46}, {24, 34}}, 2);
    ins.fadeout = 4096;
    return ins;
}

// A just-intoned triad: each tone is two slightly detuned saws with whole
// cycle counts in the loop (k and k + 1), so the loop is seamless and the
// pair beats once per loop. Cycle lengths are 30 values for the root.
XmInstrument pad(bool minor) {
    const int length = 2400;
    // cycles in the loop per tone: root 80, third 96 (6:5) or 100 (5:4), fifth 120
    const int tones[3] = {80, minor ? 96 : 100, 120};
    Wave w(length);
    double phaseOffset = 0.37;
    for (int tone = 0; tone < 3; ++tone) {
        for (int detune = 0; detune < 2; ++detune) {
            double count = tones[tone] + detune;
            double period = length / count;
            int top = int(period / 2.0) - 1;  // stay below the sample's Nyquist
            phaseOffset += 0.23;
            for (int i = 0; i < length; ++i) {
                double v = 0;
                for (int k = 1; k <= top; ++k)
                    v += detSin(2 * kPi * k * (i / period + phaseOffset)) / detExp2(1.4 * detLog2(k));
                w[size_t(i)] += v * (detune ? 0.6 : 1.0);
            }
        }
    }
    for (int i = 0; i < length; ++i) w[size_t(i)] += 0.4 * detSin(2 * kPi * 40.0 * i / length);  // octave below
    XmInstrument ins;
    ins.name = minor ? "pad minor" : "pad major";
    ins.sample.name = ins.name;
    ins.sample.data = quantise(w, false);
    loopWhole(ins.sample, LOOP_FORWARD);
    tuneCycle(ins.sample, 30.0);
    ins.volumeEnvelope = sustained({{0, 16}, {5, 64}, {16, 50}}, 2);
    ins.fadeout = 1024;
    // slow drift from left of centre to right of centre and back, 4 s a round
    ins.panningEnvelope = envelope({{0, 22}, {100, 42}, {200, 22}});
    ins.panningEnvelope.loopOn = true;
    ins.panningEnvelope.loopStart = 0;
    ins.panningEnvelope.loopEnd = 2;
    return ins;
}

double pulseAmplitude(int k, double width) { return detSin(kPi * k * width) / k; }

XmInstrument chip() {
    const int cycle = 64;
    Wave w(cycle);
    for (int i = 0; i < cycle; ++i)
        w[size_t(i)] = harmonics(i, cycle, 20, pulseAmplitude, 0.25);
    XmInstrument ins;
    ins.name = "chip";
    ins.sample.name = "chip";
    ins.sample.data = quantise(w, true);
    ins.sample.sixteenBit = true;
    ins.sample.panning = 92;
    loopWhole(ins.sample, LOOP_FORWARD);
    tuneCycle(ins.sample, cycle);
    ins.volumeEnvelope = envelope({{0, 64}, {3, 46}, {10, 26}, {24, 10}, {44, 0}});
    ins.fadeout = 3000;
    return ins;
}

// 64 cycles of 32 values whose pulse width narrows from 50 % to 20 %;
// the ping-pong loop sweeps it back and forth.
XmInstrument lead() {
    const int cycle = 32;
    const int cycles = 64;
    Wave w(size_t(cycle * cycles));
    for (int c = 0; c < cycles; ++c) {
        double width = 0.5 - 0.3 * c / (cycles - 1);
        for (int i = 0; i < cycle; ++i)
            w[size_t(c * cycle + i)] = harmonics(i, cycle, 14, pulseAmplitude, width);
    }
    XmInstrument ins;
    ins.name = "lead";
    ins.sample.name = "lead";
    ins.sample.data = quantise(w, false);
    ins.sample.panning = 168;
    loopWhole(ins.sample, LOOP_PINGPONG);
    tuneCycle(ins.sample, cycle);
    ins.volumeEnvelope = sustained({{0, 40}, {2, 64}, {12, 50}}, 2);
    ins.fadeout = 4000;  // a key-off releases within 8 ticks
    ins.vibratoType = 0;
    ins.vibratoSweep = 30;
    ins.vibratoDepth = 6;
    ins.vibratoRate = 14;
    return ins;
}

// Music box: steady harmonic partials (the loop) and inharmonic tine
// partials that die away within the 16-cycle attack.
XmInstrument bell() {
    const int cycle = 64;
    const int attack = cycle * 16;
    Wave w(size_t(attack + cycle));
    for (int i = 0; i < attack + cycle; ++i) {
        double x = double(i) / cycle;
        double v = detSin(2 * kPi * x) + 0.22 * detSin(2 * kPi * 2 * x) + 0.06 * detSin(2 * kPi * 3 * x);
        if (i < attack) {
            double fade = 1.0 - double(i) / attack;
            fade *= fade;
            v += fade * (0.55 * detSin(2 * kPi * 2.76 * x) * detExp(-i / 260.0) +
                         0.3 * detSin(2 * kPi * 5.40 * x) * detExp(-i / 120.0) +
                         0.15 * detSin(2 * kPi * 8.93 * x) * detExp(-i / 60.0));
        }
        w[size_t(i)] = v;
    }
    XmInstrument ins;
    ins.name = "music box";
    ins.sample.name = "music box";
    ins.sample.data = quantise(w, false);
    ins.sample.panning = 176;
    ins.sample.loop = LOOP_FORWARD;
    ins.sample.loopStart = uint32_t(attack);
    ins.sample.loopLength = uint32_t(cycle);
    tuneCycle(ins.sample, cycle);
    ins.volumeEnvelope = envelope({{0, 64}, {5, 40}, {22, 16}, {60, 5}, {90, 0}});
    ins.fadeout = 800;
    return ins;
}

}  // namespace

std::vector<XmInstrument> buildInstruments() {
    std::vector<XmInstrument> list = {kick(), snare(), hat(), tick(), bass(), pad(true), pad(false),
                                      chip(), lead(), bell(), crash(), riser()};
    // The unused slots carry the song's notes in their names.
    const char* notes[] = {"", "escapement", "", "a clockwork in", "A minor", "", "all sounds made",
                           "by its generator"};
    for (int i = int(list.size()); i < kInstrumentCount; ++i) {
        XmInstrument empty;
        size_t n = size_t(i) - list.size();
        empty.name = n < std::size(notes) ? notes[n] : "";
        list.push_back(empty);
    }
    return list;
}

}  // namespace songgen
