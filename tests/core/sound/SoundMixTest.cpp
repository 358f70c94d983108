// What the game actually plays, mixed on OpenAL Soft's loopback device: left and right on screen stay
// left and right, distance and volume attenuate, and streams play whole and loop without gaps.
#include "core/sound/Sound.h"

#include "core/sound/SoundSystem.h"
#include "tests/core/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int kMixRate = 44100;

struct SLevels
{
    double left = 0.0;
    double right = 0.0;

    double Total() const { return std::sqrt(left * left + right * right); }
};

// Lets gain ramps settle, then measures the RMS level of each channel.
SLevels Measure(CSoundSystem& system, int frames = 4096)
{
    std::vector<float> mix(static_cast<size_t>(std::max(frames, 1024)) * 2);
    system.GetDevice().Render(mix.data(), 1024);
    system.GetDevice().Render(mix.data(), frames);
    SLevels levels;
    for (int i = 0; i < frames; ++i)
    {
        levels.left += mix[2 * i] * mix[2 * i];
        levels.right += mix[2 * i + 1] * mix[2 * i + 1];
    }
    levels.left = std::sqrt(levels.left / frames);
    levels.right = std::sqrt(levels.right / frames);
    return levels;
}

class SoundMix : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat::AudioDevice device = plat::AudioDevice::OpenLoopback(kMixRate);
        ASSERT_TRUE(device.IsOpen()) << "the audio library has no loopback device: install the package "
                                        "libopenal1 (OpenAL Soft)";
        m_system = std::make_unique<CSoundSystem>(std::move(device));
        testing_support::WriteFileText("sine.wav", sound_test::MakeSineWav(kMixRate, kMixRate, 441.0));
        m_sine = NarrowToWide((m_dir.Path() / "sine.wav").string());
    }

    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<CSoundSystem> m_system;
    std::wstring m_sine;
};
} // namespace

TEST_F(SoundMix, PositionalSoundsKeepScreenLeftAndRight)
{
    CSound* sound = nullptr;
    m_system->LoadSound(m_sine, true, &sound, true, kSoundCategoryEffect);
    ASSERT_TRUE(sound->IsLoaded());
    m_system->SetListenerPosition(0.0f, 0.0f);
    sound->Play();

    sound->SetPosition(400.0f, 0.0f);
    const SLevels right = Measure(*m_system);
    EXPECT_GT(right.right, 1.5 * right.left);

    sound->SetPosition(-400.0f, 0.0f);
    const SLevels left = Measure(*m_system);
    EXPECT_GT(left.left, 1.5 * left.right);

    // The listener follows the camera: a sound at its position is centred.
    m_system->SetListenerPosition(-400.0f, 30.0f);
    const SLevels centred = Measure(*m_system);
    EXPECT_NEAR(centred.left / centred.right, 1.0, 0.1);

    // Farther away is quieter, by (distance / 50)^-0.1: compared along one direction (straight down
    // the screen), so that only the distance differs.
    sound->SetPosition(-400.0f, 30.0f + 2000.0f);
    const SLevels near = Measure(*m_system);
    sound->SetPosition(-400.0f, 30.0f + 8000.0f);
    const SLevels far = Measure(*m_system);
    EXPECT_NEAR(far.Total() / near.Total(), std::pow(std::hypot(8000.0, 100.0) / std::hypot(2000.0, 100.0), -0.1),
                0.02);
    m_system->UnloadSound(&sound);
}

TEST_F(SoundMix, NonPositionalSoundsPlayCentredAndUnattenuated)
{
    CSound* sound = nullptr;
    m_system->LoadSound(m_sine, true, &sound, false, kSoundCategoryEffect);
    sound->Play();
    m_system->SetListenerPosition(0.0f, 0.0f);
    const SLevels here = Measure(*m_system);
    EXPECT_NEAR(here.left / here.right, 1.0, 0.02);
    m_system->SetListenerPosition(5000.0f, -3000.0f);
    const SLevels moved = Measure(*m_system);
    EXPECT_NEAR(moved.Total() / here.Total(), 1.0, 0.02);

    // -602 hundredths of a decibel halve the amplitude; a category volume of 0 silences.
    m_system->SetSoundVolume(0.5f);
    EXPECT_NEAR(Measure(*m_system).Total() / here.Total(), 0.5, 0.02);
    m_system->SetSoundVolume(0.0f);
    EXPECT_LT(Measure(*m_system).Total(), 1e-4);
    m_system->UnloadSound(&sound);
}

TEST_F(SoundMix, StreamPlaysWholeAndLoopsWithoutGaps)
{
    // Not looping: sound comes out for the length of the file (one second), then the voice goes.
    CSound* once = nullptr;
    m_system->LoadSound(sound_test::DataPath("music/test_long.ogg"), false, &once, false, kSoundCategoryMusic);
    ASSERT_TRUE(once->IsLoaded());
    once->Play();
    std::vector<float> mix(1024 * 2);
    int rendered = 0;
    int lastSound = -1;
    while (once->HasVoice() && rendered < 4 * kMixRate)
    {
        m_system->GetDevice().Render(mix.data(), 1024);
        for (int i = 0; i < 1024; ++i)
        {
            if (std::abs(mix[2 * i]) > 1e-3f)
            {
                lastSound = rendered + i;
            }
        }
        rendered += 1024;
        m_system->Update();
    }
    EXPECT_FALSE(once->HasVoice());
    EXPECT_NEAR(lastSound, kMixRate, kMixRate / 100);
    m_system->UnloadSound(&once);

    // Looping, shorter than one stream half: every slice of a few loops carries sound.
    CSound* loop = nullptr;
    m_system->LoadSound(sound_test::DataPath("music/test_short.ogg"), true, &loop, false, kSoundCategoryMusic);
    loop->Play();
    for (int frame = 0; frame < 200; ++frame)
    {
        const SLevels levels = Measure(*m_system, 512);
        ASSERT_GT(levels.left, 0.1) << "frame " << frame;
        m_system->Update();
    }
    EXPECT_TRUE(loop->IsPlaying());
    m_system->UnloadSound(&loop);
}

TEST_F(SoundMix, StreamThatRanDryWithoutUpdatesCarriesOn)
{
    // While a map loads no frame services the streams: the queue runs dry and the voice stops.
    CSound* music = nullptr;
    m_system->LoadSound(sound_test::DataPath("music/test_long.ogg"), true, &music, false, kSoundCategoryMusic);
    music->Play();
    std::vector<float> mix(kMixRate * 2);
    m_system->GetDevice().Render(mix.data(), kMixRate);
    EXPECT_FALSE(music->IsPlaying());
    const uint64_t before = music->GetStreamBytesPlayed();

    // The next frame takes the played halves back once, refills them and plays on.
    m_system->Update();
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(music->GetStreamBytesPlayed(), before + kStreamBufferBytes);
    EXPECT_GT(Measure(*m_system).left, 0.1);
    m_system->UnloadSound(&music);
}

TEST(SoundMixAtStreamRate, LoopingStreamRepeatsItsSamplesExactly)
{
    // Mixed at the stream's own rate and pitch, so every output frame is one sample of the stream:
    // a looping stream then repeats with its length as the period, across the wraps inside a half
    // and across the halves.
    constexpr int kShortRate = 22050;
    constexpr int kShortFrames = 4410; // "music/test_short.ogg"
    plat::AudioDevice device = plat::AudioDevice::OpenLoopback(kShortRate);
    ASSERT_TRUE(device.IsOpen()) << "the audio library has no loopback device: install the package libopenal1 "
                                    "(OpenAL Soft)";
    CSoundSystem system(std::move(device));
    CSound* loop = nullptr;
    system.LoadSound(sound_test::DataPath("music/test_short.ogg"), true, &loop, false, kSoundCategoryMusic);
    ASSERT_TRUE(loop->IsLoaded());
    loop->Play();

    // More than two stream halves: the queue is refilled between the slices.
    constexpr int kSlice = 1024;
    constexpr int kSlices = 100;
    std::vector<float> mix(static_cast<size_t>(kSlice) * kSlices * 2);
    for (int slice = 0; slice < kSlices; ++slice)
    {
        system.GetDevice().Render(mix.data() + static_cast<size_t>(slice) * kSlice * 2, kSlice);
        system.Update();
    }
    ASSERT_GT(loop->GetStreamBytesPlayed(), kStreamBufferBytes);
    EXPECT_TRUE(loop->IsPlaying());

    // Past the start's gain ramp, each frame equals the one a loop later.
    float loudest = 0.0f;
    int mismatches = 0;
    for (int frame = 4096; frame + kShortFrames < kSlice * kSlices; ++frame)
    {
        const float here = mix[2 * static_cast<size_t>(frame)];
        const float later = mix[2 * static_cast<size_t>(frame + kShortFrames)];
        loudest = std::max(loudest, std::abs(here));
        if (std::abs(here - later) > 1e-4f && ++mismatches <= 5)
        {
            ADD_FAILURE() << "frame " << frame << ": " << here << " then " << later;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(loudest, 0.1f);
    system.UnloadSound(&loop);
}
