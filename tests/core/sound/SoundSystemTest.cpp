// The sound service on OpenAL Soft's null device: volumes, categories, pitch, unloading, shutdown and
// the silent game without a device.
#include "core/sound/SoundSystem.h"

#include "core/app/Log.h"
#include "core/sound/Sound.h"
#include "tests/core/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using sound_test::CMessageBoxCapture;

namespace
{
// One small WAV per test folder: 22050 Hz mono, a tenth of a second.
std::wstring WriteToneWav(const char* name = "tone.wav")
{
    // Mono, 22050 Hz, 2205 frames: 2205 / 22050 = 0.1 s.
    testing_support::WriteFileText(name, sound_test::MakeWav(1, 22050, 2205));
    // The absolute path is what the shutdown log and the sound's GetPath report, so the tests
    // compare against it.
    return NarrowToWide((std::filesystem::current_path() / name).string());
}

// One looping sound of each category, and one of a category the service does not know.
struct SCategorySounds
{
    CSound* effect = nullptr;
    CSound* voice = nullptr;
    CSound* music = nullptr;
    CSound* other = nullptr;

    // All four sounds loop and come from the same file, and each load yields its own sound. Only
    // the effect is positional.
    explicit SCategorySounds(CSoundSystem& system)
    {
        const std::wstring path = WriteToneWav();
        system.LoadSound(path, true, &effect, true, kSoundCategoryEffect);
        system.LoadSound(path, true, &voice, false, kSoundCategoryVoice);
        system.LoadSound(path, true, &music, false, kSoundCategoryMusic);
        // Category 7 matches none of the known categories.
        system.LoadSound(path, true, &other, false, 7);
    }
};
} // namespace

TEST(CSoundSystem, VolumeToDecibelsTable)
{
    struct Case
    {
        float volume;
        int32_t expected;
    };
    // Attenuation is in hundredths of a decibel, 2000 * log10(volume) cut toward zero. For
    // example, 0.5 gives -602.06, which becomes -602, 0.4 gives -795.88, which becomes -795, and
    // 1.5 gives 352.18, which becomes 352. A volume that is zero, negative or NaN reads -10000, as
    // does one that would fall below -10000; the tiny volume would give about -13847.
    const Case cases[] = {
        {1.0f, 0},
        {0.5f, -602},
        {0.4f, -795},
        {0.0f, -10000},
        {1.1920929e-07f, -10000},
        {-1.0f, -10000},
        {std::numeric_limits<float>::quiet_NaN(), -10000},
        {1.5f, 352}, // the bare conversion; applying a volume clamps it first
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(VolumeToDecibels(c.volume), c.expected) << "volume " << c.volume;
    }
}

TEST(CSoundSystem, EffectiveVolumeClampedToFullAndSilencesNaN)
{
    testing_support::ScopedTempDir dir;
    CMessageBoxCapture capture;
    CSoundSystem system;
    ASSERT_TRUE(system.IsStarted());
    CSound* sound = nullptr;
    system.LoadSound(WriteToneWav(), false, &sound, false, kSoundCategoryEffect);
    ASSERT_TRUE(sound->IsLoaded());

    struct Case
    {
        float master;
        int32_t attenuation;
    };
    // The attenuation follows the master. Above 1 it is held at 0, and NaN falls to -10000. The
    // last case shows the return to full from silence.
    const Case cases[] = {{1.0f, 0}, {0.5f, -602}, {1.5f, 0}, {0.0f, -10000}, {std::nanf(""), -10000}, {1.0f, 0}};
    for (const auto& c : cases)
    {
        system.SetMasterVolume(c.master);
        EXPECT_EQ(sound->GetAttenuation(), c.attenuation) << "master " << c.master;
    }
    // The clamp applies only to the attenuation: the effective volume and the stored master keep
    // 2.0 as given.
    system.SetMasterVolume(2.0f);
    EXPECT_FLOAT_EQ(sound->GetEffectiveVolume(), 2.0f);
    EXPECT_EQ(system.GetMasterVolume(), 2.0f);
    system.UnloadSound(&sound);
    EXPECT_TRUE(capture.boxes.empty());
}

TEST(CSoundSystem, CategoryVolumesApplyToTheirSoundsOnly)
{
    testing_support::ScopedTempDir dir;
    CMessageBoxCapture capture;
    CSoundSystem system;
    // The binding copies the four pointers out of the temporary, which is not needed afterwards.
    auto [effect, voice, music, other] = SCategorySounds(system);
    ASSERT_NE(effect, voice);

    // The application's order at start: master, music, sound, voice.
    system.SetMasterVolume(0.5f);
    system.SetMusicVolume(0.8f);
    system.SetSoundVolume(1.0f);
    system.SetVoiceVolume(1.0f);
    // Music plays at 0.5 * 0.8 = 0.4, which is -795; the effect plays at 0.5 * 1.0, which is -602.
    EXPECT_FLOAT_EQ(music->GetEffectiveVolume(), 0.4f);
    EXPECT_EQ(music->GetAttenuation(), -795);
    EXPECT_EQ(effect->GetAttenuation(), -602);
    EXPECT_EQ(other->GetAttenuation(), -602); // an unknown category gets the master volume only

    // A voice volume of zero silences only the voice sound; the other attenuations stay as they
    // were.
    system.SetVoiceVolume(0.0f);
    EXPECT_EQ(voice->GetAttenuation(), -10000);
    EXPECT_EQ(effect->GetAttenuation(), -602);
    EXPECT_EQ(music->GetAttenuation(), -795);

    // A per-sound volume multiplies in: 0.25 * master 0.5 * sound 1.0 = 0.125.
    system.SetVolume(effect, 0.25f);
    EXPECT_FLOAT_EQ(system.GetVolume(effect), 0.25f);
    EXPECT_EQ(effect->GetAttenuation(), VolumeToDecibels(0.125f));

    // The device voice gets the gain of the attenuation when it starts and whenever it changes.
    music->Play();
    ASSERT_TRUE(music->IsPlaying());
    // The gain is 10^(attenuation / 2000): 10^(-0.3975) is about 0.400.
    EXPECT_NEAR(music->GetDeviceGain(), std::pow(10.0, -795 / 2000.0), 1e-4);
    system.SetMusicVolume(0.0f);
    // A change of category volume reaches a voice that is already playing.
    EXPECT_FLOAT_EQ(music->GetDeviceGain(), 0.0f);

    EXPECT_FLOAT_EQ(system.GetMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(system.GetVoiceVolume(), 0.0f);
    EXPECT_FLOAT_EQ(system.GetSoundVolume(), 1.0f);
    // Shutdown runs with all four sounds still loaded, and no box is shown for them.
    system.Shutdown();
    EXPECT_TRUE(capture.boxes.empty());
}

TEST(CSoundSystem, SetPitchAllScalesEverythingButMusic)
{
    testing_support::ScopedTempDir dir;
    CSoundSystem system;
    auto [effect, voice, music, other] = SCategorySounds(system);

    // 22050 * 0.5 = 11025 for the effect, the voice and the unknown category. Music is skipped, so
    // its pitch stays 1.
    system.SetPitchAll(0.5f);
    EXPECT_EQ(effect->GetFrequency(), 11025u);
    EXPECT_EQ(voice->GetFrequency(), 11025u);
    EXPECT_EQ(other->GetFrequency(), 11025u);
    EXPECT_EQ(music->GetFrequency(), 22050u);
    EXPECT_FLOAT_EQ(music->GetPitch(), 1.0f);
    system.Shutdown();
}

TEST(CSoundSystem, UnloadNullsThePointerOnceAndKeepsTheOthers)
{
    testing_support::ScopedTempDir dir;
    CSoundSystem system;
    const std::wstring path = WriteToneWav();
    CSound* first = nullptr;
    CSound* second = nullptr;
    CSound* third = nullptr;
    system.LoadSound(path, false, &first, false, 1);
    system.LoadSound(path, false, &second, false, 1);
    system.LoadSound(path, false, &third, false, 1);
    ASSERT_EQ(system.GetSoundCount(), 3u);

    CSound* copy = second;
    // Unloading nulls the caller's pointer and lowers the count.
    system.UnloadSound(&second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(system.GetSoundCount(), 2u);
    // The same sound again (through a stale copy) and a null pointer: nothing happens.
    system.UnloadSound(&copy);
    EXPECT_NE(copy, nullptr);
    system.UnloadSound(&second);
    system.UnloadSound(nullptr);
    EXPECT_EQ(system.GetSoundCount(), 2u);

    system.UnloadSound(&first);
    system.UnloadSound(&third);
    EXPECT_EQ(system.GetSoundCount(), 0u);
}

TEST(CSoundSystem, ShutdownLogsEveryUnfreedSound)
{
    testing_support::ScopedTempDir dir;
    // The log is opened before the system exists and closed after it is destroyed, so the shutdown
    // lines are in the file when it is read.
    LogOpen();
    {
        CSoundSystem system;
        const std::wstring path = WriteToneWav();
        CSound* sounds[4] = {};
        for (auto*& sound : sounds)
        {
            system.LoadSound(path, false, &sound, false, 1);
        }
        // One of the four sounds is freed, which leaves three for the destructor to report.
        system.UnloadSound(&sounds[1]);
    }
    LogClose();
    const std::string path = (dir.Path() / "tone.wav").string();
    const std::string line = "SS: Unfreed: " + path + "\n";
    // Each unfreed sound logs its full path, then one count line follows: three lines and the
    // number 3.
    EXPECT_EQ(testing_support::ReadFileText("last_run.log"), line + line + line + "SS: 3 unfreed resources\n");
}

TEST(CSoundSystem, WithoutDeviceTheGameRunsSilent)
{
    testing_support::ScopedTempDir dir;
    LogOpen();
    CMessageBoxCapture capture;
    // A device name that no device has makes the start fail.
    CSoundSystem system("no such audio device");
    // The box and the log name what failed: the sound library and the device it could not open.
    const std::string failure = "OpenAL Soft could not open the sound device \"no such audio device\"";
    // The failure shows exactly one box, at construction.
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_EQ(capture.boxes[0].text, L"The sound failed to start: " + NarrowToWide(failure) +
                                         L".\nYou will not hear any sound from the game.");
    EXPECT_EQ(capture.boxes[0].caption, L"Sound Error");
    EXPECT_EQ(capture.boxes[0].buttons, plat::MessageButtons::Ok);
    EXPECT_FALSE(system.IsStarted());
    LogClose();
    EXPECT_NE(testing_support::ReadFileText("last_run.log").find("SS: The sound failed to start: " + failure + "\n"),
              std::string::npos);

    CSound* sound = nullptr;
    // Even without a device a sound object is returned, not loaded, and it keeps the path it was
    // asked for.
    system.LoadSound(WriteToneWav(), true, &sound, true, kSoundCategoryMusic);
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->IsLoaded());
    EXPECT_EQ(sound->GetPath(), NarrowToWide((dir.Path() / "tone.wav").string()));

    system.SetMasterVolume(0.5f);
    system.SetMusicVolume(0.8f);
    system.SetVoiceVolume(0.3f);
    system.SetSoundVolume(0.2f);
    // The volumes are kept although nothing plays: the effective volume is master 0.5 * music 0.8
    // * sound 0.5 = 0.2.
    system.SetVolume(sound, 0.5f);
    EXPECT_FLOAT_EQ(system.GetMasterVolume(), 0.5f);
    EXPECT_FLOAT_EQ(system.GetMusicVolume(), 0.8f);
    EXPECT_FLOAT_EQ(system.GetVoiceVolume(), 0.3f);
    EXPECT_FLOAT_EQ(system.GetSoundVolume(), 0.2f);
    EXPECT_FLOAT_EQ(system.GetVolume(sound), 0.5f);
    EXPECT_FLOAT_EQ(sound->GetEffectiveVolume(), 0.2f);

    // Every call on a sound that never loaded returns without effect. Afterwards the sound is
    // neither playing nor paused, and its pitch reads 0.
    sound->Play();
    sound->Pause(2);
    sound->SetPitch(2.0f);
    sound->SetPosition(10.0f, 20.0f);
    sound->SetMinDistance(5.0f);
    sound->SetVelocity(1.0f, 0.0f);
    system.SetPitchAll(0.5f);
    system.PauseAll(true);
    system.PauseAll(false);
    system.SetListenerPosition(1.0f, 2.0f);
    system.Update();
    sound->Stop();
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_FALSE(sound->IsPaused());
    EXPECT_EQ(sound->GetPitch(), 0.0f);
    system.UnloadSound(&sound);
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(capture.boxes.size(), 1u); // loading without a device shows nothing more
}
