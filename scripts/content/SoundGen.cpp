// Synthesises the game's menu sounds, weapon sounds, body impact and drag sounds, the player's sounds
// and music, and the streams the sound tests play: WAV files are written directly, OGG files encoded
// with libvorbisenc.
// Usage: sound_gen <data folder>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Interleaved samples in -1..1.
struct SClip
{
    // Number of interleaved samples per frame: 1 is mono, 2 is stereo.
    int channels = 1;
    int rate = 44100;
    std::vector<float> samples;

    // This assumes samples.size() is a multiple of channels, which Synthesise ensures by sizing
    // the vector as frames * channels.
    size_t Frames() const { return samples.size() / static_cast<size_t>(channels); }
};

// A clip of `frames` frames whose every channel is fn(time in seconds, channel).
SClip Synthesise(int channels, int rate, size_t frames, const std::function<double(double, int)>& fn)
{
    SClip clip{channels, rate, {}};
    clip.samples.resize(frames * static_cast<size_t>(channels));
    // fn is called frame by frame, channel 0 before channel 1. Generators that keep noise or
    // filter state in captured variables therefore advance it once per sample in a fixed order,
    // and each run yields identical output.
    for (size_t i = 0; i < frames; ++i)
    {
        // Time comes from the frame index, not from a running sum; for example, frame 22050 at
        // 44100 Hz is exactly 0.5 s.
        const double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c)
        {
            // Each value is clamped to -1..1 here, so generators may overshoot and later writers
            // can rely on the range.
            clip.samples[i * channels + c] = static_cast<float>(std::clamp(fn(t, c), -1.0, 1.0));
        }
    }
    return clip;
}

// Little-endian, low byte first, as RIFF requires. Only the low 16 bits of v are written.
void PutU16(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

// Low half then high half, so 0x12345678 comes out as the bytes 78 56 34 12.
void PutU32(std::vector<unsigned char>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

void PutTag(std::vector<unsigned char>& out, const char* tag)
{
    // Copies exactly four characters with no terminator. Every tag passed here is four letters,
    // counting the space in "fmt ".
    out.insert(out.end(), tag, tag + 4);
}

bool WriteFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    // Folders are created first, then the bytes go to path + ".tmp", which replaces the real file
    // only after a full write and a successful close.
    std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path temp = path.string() + ".tmp";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file)
    {
        return false;
    }
    // A short fwrite is remembered, but the file is still closed before returning. A failing
    // fclose, which can report buffered write errors, also counts as failure.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !ok)
    {
        return false;
    }
    // This overload of std::filesystem::rename throws filesystem_error rather than returning false
    // when it fails.
    std::filesystem::rename(temp, path);
    return true;
}

// 16-bit PCM: "RIFF", "WAVE", a 16-byte "fmt " chunk, then "data".
bool WriteWav(const std::filesystem::path& path, const SClip& clip)
{
    // Two bytes per 16-bit sample across all interleaved samples; for example, 1000 stereo frames
    // give 4000 bytes.
    const uint32_t dataBytes = static_cast<uint32_t>(clip.samples.size() * 2);
    std::vector<unsigned char> out;
    PutTag(out, "RIFF");
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 8 + 16 for the fmt
    // chunk and 8 for the data header make 36, plus the sample bytes.
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    // Format code 1 is integer PCM.
    PutU16(out, 1);
    PutU16(out, static_cast<uint32_t>(clip.channels));
    PutU32(out, static_cast<uint32_t>(clip.rate));
    // Byte rate is rate * channels * 2; for example, 44100 Hz mono gives 88200. The next field is
    // the size of one frame in bytes.
    PutU32(out, static_cast<uint32_t>(clip.rate * clip.channels * 2));
    PutU16(out, static_cast<uint32_t>(clip.channels * 2));
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (float s : clip.samples)
    {
        // Samples are already within -1..1, so scaling by 32767 and rounding stays inside int16:
        // 1.0 becomes 32767 and -1.0 becomes -32767.
        const auto v = static_cast<int16_t>(std::lround(s * 32767.0f));
        PutU16(out, static_cast<uint16_t>(v));
    }
    return WriteFile(path, out);
}

// pageBytes: the body size at which a page is closed (small pages lose little when a file is damaged).
bool WriteOgg(const std::filesystem::path& path, const SClip& clip, float quality, int pageBytes = 4096)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // A nonzero return means libvorbis rejected this channel count, rate or quality. At this point
    // only the info has been set up, so only it is cleared.
    if (vorbis_encode_init_vbr(&info, clip.channels, clip.rate, quality) != 0)
    {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "sound_gen");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // Every file uses this same stream serial; each file holds one logical stream.
    ogg_stream_init(&stream, 0x50D5);

    std::vector<unsigned char> out;
    // Pages point into the stream's own buffers, which the next stream call may reuse, so each
    // page is copied into out at once.
    auto appendPage = [&out](const ogg_page& page)
    {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header;
    ogg_packet headerComment;
    ogg_packet headerCode;
    // Vorbis needs its three header packets before any audio. Flushing them straight away puts
    // them on pages of their own, so the first audio packet starts a fresh page.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        appendPage(page);
    }

    const size_t frames = clip.Frames();
    constexpr size_t kChunk = 1024;
    size_t done = 0;
    bool ended = false;
    while (!ended)
    {
        // Audio is fed in at most 1024 frames per pass. For example, 4410 frames go in as four
        // passes of 1024 and one of 314, and the pass after that has count 0 and marks the end. An
        // empty clip marks the end on its first pass.
        const size_t count = std::min(kChunk, frames - done);
        if (count == 0)
        {
            vorbis_analysis_wrote(&dsp, 0); // end of stream: the last page carries the exact length
        }
        else
        {
            // The analysis buffer is planar, one float array per channel, so the interleaved clip
            // is split by channel here.
            float** buffers = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i)
            {
                for (int c = 0; c < clip.channels; ++c)
                {
                    buffers[c][i] = clip.samples[(done + i) * clip.channels + c];
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            done += count;
        }
        // Each pass drains every block the analysis can form and every packet the bitrate stage
        // releases, then pages each packet as it arrives.
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                // A page is closed once its body reaches pageBytes. The test streams pass 256 to
                // get many small pages.
                while (ogg_stream_pageout_fill(&stream, &page, pageBytes) != 0)
                {
                    appendPage(page);
                    // The outer loop stops only after the page carrying the end-of-stream flag has
                    // been emitted. That page can only appear after the count-0 call, so passes
                    // with count 0 repeat until the encoder has drained.
                    if (ogg_page_eos(&page))
                    {
                        ended = true;
                    }
                }
            }
        }
    }
    // Flushes whatever is still held in the stream after the end-of-stream page.
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        appendPage(page);
    }
    // State is released in the reverse order of setup, before the collected bytes are written.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return WriteFile(path, out);
}

double Envelope(double t, double attack, double decay)
{
    // Rises linearly from 0 to 1 over attack seconds, then decays exponentially with time constant
    // decay. With attack 0.01 and decay 0.6 it is 0.5 at 5 ms, 1 at 10 ms and about 0.37 at 0.61
    // s. attack must be positive.
    return t < attack ? t / attack : std::exp(-(t - attack) / decay);
}

// A frequency rounded to whole cycles over `loopSeconds`, so a looped clip joins without a click.
double LoopFrequency(double hz, double loopSeconds)
{
    // For example, with an 8 s loop 440 Hz stays 440 Hz (3520 cycles), while 441.3 Hz becomes 3530
    // / 8 = 441.25 Hz.
    return std::round(hz * loopSeconds) / loopSeconds;
}

double Note(int semitonesFromA4)
{
    // Equal temperament: every 12 semitones double the frequency, so Note(0) = 440 Hz, Note(12) =
    // 880 Hz and Note(-12) = 220 Hz.
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

SClip MenuClick()
{
    // A short bright click: a falling blip over a touch of filtered noise.
    uint32_t noiseState = 12345;
    double lowpass = 0.0;
    // 44100 * 45 / 1000 is 1984 frames in integer arithmetic, about 45 ms.
    return Synthesise(1, 44100, 44100 * 45 / 1000,
                      [&](double t, int)
                      {
                          // A linear congruential step. The top 24 bits divided by 2^23 give 0..2,
                          // which is shifted to -1..1.
                          noiseState = noiseState * 1664525u + 1013904223u;
                          const double noise = static_cast<double>(noiseState >> 8) / 8388608.0 - 1.0;
                          // A one-pole low-pass: each sample moves 30% of the way toward the new
                          // noise value, which takes the hiss off.
                          lowpass += 0.3 * (noise - lowpass);
                          // A phase of 1800t - 9000t² gives an instantaneous frequency of 1800 -
                          // 18000t Hz, falling from 1800 Hz to 990 Hz by the end at 45 ms.
                          const double blip = std::sin(kTwoPi * (1800.0 * t - 9000.0 * t * t));
                          return (0.55 * blip + 0.25 * lowpass) * Envelope(t, 0.001, 0.008);
                      });
}

SClip MenuHover()
{
    // 1323 frames (30 ms) of a 2400 Hz sine with a 1.5 ms rise and a 5 ms decay.
    return Synthesise(1, 44100, 44100 * 30 / 1000,
                      [](double t, int) { return 0.35 * std::sin(kTwoPi * 2400.0 * t) * Envelope(t, 0.0015, 0.005); });
}

SClip MenuLoop()
{
    // Four soft chords of two seconds, cross-faded around the loop; every partial completes whole
    // cycles in the loop, so the end joins the start.
    constexpr double kLoop = 8.0;
    const int chords[4][3] = {{-9, -5, -2}, {-7, -3, 0}, {-12, -9, -5}, {-10, -5, -2}};
    const int bass[4] = {-33, -31, -36, -34};
    return Synthesise(2, 44100, static_cast<size_t>(44100 * kLoop),
                      [&](double t, int channel)
                      {
                          double sum = 0.0;
                          for (int k = 0; k < 4; ++k)
                          {
                              // Raised-cosine window centred on the chord's two seconds; the four add up to 1.
                              double d = std::fmod(t - (2.0 * k + 1.0) + kLoop * 1.5, kLoop) - kLoop * 0.5;
                              // Windows are 4 s wide and their centres 2 s apart, so two overlap
                              // at any time. For example, d = 0.5 and d = -1.5 give 0.854 + 0.146.
                              const double w = std::abs(d) < 2.0 ? 0.5 + 0.5 * std::cos(std::numbers::pi * d / 2.0) : 0.0;
                              if (w == 0.0)
                              {
                                  continue;
                              }
                              double chord = 0.0;
                              for (int n = 0; n < 3; ++n)
                              {
                                  // The right channel is detuned 0.2% up and the left 0.2% down.
                                  // Rounding to whole loop cycles happens after detuning, so both
                                  // channels still join at the loop point.
                                  const double f = LoopFrequency(Note(chords[k][n]) * (channel ? 1.002 : 0.998), kLoop);
                                  chord += std::sin(kTwoPi * f * t) + 0.2 * std::sin(kTwoPi * 2.0 * f * t);
                              }
                              const double fb = LoopFrequency(Note(bass[k]), kLoop);
                              // The bass amplitude swings between 0.2 and 1.0 at 2 Hz, which is 16
                              // whole cycles in the 8 s loop.
                              chord += 1.2 * std::sin(kTwoPi * fb * t) * (0.6 + 0.4 * std::cos(kTwoPi * 2.0 * t));
                              sum += w * chord;
                          }
                          return 0.12 * sum;
                      });
}

// A plucked note struck at `start` seconds, heard at time t (0 before it).
double Pluck(double t, double start, double hz, double decay)
{
    const double local = t - start;
    if (local < 0.0)
    {
        return 0.0;
    }
    // The fundamental plus its second harmonic at 0.35, with a 4 ms rise.
    return (std::sin(kTwoPi * hz * local) + 0.35 * std::sin(kTwoPi * 2.0 * hz * local)) * Envelope(local, 0.004, decay);
}

SClip LevelSneak()
{
    // The levels' quiet music: a dark pad over four chords of four seconds and a soft bass pulse on
    // every half second. Pad partials complete whole cycles in the loop, so the end joins the start;
    // each pulse note has faded before the next one.
    constexpr double kLoop = 16.0;
    const int chords[4][3] = {{-12, -9, -5}, {-16, -12, -9}, {-19, -14, -10}, {-17, -13, -10}};
    const int bass[4] = {-36, -40, -43, -41};
    return Synthesise(2, 44100, static_cast<size_t>(44100 * kLoop),
                      [&](double t, int channel)
                      {
                          double pad = 0.0;
                          for (int k = 0; k < 4; ++k)
                          {
                              // The same wrapping as MenuLoop with 4 s spacing: centres at 2, 6,
                              // 10 and 14 s and windows 8 s wide, so two chords overlap at any
                              // time.
                              double d = std::fmod(t - (4.0 * k + 2.0) + kLoop * 1.5, kLoop) - kLoop * 0.5;
                              const double w = std::abs(d) < 4.0 ? 0.5 + 0.5 * std::cos(std::numbers::pi * d / 4.0) : 0.0;
                              // The w > 0.0 test skips chords that are outside their window.
                              for (int n = 0; w > 0.0 && n < 3; ++n)
                              {
                                  const double f = LoopFrequency(Note(chords[k][n]) * (channel ? 1.003 : 0.997), kLoop);
                                  pad += w * std::sin(kTwoPi * f * t);
                              }
                          }
                          // beat is the start of the current half second, so t = 3.7 gives 3.5.
                          // The bass chord changes every 4 s; for example, t = 9 s gives index 2
                          // and Note(-43).
                          const double beat = std::floor(t / 0.5) * 0.5;
                          const int chord = static_cast<int>(t / 4.0) % 4;
                          const double pulse = Pluck(t, beat, Note(bass[chord]), 0.07);
                          return 0.07 * pad + 0.22 * pulse;
                      });
}

SClip LevelCombat()
{
    // The levels' combat music: a driving bass line in eighths, stabs on the off-beats and a ticking
    // hat, at 150 beats a minute over a loop of four bars.
    constexpr double kLoop = 6.4;
    // At 150 beats a minute a beat is 0.4 s and an eighth 0.2 s. Four bars of four beats make 6.4
    // s, which is 32 eighths and so four passes of the 8-note line.
    constexpr double kEighth = 0.2;
    const int line[8] = {-36, -36, -24, -36, -34, -36, -22, -33};
    const int stab[4][3] = {{-12, -9, -5}, {-12, -9, -5}, {-14, -10, -7}, {-16, -12, -9}};
    return Synthesise(2, 44100, static_cast<size_t>(44100 * kLoop),
                      [&](double t, int channel)
                      {
                          const int step = static_cast<int>(t / kEighth);
                          const double start = step * kEighth;
                          const double bassLine = Pluck(t, start, Note(line[step % 8]), 0.05);
                          double stabs = 0.0;
                          // Odd steps are the off-beats. A bar is four beats of 0.4 s, hence t /
                          // 1.6 for the bar index.
                          if (step % 2 == 1)
                          {
                              const int bar = static_cast<int>(t / 1.6) % 4;
                              for (int n = 0; n < 3; ++n)
                              {
                                  stabs += Pluck(t, start, Note(stab[bar][n]) * (channel ? 1.004 : 0.996), 0.04);
                              }
                          }
                          // A hat: a burst of a fixed high tone cluster, short enough to die within its step.
                          const double local = t - start;
                          // A product of 7040 Hz and 5280 Hz sines, restarted every step. With a
                          // 12 ms decay it falls to about exp(-16.7) by the end of the 0.2 s step.
                          const double hat = (std::sin(kTwoPi * 7040.0 * local) * std::sin(kTwoPi * 5280.0 * local)) *
                                             std::exp(-local / 0.012);
                          return 0.3 * bassLine + 0.09 * stabs + 0.08 * hat;
                      });
}

SClip Jingle(const std::vector<int>& notes, double noteSeconds, double totalSeconds)
{
    return Synthesise(2, 44100, static_cast<size_t>(44100 * totalSeconds),
                      [&](double t, int channel)
                      {
                          double sum = 0.0;
                          // Notes start noteSeconds apart in order, so the first note that has not
                          // started yet ends the loop. Earlier notes keep sounding and overlap.
                          for (size_t i = 0; i < notes.size(); ++i)
                          {
                              const double start = noteSeconds * static_cast<double>(i);
                              if (t < start)
                              {
                                  break;
                              }
                              const double local = t - start;
                              const double f = Note(notes[i]);
                              // Notes alternate sides: even notes are 1.2 left and 0.8 right, odd
                              // notes 0.8 left and 1.2 right.
                              const double pan = channel ? 0.8 + 0.4 * (i % 2) : 1.2 - 0.4 * (i % 2);
                              sum += pan * (std::sin(kTwoPi * f * local) + 0.3 * std::sin(kTwoPi * 2.0 * f * local)) *
                                     Envelope(local, 0.01, 0.6);
                          }
                          // Fade out over the last half second so the clip ends in silence.
                          const double fade = std::clamp((totalSeconds - t) / 0.5, 0.0, 1.0);
                          return 0.18 * sum * fade;
                      });
}

SClip Tone(int channels, int rate, size_t frames, double hz, double level)
{
    // The right channel plays 1.5 times the frequency; test_long, for example, has 480 Hz on the
    // left and 720 Hz on the right.
    return Synthesise(channels, rate, frames,
                      [=](double t, int channel) { return level * std::sin(kTwoPi * hz * (channel ? 1.5 : 1.0) * t); });
}

// --- Weapon sounds (mono, so they can be placed in the world) ---

// White noise in -1..1 from a fixed seed, one value per call.
class CNoise
{
public:
    // The generator is the same as MenuClick's. A fixed seed makes each sound come out identical
    // on every run.
    explicit CNoise(uint32_t seed) : m_state(seed) {}
    double Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<double>(m_state >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t m_state;
};

// --- Body sounds (mono, placed where a limb touches) ---

SClip BodyHit()
{
    // A limb striking the ground: a dull low thump with a short muffled slap on top.
    CNoise noise(777);
    double low = 0.0;
    double lower = 0.0;
    // 22050 * 22 / 100 is 4851 frames, 0.22 s.
    return Synthesise(1, 22050, 22050 * 22 / 100,
                      [&](double t, int)
                      {
                          const double n = noise.Next();
                          low += 0.08 * (n - low);
                          // A second low-pass fed from the first darkens the noise further for the
                          // slap.
                          lower += 0.02 * (low - lower);
                          // The instantaneous frequency is 95 - 240t Hz, falling from 95 Hz to
                          // 42.2 Hz at 0.22 s.
                          const double thump = std::sin(kTwoPi * (95.0 * t - 120.0 * t * t)) * Envelope(t, 0.002, 0.05);
                          const double slap = (2.5 * low + 6.0 * lower) * Envelope(t, 0.001, 0.025);
                          return 0.8 * thump + 0.5 * slap;
                      });
}

SClip FleshImpact()
{
    // A bullet striking a body: a short wet smack over a deep, quickly damped thud.
    CNoise noise(9151);
    double low = 0.0;
    double band = 0.0;
    return Synthesise(1, 22050, 22050 * 18 / 100,
                      [&](double t, int)
                      {
                          const double n = noise.Next();
                          low += 0.25 * (n - low);
                          // n - low keeps the noise above the low-pass, and smoothing that gives a
                          // rough band-pass for the wet smack.
                          band += 0.3 * ((n - low) - band);
                          // The thud falls from 70 Hz at a rate of 120 Hz per second.
                          const double thud = std::sin(kTwoPi * (70.0 * t - 60.0 * t * t)) * Envelope(t, 0.001, 0.06);
                          const double smack = (1.6 * low + 1.2 * band) * Envelope(t, 0.0005, 0.018);
                          return 0.75 * thud + 0.55 * smack;
                      });
}

SClip BodyDrag()
{
    // Cloth and skin scraping over the floor: band-limited noise that rasps in small bursts.
    CNoise noise(4242);
    double low = 0.0;
    double band = 0.0;
    return Synthesise(1, 22050, 22050 * 6 / 10,
                      [&](double t, int)
                      {
                          const double n = noise.Next();
                          low += 0.35 * (n - low);
                          band += 0.15 * ((n - low) - band);
                          // The product of 23 Hz and 7 Hz sines stays within -1..1, so rasp
                          // wobbles between 0.2 and 1.0.
                          const double rasp = 0.6 + 0.4 * std::sin(kTwoPi * 23.0 * t) * std::sin(kTwoPi * 7.0 * t);
                          // Rises linearly over the first 40 ms and falls linearly from 0.35 s to
                          // the end at 0.6 s (13230 frames).
                          const double shape = std::min(1.0, t / 0.04) * std::clamp((0.6 - t) / 0.25, 0.0, 1.0);
                          return 0.9 * (0.6 * low + 1.2 * band) * rasp * shape;
                      });
}

// A knock on a breakable pane or board: a bright crack of noise over two short, high resonances.
SClip BreakableHit()
{
    CNoise noise(1313);
    double band = 0.0;
    return Synthesise(1, 44100, 44100 * 25 / 100,
                      [&](double t, int)
                      {
                          const double n = noise.Next();
                          band += 0.5 * (n - band);
                          // n - band is the high-passed part of the noise, decaying with a 12 ms
                          // time constant.
                          const double crack = (n - band) * std::exp(-t / 0.012);
                          const double ring = std::sin(kTwoPi * 2300.0 * t) * std::exp(-t / 0.05) +
                                              0.6 * std::sin(kTwoPi * 3700.0 * t) * std::exp(-t / 0.03);
                          return 0.7 * crack + 0.35 * ring;
                      });
}

// A struck piece of metal: inharmonic partials that ring out.
double MetalRing(double t, double baseHz, double decay)
{
    const double partials[4][2] = {{1.0, 1.0}, {2.76, 0.6}, {5.4, 0.4}, {8.93, 0.25}};
    double sum = 0.0;
    for (const auto& p : partials)
    {
        // Higher partials die faster because the ratio p[0] divides the time constant. With decay
        // 0.02 the base partial lasts 20 ms and the 8.93x one about 2.2 ms.
        sum += p[1] * std::sin(kTwoPi * baseHz * p[0] * t) * std::exp(-t * p[0] / decay);
    }
    return sum * 0.4;
}

// A mechanical click at `start` seconds: a noise tick and a short ring.
double Click(double t, double start, double hz, CNoise& noise)
{
    if (t < start)
    {
        return 0.0;
    }
    const double local = t - start;
    // Each call after start draws one noise value. A generator that adds several clicks therefore
    // advances the shared CNoise once per started click per sample, and clicks that have not
    // started draw nothing.
    return 0.5 * noise.Next() * std::exp(-local / 0.003) + 0.6 * MetalRing(local, hz, 0.02);
}

SClip PistolShot()
{
    CNoise noise(101);
    double low = 0.0;
    return Synthesise(1, 44100, 44100 * 45 / 100,
                      [&](double t, int)
                      {
                          const double n = noise.Next();
                          low += 0.08 * (n - low);
                          const double crack = n * std::exp(-t / 0.012);
                          const double body = low * 3.0 * std::exp(-t / 0.09);
                          // A thump falling from 120 Hz at a rate of 300 Hz per second.
                          const double thump = std::sin(kTwoPi * (120.0 * t - 150.0 * t * t)) * std::exp(-t / 0.06);
                          return 0.9 * crack + 0.7 * body + 0.6 * thump;
                      });
}

SClip SilencedShot()
{
    CNoise noise(202);
    double low = 0.0;
    return Synthesise(1, 44100, 44100 * 18 / 100,
                      [&](double t, int)
                      {
                          low += 0.05 * (noise.Next() - low);
                          const double puff = low * 4.0 * Envelope(t, 0.002, 0.03);
                          // std::max keeps the ring's time from going negative, and the action is
                          // added only after 10 ms, so the ring starts from zero at t = 0.01.
                          const double action = 0.3 * MetalRing(std::max(0.0, t - 0.01), 2200.0, 0.015);
                          return 0.6 * puff + (t > 0.01 ? action : 0.0);
                      });
}

SClip PistolReload()
{
    CNoise noise(303);
    return Synthesise(1, 44100, 44100 * 9 / 10,
                      [&](double t, int)
                      {
                          // Magazine out, magazine in, slide.
                          return Click(t, 0.05, 1400.0, noise) + Click(t, 0.45, 1100.0, noise) +
                                 Click(t, 0.72, 1700.0, noise);
                      });
}

SClip SlideRelease()
{
    CNoise noise(404);
    return Synthesise(1, 44100, 44100 * 15 / 100,
                      [&](double t, int) { return Click(t, 0.0, 1600.0, noise) + 0.7 * Click(t, 0.03, 2100.0, noise); });
}

SClip DryClick()
{
    CNoise noise(505);
    return Synthesise(1, 44100, 44100 * 5 / 100, [&](double t, int) { return 0.8 * Click(t, 0.0, 2600.0, noise); });
}

SClip GrenadePull()
{
    CNoise noise(606);
    double band = 0.0;
    return Synthesise(1, 44100, 44100 * 35 / 100,
                      [&](double t, int)
                      {
                          band += 0.4 * (noise.Next() - band);
                          // A half-sine swell of filtered scrape over the first 120 ms, then a
                          // 3100 Hz ring struck at 0.12 s.
                          const double scrape = t < 0.12 ? band * 0.4 * std::sin(std::numbers::pi * t / 0.12) : 0.0;
                          const double ping = t > 0.12 ? MetalRing(t - 0.12, 3100.0, 0.08) : 0.0;
                          return scrape + ping;
                      });
}

SClip GrenadeThrow()
{
    CNoise noise(707);
    double low = 0.0;
    double lower = 0.0;
    return Synthesise(1, 44100, 44100 * 35 / 100,
                      [&](double t, int)
                      {
                          const double n = noise.Next();
                          low += 0.15 * (n - low);
                          lower += 0.03 * (n - lower);
                          const double swell = std::sin(std::numbers::pi * t / 0.35);
                          // The difference of a faster and a slower low-pass keeps a band of the
                          // noise between them. The squared half-sine over 0.35 s is zero at both
                          // ends.
                          return 1.6 * (low - lower) * swell * swell;
                      });
}

SClip GrenadeTouch()
{
    CNoise noise(808);
    return Synthesise(1, 44100, 44100 * 15 / 100,
                      [&](double t, int) { return 0.4 * noise.Next() * std::exp(-t / 0.004) + MetalRing(t, 900.0, 0.05); });
}

SClip GrenadeExplode()
{
    CNoise noise(909);
    double low = 0.0;
    double rumble = 0.0;
    // 1.6 s, 70560 frames. The blast, roar and tail use ever slower filters and longer envelopes,
    // so the sound darkens as it fades.
    return Synthesise(1, 44100, 44100 * 16 / 10,
                      [&](double t, int)
                      {
                          const double n = noise.Next();
                          low += 0.06 * (n - low);
                          rumble += 0.008 * (n - rumble);
                          const double blast = n * std::exp(-t / 0.03);
                          const double roar = low * 3.5 * Envelope(t, 0.005, 0.25);
                          const double tail = rumble * 12.0 * Envelope(t, 0.02, 0.6);
                          // The boom falls from 60 Hz to 21.6 Hz at 1.6 s (60 - 24t).
                          const double boom = std::sin(kTwoPi * (60.0 * t - 12.0 * t * t)) * std::exp(-t / 0.3);
                          return 0.6 * blast + 0.6 * roar + 0.6 * tail + 0.7 * boom;
                      });
}

// --- The player's sounds (mono: most are placed in the world; the heartbeat is a loop) ---

// A two-pole resonator: band-pass around hz with the given bandwidth (Hz), unit gain at the centre.
class CResonator
{
public:
    CResonator(double hz, double bandwidth, int rate)
    {
        // Pole radius from bandwidth: 400 Hz at 22050 Hz gives r = exp(-π·400/22050) ≈ 0.945.
        // Wider bands give a smaller r and a shorter ring.
        const double r = std::exp(-std::numbers::pi * bandwidth / rate);
        m_a1 = 2.0 * r * std::cos(kTwoPi * hz / rate);
        m_a2 = -r * r;
        m_gain = 1.0 - r;
    }

    // Keeps the last two outputs, so it must be fed exactly one input per sample in order.
    double Next(double in)
    {
        const double out = m_gain * in + m_a1 * m_y1 + m_a2 * m_y2;
        m_y2 = m_y1;
        m_y1 = out;
        return out;
    }

private:
    double m_a1 = 0.0;
    double m_a2 = 0.0;
    double m_gain = 0.0;
    double m_y1 = 0.0;
    double m_y2 = 0.0;
};

// One heart beat ("lub-dub") a second at 66 beats a minute: two low thumps that end in silence, so
// the loop joins without a click.
SClip Heartbeat()
{
    // 60 / 66 ≈ 0.909 s, which makes 20045 frames at 22050 Hz.
    constexpr double kBeat = 60.0 / 66.0;
    const auto thump = [](double t, double hz, double level)
    {
        // Each thump lasts 0.25 s and is zero outside that span.
        if (t < 0.0 || t > 0.25)
        {
            return 0.0;
        }
        return level * std::sin(kTwoPi * hz * t) * Envelope(t, 0.008, 0.045);
    };
    return Synthesise(1, 22050, static_cast<size_t>(22050 * kBeat),
                      [&](double t, int)
                      {
                          const double fade = std::clamp((kBeat - t) / 0.05, 0.0, 1.0);
                          // The lub starts at 20 ms and the dub at 300 ms, so both are over by
                          // 0.55 s. fade also ramps the last 50 ms down to zero.
                          return (thump(t - 0.02, 52.0, 0.9) + thump(t - 0.30, 44.0, 0.65)) * fade;
                      });
}

// Breath through the mouth: noise shaped by two soft formants under a slow swell.
SClip Breath(uint32_t seed, double seconds, double peakAt, double formant1, double formant2)
{
    CNoise noise(seed);
    CResonator low(formant1, 400.0, 22050);
    CResonator high(formant2, 900.0, 22050);
    return Synthesise(1, 22050, static_cast<size_t>(22050 * seconds),
                      [&](double t, int)
                      {
                          const double n = noise.Next();
                          const double x = t / seconds;
                          // x^peakAt moves the peak of the sin² swell to x = 0.5^(1/peakAt).
                          // breathe_out (0.6) peaks near x = 0.315 and breathe_in (1.6) near x =
                          // 0.648.
                          const double swell = std::pow(std::sin(std::numbers::pi * std::pow(x, peakAt)), 2.0);
                          return 2.2 * (low.Next(n) + 0.7 * high.Next(n)) * swell;
                      });
}

// Air cut by a fast limb: band-passed noise whose centre sweeps down.
SClip Swish(uint32_t seed, double seconds, double fromHz, double toHz, double level)
{
    CNoise noise(seed);
    double y1 = 0.0;
    double y2 = 0.0;
    return Synthesise(1, 22050, static_cast<size_t>(22050 * seconds),
                      [&](double t, int)
                      {
                          const double x = t / seconds;
                          // The centre frequency moves linearly; swish.wav is at 1750 Hz halfway
                          // through its sweep from 2600 to 900 Hz.
                          const double hz = fromHz + (toHz - fromHz) * x;
                          // This is the CResonator recursion inlined with a 700 Hz bandwidth,
                          // because the centre changes every sample: r stays fixed and only the
                          // cosine term follows hz.
                          const double r = std::exp(-std::numbers::pi * 700.0 / 22050.0);
                          const double out = (1.0 - r) * noise.Next() + 2.0 * r * std::cos(kTwoPi * hz / 22050.0) * y1 -
                                             r * r * y2;
                          y2 = y1;
                          y1 = out;
                          return level * 5.0 * out * std::pow(std::sin(std::numbers::pi * x), 2.0);
                      });
}

// A foot set down: a soft low thud with the scuff of a sole.
SClip Footstep(uint32_t seed, double thudHz)
{
    CNoise noise(seed);
    CResonator scuff(1800.0, 1500.0, 22050);
    // 22050 * 16 / 100 is 3528 frames, 0.16 s.
    return Synthesise(1, 22050, 22050 * 16 / 100,
                      [&](double t, int)
                      {
                          const double thud = std::sin(kTwoPi * (thudHz * t - 80.0 * t * t)) * Envelope(t, 0.003, 0.025);
                          return 0.7 * thud + 1.4 * scuff.Next(noise.Next()) * Envelope(t, 0.002, 0.02);
                      });
}

// A short pained grunt: glottal pulses falling in pitch through two vowel formants.
SClip PainGrunt(double startHz, double endHz, double formant1, double formant2, double seconds)
{
    CResonator f1(formant1, 120.0, 22050);
    CResonator f2(formant2, 160.0, 22050);
    CNoise breath(31);
    double phase = 0.0;
    return Synthesise(1, 22050, static_cast<size_t>(22050 * seconds),
                      [&](double t, int)
                      {
                          const double x = t / seconds;
                          // Pitch glides linearly from startHz to endHz, with a ±6 Hz wobble at 7
                          // Hz.
                          const double hz = startHz + (endHz - startHz) * x + 6.0 * std::sin(kTwoPi * 7.0 * t);
                          // Phase is accumulated per sample in 0..1 rather than computed as hz *
                          // t, so the pitch stays continuous while hz changes.
                          phase += hz / 22050.0;
                          phase -= std::floor(phase);
                          // The pulse restarts each time the phase wraps, giving one sharp
                          // decaying pulse per pitch period.
                          const double pulse = std::exp(-phase * 12.0) - 0.08; // a glottal flow pulse
                          const double source = pulse + 0.15 * breath.Next();
                          const double voice = 1.6 * f1.Next(source) + 1.0 * f2.Next(source);
                          // The envelope decays over a third of the duration, and the clamp ramps
                          // the last 40 ms to silence.
                          return 2.5 * voice * Envelope(t, 0.02, seconds * 0.35) * std::clamp((seconds - t) / 0.04, 0.0, 1.0);
                      });
}

// A palm slapping a ledge: a sharp crack of noise over a dull thump.
SClip PalmHit()
{
    CNoise noise(1313);
    CResonator slap(2500.0, 2000.0, 22050);
    return Synthesise(1, 22050, 22050 * 2 / 10,
                      [&](double t, int)
                      {
                          const double thump = std::sin(kTwoPi * (140.0 * t - 200.0 * t * t)) * Envelope(t, 0.002, 0.03);
                          return 0.6 * thump + 2.4 * slap.Next(noise.Next()) * Envelope(t, 0.001, 0.012);
                      });
}

// Clothes and hands sliding up over a ledge: a rasping scrape that rises and falls.
SClip ClimbSlide()
{
    CNoise noise(1414);
    CResonator band(1200.0, 1400.0, 22050);
    return Synthesise(1, 22050, 22050 * 6 / 10,
                      [&](double t, int)
                      {
                          const double rasp = 0.6 + 0.4 * std::sin(kTwoPi * 31.0 * t);
                          const double shape = std::pow(std::sin(std::numbers::pi * t / 0.6), 1.5);
                          return 2.0 * band.Next(noise.Next()) * rasp * shape;
                      });
}

// A body rolling over the floor: shoulder and hip touch down under a rustle of cloth.
SClip Roll()
{
    CNoise noise(1515);
    CResonator cloth(900.0, 1200.0, 22050);
    return Synthesise(1, 22050, 22050 * 55 / 100,
                      [&](double t, int)
                      {
                          double thumps = 0.0;
                          for (const double at : {0.02, 0.22, 0.38})
                          {
                              if (t >= at)
                              {
                                  // Three thumps start at 0.02, 0.22 and 0.38 s, each adding only
                                  // after its own start.
                                  thumps += std::sin(kTwoPi * 70.0 * (t - at)) * Envelope(t - at, 0.004, 0.04);
                              }
                          }
                          // The cloth rustle swells and fades as a half sine over the full 0.55 s.
                          const double rustle = cloth.Next(noise.Next()) * std::sin(std::numbers::pi * t / 0.55);
                          return 0.5 * thumps + 1.6 * rustle;
                      });
}

// Holstering or drawing a weapon: leather, then the metal of the weapon.
SClip WeaponSwitch()
{
    CNoise noise(1616);
    CResonator leather(600.0, 500.0, 44100);
    return Synthesise(1, 44100, 44100 * 3 / 10,
                      [&](double t, int)
                      {
                          // Leather rub only in the first 150 ms; the click at 170 ms draws from
                          // the same noise only after it starts.
                          const double rub = t < 0.15 ? 2.0 * leather.Next(noise.Next()) * std::sin(std::numbers::pi * t / 0.15) : 0.0;
                          return rub + 0.8 * Click(t, 0.17, 1900.0, noise);
                      });
}
} // namespace

int main(int argc, char** argv)
{
    // The exit code is 2 for wrong usage, 1 if any file failed and 0 when all were written.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: sound_gen <data folder>\n");
        return 2;
    }
    const std::filesystem::path data = argv[1];
    bool ok = true;
    // The write sits before && ok, so every writer still runs after an earlier failure; all files
    // are attempted and the failure is reported once at the end.
    ok = WriteWav(data / "sound/menu_click.wav", MenuClick()) && ok;
    ok = WriteWav(data / "sound/menu_hover.wav", MenuHover()) && ok;
    ok = WriteWav(data / "sound/bodyhit3.wav", BodyHit()) && ok;
    ok = WriteWav(data / "sound/bodydrag.wav", BodyDrag()) && ok;
    ok = WriteWav(data / "sound/breakable_hit.wav", BreakableHit()) && ok;
    ok = WriteWav(data / "sound/fleshimpact.wav", FleshImpact()) && ok;
    ok = WriteOgg(data / "music/menu_loop.ogg", MenuLoop(), 0.4f) && ok;
    ok = WriteOgg(data / "music/mission_completed.ogg", Jingle({-9, -5, -2, 3, 7}, 0.22, 3.0), 0.4f) && ok;
    ok = WriteOgg(data / "music/mission_failed.ogg", Jingle({-2, -6, -9, -14}, 0.35, 3.0), 0.4f) && ok;
    ok = WriteOgg(data / "music/level_sneak.ogg", LevelSneak(), 0.4f) && ok;
    ok = WriteOgg(data / "music/level_combat.ogg", LevelCombat(), 0.4f) && ok;
    // Streams for the tests: one shorter than a stream half (22050 Hz mono, 0.2 s), one longer than
    // both halves (48000 Hz stereo, exactly one second), and one without a single sample.
    ok = WriteOgg(data / "music/test_short.ogg", Tone(1, 22050, 4410, 441.0, 0.5), 0.3f, 256) && ok;
    // 48000 frames at 48000 Hz is exactly one second of stereo, paged at 256 bytes.
    ok = WriteOgg(data / "music/test_long.ogg", Tone(2, 48000, 48000, 480.0, 0.5), 0.3f, 256) && ok;
    // With zero frames, WriteOgg marks the end on its first pass, so this file holds the header
    // pages and the end-of-stream page.
    ok = WriteOgg(data / "music/test_empty.ogg", Tone(1, 22050, 0, 441.0, 0.5), 0.3f) && ok;
    ok = WriteWav(data / "sound/weapons/p9mm_shoot1.wav", PistolShot()) && ok;
    ok = WriteWav(data / "sound/weapons/pistol_s_shoot.wav", SilencedShot()) && ok;
    ok = WriteWav(data / "sound/weapons/pistol_reload.wav", PistolReload()) && ok;
    ok = WriteWav(data / "sound/weapons/gun_crel.wav", SlideRelease()) && ok;
    ok = WriteWav(data / "sound/weapons/gun_click.wav", DryClick()) && ok;
    ok = WriteWav(data / "sound/weapons/grenade_pull.wav", GrenadePull()) && ok;
    ok = WriteWav(data / "sound/weapons/grenade_throw.wav", GrenadeThrow()) && ok;
    ok = WriteWav(data / "sound/weapons/grenade_touch.wav", GrenadeTouch()) && ok;
    ok = WriteWav(data / "sound/weapons/grenade_explode.wav", GrenadeExplode()) && ok;
    ok = WriteWav(data / "sound/heartbeats.wav", Heartbeat()) && ok;
    ok = WriteWav(data / "sound/breathe_out.wav", Breath(1717, 0.9, 0.6, 500.0, 1500.0)) && ok;
    ok = WriteWav(data / "sound/breathe_in.wav", Breath(1818, 0.8, 1.6, 700.0, 2200.0)) && ok;
    ok = WriteWav(data / "sound/swish.wav", Swish(1919, 0.22, 2600.0, 900.0, 0.8)) && ok;
    ok = WriteWav(data / "sound/weapons/switch.wav", WeaponSwitch()) && ok;
    ok = WriteWav(data / "sound/step_l.wav", Footstep(2020, 110.0)) && ok;
    ok = WriteWav(data / "sound/step_r.wav", Footstep(2121, 125.0)) && ok;
    ok = WriteWav(data / "sound/vo/pl_pain_1.wav", PainGrunt(150.0, 105.0, 650.0, 1100.0, 0.32)) && ok;
    ok = WriteWav(data / "sound/vo/pl_pain_2.wav", PainGrunt(170.0, 115.0, 550.0, 900.0, 0.42)) && ok;
    ok = WriteWav(data / "sound/swish_jump2.wav", Swish(2222, 0.35, 1600.0, 500.0, 0.7)) && ok;
    ok = WriteWav(data / "sound/palmhit.wav", PalmHit()) && ok;
    ok = WriteWav(data / "sound/climbslide.wav", ClimbSlide()) && ok;
    ok = WriteWav(data / "sound/roll.wav", Roll()) && ok;
    if (!ok)
    {
        std::fprintf(stderr, "sound_gen: writing the sounds failed\n");
        return 1;
    }
    return 0;
}
