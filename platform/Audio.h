#pragma once
// Audio output over OpenAL Soft: the device with its one context, the listener, sample buffers and
// sources, each handle wrapped once as a move-only owner. No OpenAL header leaks out of this layer.

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat
{
/// PCM layout of the samples handed to an AudioBuffer: 8-bit unsigned or 16-bit signed little-endian,
/// interleaved channels.
struct AudioFormat
{
    int channels = 0;
    int bitsPerSample = 0;
    int sampleRate = 0; // frames per second
};

/// True when a buffer can hold samples of this layout (1 or 2 channels, 8 or 16 bits, a positive rate).
bool IsSupportedAudioFormat(const AudioFormat& format);

/// The output device and its context. Opening makes the context current for the whole process, so
/// at most one device is open at a time; buffers and sources must be released before it closes.
class AudioDevice
{
public:
    AudioDevice() = default;
    ~AudioDevice();
    AudioDevice(AudioDevice&& other) noexcept;
    AudioDevice& operator=(AudioDevice&& other) noexcept;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    /// Opens the named device (null: the system's default) and makes a context on it current.
    /// Returns an empty (closed) device on failure, which says why (GetFailure).
    static AudioDevice Open(const char* deviceName = nullptr);

    /// A device that mixes only when asked (Render), into 32-bit float stereo at the given rate:
    /// lets tests hear exactly what the game plays. Empty when the library cannot do it.
    static AudioDevice OpenLoopback(int sampleRate);

    /// Mixes the next frames of a loopback device into interleaved left/right floats.
    /// False (and nothing written) for a device that is not a loopback device.
    bool Render(float* stereoFrames, int frameCount);

    bool IsOpen() const { return m_context != nullptr; }

    /// Why Open gave a closed device, naming the library and the device; empty otherwise.
    const std::string& GetFailure() const { return m_failure; }

private:
    void Close();

    void* m_device = nullptr;
    void* m_context = nullptr;
    bool m_loopback = false;
    std::string m_failure;
};

/// Listener of the current context (world units; right-handed axes).
void SetListenerPosition(float x, float y, float z);
void GetListenerPosition(float& x, float& y, float& z);
void SetListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
/// Distance attenuation (reference / distance)^rolloff, clamped between each source's reference and
/// maximum distance; the speed of sound in world units per second (for the Doppler shift).
void SetExponentDistanceModel(float speedOfSound);

/// A block of samples on the device.
class AudioBuffer
{
public:
    AudioBuffer() = default;
    ~AudioBuffer();
    AudioBuffer(AudioBuffer&& other) noexcept;
    AudioBuffer& operator=(AudioBuffer&& other) noexcept;
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    /// A new empty buffer on the current context; empty (Id 0) when the device refuses.
    static AudioBuffer Create();

    /// Copies the samples into the buffer (bytes are cut to whole frames). False when refused.
    /// @warning The buffer must not be attached to a source.
    bool SetData(const AudioFormat& format, const void* data, size_t bytes);

    unsigned Id() const { return m_id; }
    explicit operator bool() const { return m_id != 0; }

private:
    void Release();

    unsigned m_id = 0;
};

enum class SourceState
{
    Initial,
    Playing,
    Paused,
    Stopped,
};

/// One voice that plays a buffer or a queue of buffers. The device has a bounded number of them.
class AudioSource
{
public:
    AudioSource() = default;
    ~AudioSource();
    AudioSource(AudioSource&& other) noexcept;
    AudioSource& operator=(AudioSource&& other) noexcept;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    /// A new source on the current context; empty when none is left.
    static AudioSource Create();

    unsigned Id() const { return m_id; }
    explicit operator bool() const { return m_id != 0; }

    void SetGain(float gain);
    float GetGain() const;
    /// Playback rate factor (1.0 = the buffer's own rate); must be positive.
    void SetPitch(float pitch);
    float GetPitch() const;
    void SetLooping(bool loop);
    /// A relative source sits at the listener: it plays centred and without attenuation.
    void SetRelative(bool relative);
    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    void SetDistances(float referenceDistance, float maxDistance, float rolloff);

    /// Attaches one static buffer (null detaches everything, queued buffers included).
    void SetBuffer(const AudioBuffer* buffer);
    void QueueBuffer(const AudioBuffer& buffer);
    /// Buffers of the queue that have played. A stopped source counts every queued buffer as played,
    /// including those queued after it stopped.
    int ProcessedCount() const;
    /// Removes the oldest played buffer from the queue and answers its id; 0 when none has played.
    unsigned UnqueueProcessed();
    int QueuedCount() const;

    void Play();
    void Pause();
    void Stop();
    SourceState State() const;

private:
    void Release();

    unsigned m_id = 0;
};
} // namespace plat
