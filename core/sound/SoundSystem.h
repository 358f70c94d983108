#pragma once
// The game's one sound service: the audio device and its listener, every loaded sound, the master
// volume and the three category volumes, pause for the in-game menu and pitch for the time scale.

#include "platform/Audio.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSound;

/// Sound categories; each has its own volume on top of the master volume.
constexpr int32_t kSoundCategoryEffect = 1;
constexpr int32_t kSoundCategoryVoice = 2;
constexpr int32_t kSoundCategoryMusic = 3;

/// A linear gain as hundredths of a decibel: -10000 at or below the float epsilon (NaN included),
/// otherwise 2000 x log10(volume), truncated toward zero.
int32_t VolumeToDecibels(float volume);

class CSoundSystem
{
public:
    /// Opens the named audio device (null: the system's default). When it does not start, a message
    /// box says so and the service runs silent: sounds are created but never load, values are stored.
    explicit CSoundSystem(const char* deviceName = nullptr);
    /// Runs on a device opened by the caller (a loopback device in the tests); a closed device gives
    /// the silent service, with the same message box.
    explicit CSoundSystem(plat::AudioDevice device);
    virtual ~CSoundSystem();
    CSoundSystem(const CSoundSystem&) = delete;
    CSoundSystem& operator=(const CSoundSystem&) = delete;

    /// Every sound except music gets CSound::SetPitch with the factor (the game's time scale).
    virtual void SetPitchAll(float factor);
    /// Places the listener at world position (x, y), in front of the plane of the sounds.
    virtual void SetListenerPosition(float x, float y);
    /// true pauses every sound, false resumes the paused ones.
    virtual void PauseAll(bool pause);
    virtual void SetMasterVolume(float volume);
    virtual void SetMusicVolume(float volume);
    virtual void SetVoiceVolume(float volume);
    virtual void SetSoundVolume(float volume);
    /// Sets the sound's own volume and applies its effective volume.
    virtual void SetVolume(CSound* sound, float volume);
    virtual float GetMasterVolume();
    virtual float GetMusicVolume();
    virtual float GetVoiceVolume();
    virtual float GetSoundVolume();
    virtual float GetVolume(CSound* sound);
    /// Creates a new sound, loads the file into it and stores it through `out`. A sound whose file
    /// failed to load is still returned (silent). The service owns it until UnloadSound.
    virtual void LoadSound(const std::wstring& path, bool loop, CSound** out, bool positional, int32_t category);
    /// LoadSound on a sound file's bytes already in memory, named as the file would be (CSound::LoadBytes).
    void LoadSoundFromMemory(const std::wstring& name, std::string bytes, bool loop, CSound** out, bool positional,
                             int32_t category);
    /// Deletes the caller's sound and nulls the pointer; nothing when the pointer is not a loaded sound.
    virtual void UnloadSound(CSound** sound);

    /// Once per frame: services every stream.
    void Update();
    /// Computes and applies a sound's effective volume (own x master x its category's volume).
    void ApplyVolume(CSound* sound);
    /// Frees every sound still loaded, logging each.
    void Shutdown();

    bool IsStarted() const { return m_started; }
    plat::AudioDevice& GetDevice() { return m_device; }
    size_t GetSoundCount() const { return m_sounds.size(); }

private:
    void ApplyVolumeOfCategory(int32_t category);
    /// Takes a newly loaded sound into the service and hands it out through `out`.
    void Adopt(std::unique_ptr<CSound> sound, CSound** out);

    plat::AudioDevice m_device;
    std::vector<std::unique_ptr<CSound>> m_sounds; // load order; released before the device
    bool m_started = false;
    float m_masterVolume = 1.0f;
    float m_musicVolume = 1.0f;
    float m_voiceVolume = 1.0f;
    float m_soundVolume = 1.0f;
};

/// The sound service, created and deleted by the application.
extern CSoundSystem* g_SoundSystem;
