// The application brings the sound service up with the volumes of "config.cfg", scales the pitch of
// every sound but music with the time scale each step, and reports unfreed sounds at shutdown.
#include "core/app/GameApp.h"

#include "core/app/FrameSource.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "tests/core/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Three frames of one fixed step each, then a close.
class CThreeSteps : public CFrameClock, public CWindowEventSource
{
public:
    // The clock is simulated: time moves only when Sleep or PumpMessages adds to it, so the run
    // takes no real time and every step lasts the same.
    double GetTimeSeconds() override { return m_now; }
    void Sleep(double seconds) override { m_now += seconds; }
    void PumpMessages() override
    {
        // Each pump is one frame of exactly a thirtieth of a second.
        m_now += 1.0 / 30.0;
        // Pumps one to three leave the log empty; the fourth replaces it with a single close
        // message, which ends the run after three frames.
        if (++m_pumps > 3)
        {
            m_log.assign(1, WindowMessageRecord{nullptr, kMsgClose, 0, 0, 0, 0, 0});
        }
    }
    const std::vector<WindowMessageRecord>& GetMessageLog() const override { return m_log; }

private:
    double m_now = 0.0;
    int m_pumps = 0;
    std::vector<WindowMessageRecord> m_log;
};
} // namespace

TEST(CGameAppSound, StartsWithConfigVolumesStepsPitchAndReportsAtShutdown)
{
    testing_support::ScopedTempDir dir;
    // Only master and music are set, so the sound and voice volumes keep their defaults, 0.9 and
    // 1.0, as checked below.
    testing_support::WriteFileText("config.cfg", "[Sound]\nMasterVolume=0.5\nMusicVolume=0.25\n");
    testing_support::WriteFileText("tone.wav", sound_test::MakeWav(1, 22050, 2205));
    CThreeSteps frames;
    SGameAppSetup setup;
    setup.clock = &frames;
    setup.events = &frames;
    setup.firstEntity.clear();
    {
        // The app lives in this block so that leaving it shuts the sound service down before the
        // global and the log are checked.
        CGameApp app(nullptr, setup);
        ASSERT_NE(g_SoundSystem, nullptr);
        EXPECT_FLOAT_EQ(g_SoundSystem->GetMasterVolume(), 0.5f);
        EXPECT_FLOAT_EQ(g_SoundSystem->GetMusicVolume(), 0.25f);
        EXPECT_FLOAT_EQ(g_SoundSystem->GetSoundVolume(), 0.9f);
        EXPECT_FLOAT_EQ(g_SoundSystem->GetVoiceVolume(), 1.0f);

        CSound* effect = nullptr;
        CSound* music = nullptr;
        // Both sounds stay loaded to the end, so shutdown must report them.
        g_SoundSystem->LoadSound(L"tone.wav", false, &effect, false, kSoundCategoryEffect);
        g_SoundSystem->LoadSound(L"tone.wav", false, &music, false, kSoundCategoryMusic);
        // At half speed each step sets every sound but music to half its rate: 22050 * 0.5 =
        // 11025, while music keeps 22050.
        app.SetTimeScale(0.5f);
        app.Run();
        EXPECT_EQ(effect->GetFrequency(), 11025u);
        EXPECT_EQ(music->GetFrequency(), 22050u);
    }
    EXPECT_EQ(g_SoundSystem, nullptr);
    const std::string log = testing_support::ReadFileText("last_run.log");
    // A file loaded by its bare name is logged by that name, one line per sound, then the count
    // line.
    EXPECT_NE(log.find("SS: Unfreed: tone.wav\nSS: Unfreed: tone.wav\nSS: 2 unfreed resources\n"), std::string::npos)
        << log;
}
