#pragma once
// One loaded sound: a ".wav" file read whole into a static buffer, or an ".ogg" file decoded while it
// plays through two queued buffers. A device voice (source) is attached only while the sound plays or
// is paused, since the device has a bounded number of them and a level may load more sounds.

#include "platform/Audio.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>

struct OggVorbis_File;

/// Bytes decoded into one half of a stream (one queued buffer); a stream holds two halves.
constexpr uint32_t kStreamHalfBytes = 65536;
constexpr uint32_t kStreamBufferBytes = 2 * kStreamHalfBytes;
/// Largest sound file read whole (a WAV), and largest file streamed (an OGG), bytes.
constexpr size_t kMaxSoundFileBytes = 64u << 20;
constexpr size_t kMaxStreamedSoundFileBytes = 256u << 20;
/// Distances of a positional sound, world units.
constexpr float kSoundMinDistance = 50.0f;
constexpr float kSoundMaxDistance = 50000.0f;
/// Distance rolloff of every positional sound (attenuation per doubling of the distance, in 6 dB steps).
constexpr float kSoundRolloffFactor = 0.1f;

/// A sound created and owned by the sound service (CSoundSystem::LoadSound). Every operation does
/// nothing while the sound is not loaded (missing or bad file, or no audio device).
class CSound
{
public:
    /// The device is not owned; null when the sound service has no device (the sound never loads).
    explicit CSound(const plat::AudioDevice* device);
    virtual ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    /// Plays from where the sound stands; a playing sound is not restarted. A stream that ended
    /// starts again from its beginning.
    virtual void Play();
    /// 1 pauses a playing sound, 0 resumes a paused one, any other value toggles.
    virtual void Pause(int32_t mode);
    /// Stops and rewinds to the start.
    virtual void Stop();
    /// Frequency = base frequency x factor (truncated; 0 means the base frequency, otherwise kept
    /// within 100..200000 Hz).
    virtual void SetPitch(float factor);
    /// Current frequency / base frequency; 0.0 when not loaded.
    virtual float GetPitch();
    /// Positional sounds only (world units).
    virtual void SetMinDistance(float distance);
    virtual void SetPosition(float x, float y);
    virtual void SetVelocity(float x, float y);

    /// Loads the file: the kind is chosen by the path's last three characters ("wav" or "ogg", case
    /// sensitive). Failures show a message box and leave the sound unloaded. Only a regular file is
    /// read, and never waited on: what is no file (a pipe, a device, a folder) or is larger than its
    /// kind's limit above is said in the log, and the sound stays unloaded without a box.
    void LoadFile(const std::wstring& path, bool loop, bool positional, int32_t category);
    /// LoadFile on a file's bytes already in memory, named as the file would be (the name gives the
    /// kind and is the name messages show). The bytes are read by the same code as a file's.
    void LoadBytes(const std::wstring& name, std::string bytes, bool loop, bool positional, int32_t category);
    /// Reads the WAV file whole from the sound's stream.
    void LoadWav();
    /// Opens the OGG decoder on the sound's stream, which stays open while the sound streams. The
    /// two halves are first filled when the sound first plays.
    void OpenOgg();
    /// Decodes up to kStreamHalfBytes into that half; true when the last decoder read gave data.
    bool FillStreamBuffer(int half);
    /// Per-frame service: refills played stream halves and gives back the voice of a finished sound.
    void UpdateStream();
    /// Stops and gives the device buffers, voice and decoder back; the sound is then unloaded.
    void ReleaseBuffers();

    /// Applies an attenuation in hundredths of a decibel (-10000 = silence, 0 = full).
    void SetAttenuation(int32_t hundredthsDb);
    int32_t GetAttenuation() const { return m_attenuation; }

    bool IsLoaded() const { return m_loaded; }
    bool IsStreamed() const { return m_streamed; }
    bool IsLooping() const { return m_loop; }
    bool IsPositional() const { return m_positional; }
    bool IsPaused() const { return m_paused; }
    bool IsEndReached() const { return m_endReached; }
    int32_t GetCategory() const { return m_category; }
    const std::wstring& GetPath() const { return m_path; }
    uint32_t GetBaseFrequency() const { return m_baseFrequency; }
    uint32_t GetFrequency() const { return m_frequency; }

    float GetOwnVolume() const { return m_ownVolume; }
    void SetOwnVolume(float volume) { m_ownVolume = volume; }
    float GetEffectiveVolume() const { return m_effectiveVolume; }
    void SetEffectiveVolume(float volume) { m_effectiveVolume = volume; }

    /// The last place SetPosition gave (pixels).
    float GetPositionX() const { return m_positionX; }
    float GetPositionY() const { return m_positionY; }

    /// True while the device voice plays (not paused, not stopped).
    bool IsPlaying() const;
    /// True while a device voice is attached (playing or paused).
    bool HasVoice() const { return static_cast<bool>(m_source); }
    /// The gain the device voice has, or the one it will get (linear).
    float GetDeviceGain() const;
    /// Bytes of a stream that the device has played since loading.
    uint64_t GetStreamBytesPlayed() const { return m_streamBytesPlayed; }
    /// Bytes currently held by one stream half.
    uint32_t GetStreamHalfBytes(int half) const { return m_halfBytes[half & 1]; }

private:
    /// open answers the stream (streamed: read as it plays, else read whole), or null with refused
    /// set when it found something it does not read and said so.
    void Load(const std::wstring& path, bool loop, bool positional, int32_t category,
              const std::function<std::unique_ptr<std::istream>(bool streamed, bool& refused)>& open);
    bool AttachSource();
    void ApplySourceSettings();
    void ReleaseSource();
    void QueueFilledHalves();
    void RewindStream();
    void ServiceQueue();
    void CloseDecoder();

    struct DecoderDeleter
    {
        void operator()(OggVorbis_File* decoder) const;
    };

    const plat::AudioDevice* m_device = nullptr;
    plat::AudioBuffer m_buffer;                      // WAV data
    std::array<plat::AudioBuffer, 2> m_streamHalves; // OGG stream halves
    std::array<uint32_t, 2> m_halfBytes = {0, 0};
    plat::AudioSource m_source; // declared after the buffers: released first

    bool m_loaded = false;
    bool m_streamed = false;
    bool m_loop = false;
    bool m_positional = false;
    bool m_paused = false;

    float m_effectiveVolume = 1.0f;
    float m_ownVolume = 1.0f;
    int32_t m_attenuation = 0;

    std::unique_ptr<OggVorbis_File, DecoderDeleter> m_decoder;
    bool m_decoderOpen = false;
    /// Opened and nothing decoded yet: the decoder sits at the start and the halves are empty.
    bool m_fillPending = false;
    /// Rewound, and nothing decoded or played since (a new rewind would give the same halves).
    bool m_atStart = false;
    bool m_rewindReachesEnd = false;      ///< that rewind's filling reached the stream's end
    uint32_t m_decodeFailuresAtStart = 0; ///< "Decoding failed" lines that rewind logged
    uint32_t m_decodeFailures = 0;        ///< "Decoding failed" lines logged so far
    plat::AudioFormat m_streamFormat;
    std::unique_ptr<std::istream> m_stream; ///< the file, or the bytes given to LoadBytes

    std::wstring m_path;
    bool m_endReached = false;
    int32_t m_category = 0;
    uint32_t m_baseFrequency = 0;
    uint32_t m_frequency = 0;

    float m_minDistance = kSoundMinDistance;
    float m_positionX = 0.0f;
    float m_positionY = 0.0f;
    float m_velocityX = 0.0f;
    float m_velocityY = 0.0f;
    uint64_t m_streamBytesPlayed = 0;
};
