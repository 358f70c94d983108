// Sounds on OpenAL Soft's null device: WAV checks, OGG streaming through its end and around its loop,
// pause and resume, pitch, and voices given back when sounds stop.
#include "core/sound/Sound.h"

#include "core/app/Log.h"
#include "core/sound/SoundSystem.h"
#include "tests/core/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

using sound_test::CMessageBoxCapture;
using sound_test::DataPath;
using sound_test::MakeWav;
using sound_test::RunFrames;
using sound_test::SWavBytes;

namespace
{
// "music/test_long.ogg": 48000 Hz stereo, exactly 48000 frames of 16-bit samples.
constexpr uint64_t kLongStreamBytes = 48000ull * 4;
// "music/test_short.ogg": 22050 Hz mono, 4410 frames.
constexpr uint32_t kShortStreamBytes = 4410 * 2;

// Builds the absolute wide path of a name in the current folder; message box captions carry this
// full path.
std::wstring Here(const std::string& name)
{
    return NarrowToWide((std::filesystem::current_path() / name).string());
}

// Reads a file given by a wide path as raw bytes, through the narrow-path helper.
std::string ReadBytes(const std::wstring& path)
{
    return testing_support::ReadFileText(WideToNarrow(path));
}
} // namespace

TEST(CSound, WavFilesAreCheckedBeforeTheyLoad)
{
    testing_support::ScopedTempDir dir;
    CSoundSystem system;
    ASSERT_TRUE(system.IsStarted());

    // Builds the start of a WAV up to the size field of the fmt chunk. The RIFF size is a fixed
    // 100, and fmt18.wav still loads with it, so that size is not matched to the file's length.
    auto header = [](uint32_t fmtSize) { return SWavBytes().Tag("RIFF").U32(100).Tag("WAVE").Tag("fmt ").U32(fmtSize); };
    // One file: its bytes, the expected box text (null for none) and whether the sound ends up
    // loaded.
    struct Case
    {
        const char* name;
        std::string bytes;
        const wchar_t* message; // null: no message box
        bool loads;
    };
    // Format takes the format tag, channels, rate and bits, and tag 1 is plain PCM. Fmt sizes of
    // 16 and 18 both load. A fmt chunk that is cut short, declared under 16 bytes or runs past the
    // file is reported as not 'fmt '. A chunk between fmt and data, a data size past the end, or a
    // size field of only two bytes is reported as no data chunk. 24-bit samples, six channels,
    // rate 0 and an empty data chunk parse, but they are refused without a box.
    const Case cases[] = {
        {"plain.wav", MakeWav(2, 44100, 100), nullptr, true},
        {"eight_bit.wav", MakeWav(1, 11025, 100, 8), nullptr, true},
        {"fmt18.wav", header(18).Format(1, 1, 22050, 16).U16(0).Tag("data").U32(8).Fill(8).bytes, nullptr, true},
        {"empty.wav", "", L"Chunk ID not RIFF", false},
        {"rifx.wav", "RIFX" + MakeWav(1, 22050, 10).substr(4), L"Chunk ID not RIFF", false},
        {"only_riff.wav", "RIFF", L"RIFF type not WAVE", false},
        {"avi.wav", SWavBytes().Tag("RIFF").U32(4).Tag("AVI ").bytes, L"RIFF type not WAVE", false},
        {"list_first.wav", SWavBytes().Tag("RIFF").U32(4).Tag("WAVE").Tag("LIST").U32(4).bytes,
         L"Next chunk is not 'fmt '", false},
        {"float.wav", header(16).Format(3, 1, 22050, 32).Tag("data").U32(8).Fill(8).bytes, L"Must be uncompressed WAV",
         false},
        {"cut_in_fmt.wav", header(16).U16(1).U16(1).bytes, L"Next chunk is not 'fmt '", false},
        {"fmt_too_short.wav", header(8).Format(1, 1, 22050, 16).Tag("data").U32(8).Fill(8).bytes,
         L"Next chunk is not 'fmt '", false},
        {"fmt_past_end.wav", header(0xFFFFFFF0u).Format(1, 1, 22050, 16).Tag("data").U32(8).Fill(8).bytes,
         L"Next chunk is not 'fmt '", false},
        {"list_before_data.wav",
         header(16).Format(1, 1, 22050, 16).Tag("LIST").U32(4).Tag("INFO").Tag("data").U32(8).Fill(8).bytes,
         L"No data chunk found", false},
        {"data_past_end.wav", header(16).Format(1, 1, 22050, 16).Tag("data").U32(4000).Fill(8).bytes,
         L"No data chunk found", false},
        {"data_huge.wav", header(16).Format(1, 1, 22050, 16).Tag("data").U32(0xFFFFFFFFu).Fill(8).bytes,
         L"No data chunk found", false},
        {"no_data_size.wav", header(16).Format(1, 1, 22050, 16).Tag("data").U16(8).bytes, L"No data chunk found", false},
        // What the device cannot hold fails without a message, like a refused buffer.
        {"bits24.wav", header(16).Format(1, 1, 22050, 24).Tag("data").U32(6).Fill(6).bytes, nullptr, false},
        {"six_channels.wav", header(16).Format(1, 6, 22050, 16).Tag("data").U32(12).Fill(12).bytes, nullptr, false},
        {"rate_zero.wav", header(16).Format(1, 1, 0, 16).Tag("data").U32(8).Fill(8).bytes, nullptr, false},
        {"no_samples.wav", header(16).Format(1, 2, 22050, 16).Tag("data").U32(0).bytes, nullptr, false},
    };
    // Each file is read from disk and from memory (as the fuzz target feeds it), with one outcome.
    for (const auto& c : cases)
    {
        // Both passes write the file; in the from-memory pass the path still gives the box its
        // caption.
        for (bool fromMemory : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (fromMemory ? " from memory" : ""));
            testing_support::WriteFileText(c.name, c.bytes);
            CMessageBoxCapture capture;
            CSound* sound = nullptr;
            if (fromMemory)
            {
                // The path goes along with the bytes and serves as the sound's name.
                system.LoadSoundFromMemory(Here(c.name), c.bytes, true, &sound, false, kSoundCategoryEffect);
            }
            else
            {
                system.LoadSound(Here(c.name), true, &sound, false, kSoundCategoryEffect);
            }
            // A sound object comes back whether or not the file loaded, so the calls below always
            // have one.
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->IsLoaded(), c.loads);
            if (c.message)
            {
                ASSERT_EQ(capture.boxes.size(), 1u);
                EXPECT_EQ(capture.boxes[0].text, c.message);
                // The caption is the full path of the file.
                EXPECT_EQ(capture.boxes[0].caption, Here(c.name));
                EXPECT_EQ(capture.boxes[0].buttons, plat::MessageButtons::Ok);
            }
            else
            {
                EXPECT_TRUE(capture.boxes.empty());
            }
            // Every operation on a sound that did not load does nothing.
            sound->Play();
            // Play starts only a sound that loaded.
            EXPECT_EQ(sound->IsPlaying(), c.loads);
            // Each sound is freed before the next load, so the system holds at most one sound at a
            // time.
            system.UnloadSound(&sound);
        }
    }
}

TEST(CSound, KindComesFromTheLastThreeCharactersCaseSensitive)
{
    testing_support::ScopedTempDir dir;
    CSoundSystem system;
    // The uppercase file exists and is a valid WAV, so its refusal comes from the extension alone.
    testing_support::WriteFileText("tone.WAV", MakeWav(1, 22050, 100));
    struct Case
    {
        std::wstring path;
        const wchar_t* text;
        std::wstring caption;
    };
    // A name shorter than three characters or an unknown extension gets one box captioned Critical
    // error. An .ogg that does not open gets the OGG message, captioned with its path.
    const Case cases[] = {
        {Here("tone.WAV"), L"Sound type not recognized", L"Critical error"},
        {L"ab", L"Sound type not recognized", L"Critical error"},
        {L"", L"Sound type not recognized", L"Critical error"},
        {Here("sound.mp3"), L"Sound type not recognized", L"Critical error"},
        {Here("missing.ogg"), L"File not OGG", Here("missing.ogg")},
    };
    for (const auto& c : cases)
    {
        CMessageBoxCapture capture;
        CSound* sound = nullptr;
        system.LoadSound(c.path, false, &sound, false, 1);
        EXPECT_FALSE(sound->IsLoaded());
        ASSERT_EQ(capture.boxes.size(), 1u);
        EXPECT_EQ(capture.boxes[0].text, c.text);
        EXPECT_EQ(capture.boxes[0].caption, c.caption);
        // Every refusal here uses the error icon.
        EXPECT_EQ(capture.boxes[0].icon, plat::MessageIcon::Error);
        system.UnloadSound(&sound);
    }
    // A WAV that does not open: no sound, no message, the game goes on.
    CMessageBoxCapture capture;
    CSound* missing = nullptr;
    system.LoadSound(Here("missing.wav"), false, &missing, false, 1);
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_TRUE(capture.boxes.empty());
    system.UnloadSound(&missing);
}

TEST(CSound, DamagedOggFilesAreRefusedOrEndTheirStream)
{
    testing_support::ScopedTempDir dir;
    CSoundSystem system;
    // The cases below cut or damage fractions of this file, which must hold far more than the
    // first 200 bytes that headers_cut.ogg keeps.
    const std::string good = ReadBytes(DataPath("music/test_long.ogg"));
    ASSERT_GT(good.size(), 4000u);

    std::string damaged = good;
    // Every seventh byte from 60 % to 90 % of the file has bits flipped. The first 60 % stays
    // untouched, so the file still opens.
    for (size_t i = good.size() * 6 / 10; i < good.size() * 9 / 10; i += 7)
    {
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    }
    struct Case
    {
        const char* name;
        std::string bytes;
        bool loads;
    };
    // Text, nothing at all, the first 200 bytes or WAV bytes fail to open as OGG. A file cut at 80
    // %, or one with damaged later pages, opens and plays what it can.
    const Case cases[] = {
        {"text.ogg", "this is not an ogg file at all", false},
        {"empty.ogg", "", false},
        {"headers_cut.ogg", good.substr(0, 200), false},
        {"wav_inside.ogg", MakeWav(1, 22050, 1000), false},
        {"cut_short.ogg", good.substr(0, good.size() * 8 / 10), true},
        {"damaged_pages.ogg", damaged, true},
    };
    for (const auto& c : cases)
    {
        // A stream read from memory decodes as the same file read from disk, to the same end.
        uint64_t playedFromFile = 0;
        for (bool loop : {false, true})
        {
            for (bool fromMemory : {false, true})
            {
                SCOPED_TRACE(std::string(c.name) + (loop ? " looping" : "") + (fromMemory ? " from memory" : ""));
                testing_support::WriteFileText(c.name, c.bytes);
                CMessageBoxCapture capture;
                CSound* sound = nullptr;
                if (fromMemory)
                {
                    system.LoadSoundFromMemory(Here(c.name), c.bytes, loop, &sound, false, kSoundCategoryMusic);
                }
                else
                {
                    system.LoadSound(Here(c.name), loop, &sound, false, kSoundCategoryMusic);
                }
                // The memory and disk loads must agree on whether the file opens.
                EXPECT_EQ(sound->IsLoaded(), c.loads);
                if (!c.loads)
                {
                    ASSERT_EQ(capture.boxes.size(), 1u);
                    EXPECT_EQ(capture.boxes[0].text, L"File not OGG");
                    EXPECT_EQ(capture.boxes[0].caption, Here(c.name));
                }
                else
                {
                    EXPECT_TRUE(capture.boxes.empty());
                    // Whatever survives plays; a stream that does not loop still comes to its end.
                    sound->SetPitch(4.0f);
                    sound->Play();
                    EXPECT_TRUE(sound->IsPlaying());
                    if (!loop)
                    {
                        // Frames run until the voice is let go, which a non-looping stream must
                        // reach even when damaged.
                        EXPECT_TRUE(RunFrames(system, [&] { return !sound->HasVoice(); }));
                        EXPECT_GT(sound->GetStreamBytesPlayed(), 0u);
                        // The count is never more than the intact file's 48000 frames * 4 bytes =
                        // 192000 bytes.
                        EXPECT_LE(sound->GetStreamBytesPlayed(), kLongStreamBytes);
                        if (fromMemory)
                        {
                            EXPECT_EQ(sound->GetStreamBytesPlayed(), playedFromFile);
                        }
                        playedFromFile = sound->GetStreamBytesPlayed();
                    }
                }
                system.UnloadSound(&sound);
            }
        }
    }
}

// A sound file that is no file (a device without end, a pipe no one writes, a folder), or one larger
// than its kind takes, is neither waited on nor read: the log says what it is, no box is shown, and the
// sound stays silent while the game goes on. A sound read whole and a stream alike.
TEST(CSound, WhatIsNoSoundFileIsRefusedAtOnceAndSaidInTheLog)
{
    testing_support::ScopedTempDir dir;
    CSoundSystem system;
    ASSERT_TRUE(system.IsStarted());

    struct Case
    {
        std::string name;
        std::string file;
        std::function<void(const std::filesystem::path&)> make;
        std::string why;
    };

    std::vector<Case> cases;
    // Each kind gets every non-file case plus one file a byte over its cap.
    for (const std::string kind : {"wav", "ogg"})
    {
        for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
        {
            // The expected reason quotes the case's type name.
            cases.push_back({c.name, "thing." + kind, c.make, "is " + WideToNarrow(c.typeName) + ", not a sound file"});
        }
        // WAV files are read whole and OGG files are streamed, and each of the two has its own
        // cap.
        const size_t cap = kind == "wav" ? kMaxSoundFileBytes : kMaxStreamedSoundFileBytes;
        cases.push_back(
            {"past the cap", "thing." + kind,
             [cap](const std::filesystem::path& path)
             {
                 // The file begins with a RIFF tag and is then grown to cap + 1 bytes.
                 testing_support::WriteFileText(path, "RIFF");
                 std::filesystem::resize_file(path, cap + 1); // sparse: nothing is written
             },
             "is " + std::to_string(cap + 1) + " bytes, more than the " + std::to_string(cap) + " of a sound file"});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file + ": " + c.name);
        // The thing is made under the relative name in the current folder, and LoadSound is then
        // pointed at that name.
        c.make(c.file);
        CMessageBoxCapture capture;
        CSound* sound = nullptr;
        // The log is reopened for each case, so it holds only the line that this load writes, as
        // the exact comparison below needs.
        LogOpen();
        {
            // The guard is labelled with the case, so a load that blocks is reported by what it
            // was given.
            testing_support::ScopedHangGuard guard("loading " + c.file + " that is " + c.name, 10);
            system.LoadSound(NarrowToWide(c.file), true, &sound, false, kSoundCategoryMusic);
        }
        LogClose();
        EXPECT_FALSE(sound->IsLoaded());
        EXPECT_TRUE(capture.boxes.empty());
        EXPECT_EQ(testing_support::ReadFileText("last_run.log"),
                  "SS: " + c.file + " " + c.why + ": it is not played\n");
        sound->Play();
        EXPECT_FALSE(sound->IsPlaying());
        system.UnloadSound(&sound);
        // remove_all also takes away the folder cases, which frees the name for the next case.
        std::filesystem::remove_all(c.file);
    }
}

TEST(CSound, EmptyLoopingStreamEndsInsteadOfSpinning)
{
    CSoundSystem system;
    CSound* sound = nullptr;
    system.LoadSound(DataPath("music/test_empty.ogg"), true, &sound, false, kSoundCategoryMusic);
    ASSERT_TRUE(sound->IsLoaded());
    // Play on an empty stream finds its end at once, and both halves stay empty even though the
    // stream loops.
    sound->Play();
    EXPECT_TRUE(sound->IsEndReached());
    EXPECT_EQ(sound->GetStreamHalfBytes(0), 0u);
    EXPECT_EQ(sound->GetStreamHalfBytes(1), 0u);
    // The voice must be let go within the run's 2.0 limit, and not a byte counts as played.
    EXPECT_TRUE(RunFrames(system, [&] { return !sound->HasVoice(); }, 2.0));
    EXPECT_EQ(sound->GetStreamBytesPlayed(), 0u);
    system.UnloadSound(&sound);
}

TEST(CSound, NonLoopingStreamPlaysToItsLastSampleAndReplaysFromItsStart)
{
    CSoundSystem system;
    CSound* sound = nullptr;
    system.LoadSound(DataPath("music/test_long.ogg"), false, &sound, false, kSoundCategoryMusic);
    ASSERT_TRUE(sound->IsLoaded());
    ASSERT_TRUE(sound->IsStreamed());
    // At 48000 Hz, stereo and 16-bit, one second is 192000 bytes.
    EXPECT_EQ(sound->GetBaseFrequency(), 48000u);

    // Four times as fast, so the second of sound passes in a quarter of a second. Play every frame:
    // a playing sound is not restarted.
    sound->SetPitch(4.0f);
    // 48000 * 4 = 192000 Hz.
    EXPECT_EQ(sound->GetFrequency(), 192000u);
    sound->Play();
    ASSERT_TRUE(sound->IsPlaying());
    // Play fills each half to its full size, and the end is not yet reached, so the stream is
    // longer than the two halves together.
    EXPECT_EQ(sound->GetStreamHalfBytes(0), kStreamHalfBytes);
    EXPECT_EQ(sound->GetStreamHalfBytes(1), kStreamHalfBytes);
    EXPECT_FALSE(sound->IsEndReached());
    EXPECT_TRUE(RunFrames(system,
                          [&]
                          {
                              if (!sound->HasVoice())
                              {
                                  return true;
                              }
                              sound->Play();
                              return false;
                          }));
    // Calling Play every frame did not restart the stream: exactly one stream's 192000 bytes were
    // played.
    EXPECT_EQ(sound->GetStreamBytesPlayed(), kLongStreamBytes);
    EXPECT_TRUE(sound->IsEndReached());
    EXPECT_FALSE(sound->IsPlaying());

    // Stopping rewound it: the next Play starts at the beginning and plays the whole stream again.
    sound->Play();
    EXPECT_FALSE(sound->IsEndReached());
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_TRUE(RunFrames(system, [&] { return !sound->HasVoice(); }));
    // The second run adds another 192000 bytes, 384000 in all.
    EXPECT_EQ(sound->GetStreamBytesPlayed(), 2 * kLongStreamBytes);
    system.UnloadSound(&sound);
}

TEST(CSound, LoopingStreamGoesAroundAndPausesWhereItIs)
{
    CSoundSystem system;
    CSound* sound = nullptr;
    system.LoadSound(DataPath("music/test_long.ogg"), true, &sound, false, kSoundCategoryMusic);
    ASSERT_TRUE(sound->IsLoaded());
    sound->SetPitch(4.0f);
    sound->Play();
    // Frames run until more than two stream lengths (384000 bytes) have played, so the loop has
    // wrapped at least twice.
    EXPECT_TRUE(RunFrames(system, [&] { return sound->GetStreamBytesPlayed() > 2 * kLongStreamBytes; }));
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_FALSE(sound->IsEndReached());

    // Pausing keeps the voice, and the byte count stays frozen while frames run.
    system.PauseAll(true);
    EXPECT_TRUE(sound->IsPaused());
    EXPECT_FALSE(sound->IsPlaying());
    const uint64_t played = sound->GetStreamBytesPlayed();
    // The predicate never holds, so this runs frames for the whole 0.2.
    RunFrames(system, [] { return false; }, 0.2);
    EXPECT_EQ(sound->GetStreamBytesPlayed(), played);
    EXPECT_TRUE(sound->HasVoice());

    system.PauseAll(false);
    EXPECT_FALSE(sound->IsPaused());
    EXPECT_TRUE(sound->IsPlaying());
    // After the resume, the count moves on from where it paused.
    EXPECT_TRUE(RunFrames(system, [&] { return sound->GetStreamBytesPlayed() > played; }));

    sound->Stop();
    EXPECT_FALSE(sound->HasVoice());
    system.UnloadSound(&sound);
}

TEST(CSound, ShortLoopingStreamWrapsInsideOneHalf)
{
    CSoundSystem system;
    struct Case
    {
        bool loop;
        uint32_t firstHalf;
        uint32_t secondHalf;
        bool endReached;
    };
    // 4410 frames of mono 16-bit are 8820 bytes. Looping fills both halves to their full size by
    // wrapping. Without looping, the whole stream goes into the first half, the second half stays
    // empty and the end is reached.
    const Case cases[] = {{true, kStreamHalfBytes, kStreamHalfBytes, false}, {false, kShortStreamBytes, 0, true}};
    for (const auto& c : cases)
    {
        CSound* sound = nullptr;
        system.LoadSound(DataPath("music/test_short.ogg"), c.loop, &sound, false, kSoundCategoryMusic);
        ASSERT_TRUE(sound->IsLoaded());
        EXPECT_EQ(sound->GetBaseFrequency(), 22050u);
        // Opening and stopping decode nothing: the halves fill when the stream first plays.
        for (int round = 0; round < 2; ++round)
        {
            // Before the first Play nothing is decoded, and stopping a stream that never played
            // changes nothing.
            EXPECT_EQ(sound->GetStreamHalfBytes(0), 0u);
            EXPECT_EQ(sound->GetStreamHalfBytes(1), 0u);
            EXPECT_FALSE(sound->IsEndReached());
            sound->Stop();
        }
        sound->Play();
        EXPECT_TRUE(sound->IsPlaying());
        EXPECT_EQ(sound->GetStreamHalfBytes(0), c.firstHalf);
        EXPECT_EQ(sound->GetStreamHalfBytes(1), c.secondHalf);
        EXPECT_EQ(sound->IsEndReached(), c.endReached);

        // Stopping rewinds, and a stream that ended starts again when played: every time the halves
        // hold the stream's start again, and a stream that fits in them has reached its end again.
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(round);
            // A second Stop in a row must leave the same state as one.
            sound->Stop();
            sound->Stop();
            EXPECT_EQ(sound->GetStreamHalfBytes(0), c.firstHalf);
            EXPECT_EQ(sound->GetStreamHalfBytes(1), c.secondHalf);
            EXPECT_EQ(sound->IsEndReached(), c.endReached);
            // Play on a stream that reached its end starts it over with the same halves.
            sound->Play();
            EXPECT_TRUE(sound->IsPlaying());
            EXPECT_EQ(sound->GetStreamHalfBytes(0), c.firstHalf);
            EXPECT_EQ(sound->GetStreamHalfBytes(1), c.secondHalf);
            EXPECT_EQ(sound->IsEndReached(), c.endReached);
        }
        system.UnloadSound(&sound);
    }
}

TEST(CSound, PauseTableAndResumeOfASoundThatIsNotPaused)
{
    testing_support::ScopedTempDir dir;
    CSoundSystem system;
    testing_support::WriteFileText("loop.wav", MakeWav(1, 22050, 22050));
    CSound* playing = nullptr;
    CSound* stopped = nullptr;
    CSound* music = nullptr;
    // Three sounds: a looping WAV that is played, a WAV that is never started and a stream that is
    // never started.
    system.LoadSound(Here("loop.wav"), true, &playing, false, 1);
    system.LoadSound(Here("loop.wav"), false, &stopped, false, 1);
    system.LoadSound(DataPath("music/test_long.ogg"), false, &music, false, kSoundCategoryMusic);
    playing->Play();

    // The in-game menu opens and closes, then the mission ends and hides the menu once more: the
    // sounds that were never started stay silent.
    system.PauseAll(true);
    // PauseAll(true) pauses only the sound that is playing.
    EXPECT_TRUE(playing->IsPaused());
    EXPECT_FALSE(stopped->IsPaused());
    system.PauseAll(false);
    system.PauseAll(false);
    EXPECT_TRUE(playing->IsPlaying());
    EXPECT_FALSE(stopped->IsPlaying());
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_FALSE(stopped->IsPaused());
    // The stream was never played, so it has no voice.
    EXPECT_FALSE(music->HasVoice());

    // Any other mode toggles.
    playing->Pause(2);
    // Mode 2 pauses a playing sound, and mode 2 again resumes it.
    EXPECT_TRUE(playing->IsPaused());
    EXPECT_FALSE(playing->IsPlaying());
    playing->Pause(2);
    EXPECT_FALSE(playing->IsPaused());
    EXPECT_TRUE(playing->IsPlaying());
    // On a stopped sound neither an odd mode nor mode 1 pauses it.
    stopped->Pause(-7);
    EXPECT_FALSE(stopped->IsPaused());
    EXPECT_FALSE(stopped->IsPlaying());
    stopped->Pause(1);
    EXPECT_FALSE(stopped->IsPaused());

    // Stop clears paused and gives the voice back.
    playing->Pause(1);
    playing->Stop();
    EXPECT_FALSE(playing->IsPaused());
    EXPECT_FALSE(playing->HasVoice());
    // Mode 0 after Stop does not start the sound.
    playing->Pause(0);
    EXPECT_FALSE(playing->IsPlaying());
    // Shutdown frees all three sounds without unloading them first.
    system.Shutdown();
}

TEST(CSound, PitchIsAFrequencyRatio)
{
    testing_support::ScopedTempDir dir;
    CSoundSystem system;
    testing_support::WriteFileText("tone.wav", MakeWav(1, 22050, 100));
    CSound* sound = nullptr;
    system.LoadSound(Here("tone.wav"), false, &sound, false, 1);
    struct Case
    {
        float factor;
        uint32_t frequency;
    };
    // The frequency is base * factor, made whole and held within 100..200000. For example, 0.001
    // gives 22.05, which becomes 100, 100 gives 2205000, which becomes 200000, and 1.00001 gives
    // 22050.22, which becomes 22050. A zero, negative or NaN factor sets the base rate 22050 again
    // rather than keeping the previous one.
    const Case cases[] = {
        {2.0f, 44100}, {0.5f, 11025}, {1.0f, 22050}, {0.001f, 100},   {100.0f, 200000},
        {0.0f, 22050}, {-1.0f, 22050}, {std::nanf(""), 22050}, {1.00001f, 22050},
    };
    for (const auto& c : cases)
    {
        sound->SetPitch(c.factor);
        EXPECT_EQ(sound->GetFrequency(), c.frequency) << "factor " << c.factor;
        // GetPitch reports the frequency over the base, not the factor given; after 0.001 it reads
        // 100 / 22050.
        EXPECT_FLOAT_EQ(sound->GetPitch(), c.frequency / 22050.0f);
    }
    sound->SetPitch(2.0f);
    // An exact factor reads back unchanged.
    EXPECT_FLOAT_EQ(sound->GetPitch(), 2.0f);
    system.UnloadSound(&sound);
}

TEST(CSound, VoicesAreAttachedOnlyWhileSoundsPlay)
{
    testing_support::ScopedTempDir dir;
    CSoundSystem system;
    // More sounds than the device has voices (256 by default).
    testing_support::WriteFileText("blip.wav", MakeWav(1, 44100, 22050));
    std::vector<CSound*> sounds(320, nullptr);
    for (auto*& sound : sounds)
    {
        system.LoadSound(Here("blip.wav"), false, &sound, true, kSoundCategoryEffect);
        ASSERT_TRUE(sound->IsLoaded());
        // Loading attaches no voice.
        EXPECT_FALSE(sound->HasVoice());
    }
    for (auto* sound : sounds)
    {
        sound->SetPosition(100.0f, 50.0f);
        sound->Play();
        EXPECT_TRUE(sound->IsPlaying());
        // Stop hands the voice back at once, so all 320 sounds can play in turn without running
        // out.
        sound->Stop();
        EXPECT_FALSE(sound->HasVoice());
    }
    // A sound that plays to its end gives its voice back at the next update.
    sounds[0]->Play();
    // The half second of sound must end and release its voice within the run's 2.0 limit.
    EXPECT_TRUE(RunFrames(system, [&] { return !sounds[0]->HasVoice(); }, 2.0));
    for (auto*& sound : sounds)
    {
        system.UnloadSound(&sound);
    }
}
