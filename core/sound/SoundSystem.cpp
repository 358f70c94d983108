// The sound service: device start-up with its listener, the list of sounds and their volumes.
#include "core/sound/SoundSystem.h"

#include "core/app/Log.h"
#include "core/sound/Sound.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

CSoundSystem* g_SoundSystem = nullptr;

namespace
{
// The listener sits this far in front of the plane of the sounds, world units.
constexpr float kListenerDistance = 100.0f;
// 20 world units per metre: the speed of sound in world units per second.
constexpr float kMetresPerWorldUnit = 0.05f;
// 343.3 metres per second over 0.05 metres per world unit gives 6866 world units per second.
constexpr float kSpeedOfSound = 343.3f / kMetresPerWorldUnit;
} // namespace

// Example: volume 0.5 gives 2000 x log10(0.5) = -602.06, which truncates to -602. A volume above 1
// gives a positive value, which is why ApplyVolume clamps to 1 first.
int32_t VolumeToDecibels(float volume)
{
    // Written as a negated comparison because every comparison with NaN is false, so NaN also
    // takes the silent branch.
    if (!(volume > FLT_EPSILON))
    {
        return -10000;
    }
    return static_cast<int32_t>(2000.0 * std::log10(static_cast<double>(volume)));
}

// Delegates so that a named device and a caller's device both go through the same start-up checks.
CSoundSystem::CSoundSystem(const char* deviceName) : CSoundSystem(plat::AudioDevice::Open(deviceName))
{
}

CSoundSystem::CSoundSystem(plat::AudioDevice device) : m_device(std::move(device))
{
    if (!m_device.IsOpen())
    {
        // A device that failed without saying why still gets a readable reason in the log and the
        // box.
        const std::string failure = m_device.GetFailure().empty() ? "no sound device was opened" : m_device.GetFailure();
        LogPrintf("SS: The sound failed to start: %s\n", failure.c_str());
        plat::ShowMessageBox(L"The sound failed to start: " + NarrowToWide(failure) +
                                 L".\nYou will not hear any sound from the game.",
                             L"Sound Error");
        // m_started stays false, so sounds are later built with a null device and
        // SetListenerPosition does nothing.
        return;
    }
    // Screen axes: x to the right, y downward. The listener looks into the screen (+z in the
    // device's right-handed axes) with its top toward -y, so right stays right.
    plat::SetListenerOrientation(0.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f);
    // The speed of sound is given in world units, so sound velocities set in world units per
    // second need no conversion.
    plat::SetExponentDistanceModel(kSpeedOfSound);
    m_started = true;
}

CSoundSystem::~CSoundSystem()
{
    Shutdown();
}

void CSoundSystem::Shutdown()
{
    // Each sound still held here was never given to UnloadSound; it is logged and has its device
    // objects released before it is destroyed.
    int count = 0;
    for (auto& sound : m_sounds)
    {
        ++count;
        LogPrintf("SS: Unfreed: %ls\n", sound->GetPath().c_str());
        sound->ReleaseBuffers();
        sound.reset();
    }
    // After this the list is empty, so a later Shutdown from the destructor logs nothing.
    m_sounds.clear();
    if (count != 0)
    {
        LogPrintf("SS: %d unfreed resources\n", count);
    }
}

void CSoundSystem::Update()
{
    for (auto& sound : m_sounds)
    {
        sound->UpdateStream();
    }
}

void CSoundSystem::ApplyVolume(CSound* sound)
{
    // Example: own 0.8, master 0.5 and music 0.5 give 0.2, and VolumeToDecibels turns that into
    // -1397 hundredths of a decibel.
    float effective = sound->GetOwnVolume() * m_masterVolume;
    switch (sound->GetCategory())
    {
    case kSoundCategoryMusic:
        effective *= m_musicVolume;
        break;
    case kSoundCategoryVoice:
        effective *= m_voiceVolume;
        break;
    case kSoundCategoryEffect:
        effective *= m_soundVolume;
        break;
    // A category outside 1..3, such as 0, is scaled by the master volume only.
    default:
        break;
    }
    sound->SetEffectiveVolume(effective);
    // The effective volume is still stored on an unloaded sound, so its getter reports the same
    // value it would have had if loaded.
    if (!sound->IsLoaded())
    {
        return;
    }
    // The device cannot amplify: a gain above 1 (a volume above 1 in the settings) plays at full.
    sound->SetAttenuation(VolumeToDecibels(std::min(effective, 1.0f)));
}

void CSoundSystem::ApplyVolumeOfCategory(int32_t category)
{
    for (auto& sound : m_sounds)
    {
        // Category 0 selects every sound; SetMasterVolume uses this because the master volume is
        // part of each sound's product.
        if (category == 0 || sound->GetCategory() == category)
        {
            ApplyVolume(sound.get());
        }
    }
}

void CSoundSystem::SetPitchAll(float factor)
{
    for (auto& sound : m_sounds)
    {
        // Music keeps its pitch when the time scale changes.
        if (sound->GetCategory() != kSoundCategoryMusic)
        {
            sound->SetPitch(factor);
        }
    }
}

void CSoundSystem::SetListenerPosition(float x, float y)
{
    if (m_started)
    {
        // The sounds' plane is z = 0 and the listener looks toward +z, so z = -100 puts it 100
        // units in front of that plane.
        plat::SetListenerPosition(x, y, -kListenerDistance);
    }
}

void CSoundSystem::PauseAll(bool pause)
{
    for (auto& sound : m_sounds)
    {
        // Pause(0) resumes only paused sounds, so sounds that were stopped stay stopped when the
        // menu closes.
        sound->Pause(pause ? 1 : 0);
    }
}

void CSoundSystem::SetMasterVolume(float volume)
{
    m_masterVolume = volume;
    ApplyVolumeOfCategory(0);
}

void CSoundSystem::SetMusicVolume(float volume)
{
    m_musicVolume = volume;
    ApplyVolumeOfCategory(kSoundCategoryMusic);
}

void CSoundSystem::SetVoiceVolume(float volume)
{
    m_voiceVolume = volume;
    ApplyVolumeOfCategory(kSoundCategoryVoice);
}

void CSoundSystem::SetSoundVolume(float volume)
{
    m_soundVolume = volume;
    ApplyVolumeOfCategory(kSoundCategoryEffect);
}

void CSoundSystem::SetVolume(CSound* sound, float volume)
{
    sound->SetOwnVolume(volume);
    ApplyVolume(sound);
}

float CSoundSystem::GetMasterVolume()
{
    return m_masterVolume;
}

float CSoundSystem::GetMusicVolume()
{
    return m_musicVolume;
}

float CSoundSystem::GetVoiceVolume()
{
    return m_voiceVolume;
}

float CSoundSystem::GetSoundVolume()
{
    return m_soundVolume;
}

float CSoundSystem::GetVolume(CSound* sound)
{
    return sound->GetOwnVolume();
}

void CSoundSystem::LoadSound(const std::wstring& path, bool loop, CSound** out, bool positional, int32_t category)
{
    // Without a started device the sound gets null and never loads, but it is still created and
    // kept so that callers always receive a pointer.
    auto sound = std::make_unique<CSound>(m_started ? &m_device : nullptr);
    sound->LoadFile(path, loop, positional, category);
    Adopt(std::move(sound), out);
}

void CSoundSystem::LoadSoundFromMemory(const std::wstring& name, std::string bytes, bool loop, CSound** out,
                                       bool positional, int32_t category)
{
    auto sound = std::make_unique<CSound>(m_started ? &m_device : nullptr);
    sound->LoadBytes(name, std::move(bytes), loop, positional, category);
    Adopt(std::move(sound), out);
}

void CSoundSystem::Adopt(std::unique_ptr<CSound> sound, CSound** out)
{
    // The raw pointer is taken before the move empties the unique_ptr.
    CSound* raw = sound.get();
    m_sounds.push_back(std::move(sound));
    // Applied to every new sound, even one that failed to load, so its effective volume matches
    // the current settings from the start.
    ApplyVolume(raw);
    if (out)
    {
        *out = raw;
    }
}

void CSoundSystem::UnloadSound(CSound** sound)
{
    if (!sound || !*sound)
    {
        return;
    }
    // Found by pointer identity. A pointer this service does not own is left untouched, and the
    // caller's pointer is not nulled.
    auto found = std::find_if(m_sounds.begin(), m_sounds.end(), [&](const auto& owned) { return owned.get() == *sound; });
    if (found == m_sounds.end())
    {
        return;
    }
    (*found)->ReleaseBuffers();
    // Erasing destroys the CSound; its buffers and voice were already handed back to the device by
    // ReleaseBuffers.
    m_sounds.erase(found);
    *sound = nullptr;
}
