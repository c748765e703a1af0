// Writes the completion sound: a short rising two-note chime, 16-bit stereo at 44100 Hz.
//   brindle_soundgen OUT.wav
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// WAV numbers are little-endian, so the low byte goes first: 0x1234 is stored as 34 12.
void put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v & 0xff));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, static_cast<uint16_t>(v & 0xffff));
    put16(b, static_cast<uint16_t>(v >> 16));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.wav\n", argv[0]);
        return 2;
    }
    const int rate = 44100;
    const double seconds = 1.1;
    // Gives 48510 frames, each holding one sample for the left and one for the right channel.
    const int frames = static_cast<int>(rate * seconds);
    // Two bell-like notes (E6 then A6), each a few partials with an exponential decay.
    struct Note {
        double start, freq;
    } notes[] = {{0.0, 1318.5}, {0.16, 1760.0}};
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double s = 0;
        for (const Note& n : notes) {
            // Time since this note began. The second note is silent for the first 0.16 seconds,
            // and the first rings on beneath it.
            const double u = t - n.start;
            if (u < 0)
                continue;
            // The 4 ms ramp avoids a click at the start of the note; the decay then leaves about
            // 1% after one second.
            const double attack = std::min(1.0, u / 0.004);
            const double env = attack * std::exp(-u * 4.5);
            // The upper partials lie slightly off whole multiples, which gives the bell-like tone.
            s += env *
                (0.60 * std::sin(2 * M_PI * n.freq * u) + 0.25 * std::sin(2 * M_PI * n.freq * 2.01 * u) +
                 0.10 * std::sin(2 * M_PI * n.freq * 3.02 * u));
        }
        // Stays at 1 until the last 50 ms and then falls towards zero, so the remaining ring is
        // not cut off.
        const double fadeOut = std::min(1.0, (seconds - t) / 0.05);
        // Two notes at full strength reach at most 2 * 0.95 * 0.35 = 0.665. The clamp guards the
        // 16-bit conversion if levels or notes are changed.
        const auto v = static_cast<int16_t>(std::lrint(std::clamp(s * 0.35 * fadeOut, -1.0, 1.0) * 32767));
        pcm[static_cast<size_t>(i) * 2] = v;
        pcm[static_cast<size_t>(i) * 2 + 1] = v;
    }
    std::vector<uint8_t> out;
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    for (char c : {'R', 'I', 'F', 'F'})
        out.push_back(static_cast<uint8_t>(c));
    // The size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36, plus the samples.
    put32(out, 36 + dataBytes);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '})
        out.push_back(static_cast<uint8_t>(c));
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 2);
    put32(out, rate);
    // Bytes per second: two channels of two bytes make 4 per frame, the same 4 written next as the
    // block size.
    put32(out, rate * 4);
    put16(out, 4);
    put16(out, 16);
    for (char c : {'d', 'a', 't', 'a'})
        out.push_back(static_cast<uint8_t>(c));
    put32(out, dataBytes);
    for (int16_t v : pcm)
        put16(out, static_cast<uint16_t>(v));
    FILE* f = std::fopen(argv[1], "wb");
    // fclose() is checked too, because buffered data may fail to reach the disk only then.
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
