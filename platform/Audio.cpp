// OpenAL Soft behind the audio owners: every AL and ALC call of the program is made here.
#include "platform/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <utility>

namespace plat
{
namespace
{
// Maps a layout to the OpenAL format enum. Any channel count other than 1 is taken as stereo and
// any width other than 8 bits as 16, so callers check IsSupportedAudioFormat first, as SetData
// does.
ALenum FormatEnum(const AudioFormat& format)
{
    if (format.channels == 1)
    {
        return format.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    }
    return format.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}
} // namespace

bool IsSupportedAudioFormat(const AudioFormat& format)
{
    // Gate for SetData before FormatEnum. For example, {2, 16, 44100} passes, while 6 channels or
    // a rate of 0 fail.
    return (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.sampleRate > 0;
}

// --- AudioDevice ---

AudioDevice::~AudioDevice()
{
    Close();
}

// The moved-from device is left with null handles and loopback false. Its destructor's Close then
// does nothing, and only the new owner destroys the context and closes the device.
AudioDevice::AudioDevice(AudioDevice&& other) noexcept
    : m_device(std::exchange(other.m_device, nullptr)), m_context(std::exchange(other.m_context, nullptr)),
      m_loopback(std::exchange(other.m_loopback, false)), m_failure(std::move(other.m_failure))
{
}

AudioDevice& AudioDevice::operator=(AudioDevice&& other) noexcept
{
    if (this != &other)
    {
        // Releases this device's own context and device first, so the handles taken over next do
        // not leak the ones it held.
        Close();
        m_device = std::exchange(other.m_device, nullptr);
        m_context = std::exchange(other.m_context, nullptr);
        m_loopback = std::exchange(other.m_loopback, false);
        m_failure = std::move(other.m_failure);
    }
    return *this;
}

namespace
{
// Makes a context on the device current; closes the device when that fails.
ALCcontext* CreateCurrentContext(ALCdevice* device, const ALCint* attributes)
{
    ALCcontext* context = alcCreateContext(device, attributes);
    // A context that was created but could not be made current is destroyed before the device is
    // closed. The null return tells the caller the device is already gone and must not be closed
    // again.
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE)
    {
        if (context)
        {
            alcDestroyContext(context);
        }
        alcCloseDevice(device);
        return nullptr;
    }
    return context;
}
} // namespace

AudioDevice AudioDevice::Open(const char* deviceName)
{
    AudioDevice result;
    ALCdevice* device = alcOpenDevice(deviceName);
    if (!device)
    {
        // The message names the requested device, or says no default device opened when deviceName
        // is null. The result stays closed, so IsOpen is false.
        result.m_failure = deviceName ? "OpenAL Soft could not open the sound device \"" + std::string(deviceName) + "\""
                                      : "OpenAL Soft found no sound device it could open";
        return result;
    }
    const char* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    // For messages, the name the library reports for the opened device is preferred, then the
    // requested name, then an empty string.
    const std::string opened = name ? name : (deviceName ? deviceName : "");
    // CreateCurrentContext closes the device itself on failure, so this path only records the
    // message and leaves m_device null.
    ALCcontext* context = CreateCurrentContext(device, nullptr);
    if (!context)
    {
        result.m_failure = "OpenAL Soft could not play through the sound device \"" + opened + "\"";
        return result;
    }
    result.m_device = device;
    result.m_context = context;
    return result;
}

AudioDevice AudioDevice::OpenLoopback(int sampleRate)
{
    AudioDevice result;
    // Without the extension the result is an empty device with no failure text, unlike Open.
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE)
    {
        return result;
    }
    // The loopback entry points are extension functions, looked up by name at run time.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ALCdevice* device = open ? open(nullptr) : nullptr;
    if (!device)
    {
        return result;
    }
    // The zero-terminated attribute list asks for stereo 32-bit float frames at the caller's rate,
    // with HRTF off.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, sampleRate, ALC_HRTF_SOFT, ALC_FALSE, 0};
    ALCcontext* context = CreateCurrentContext(device, attributes);
    if (context)
    {
        result.m_device = device;
        result.m_context = context;
        result.m_loopback = true;
    }
    return result;
}

bool AudioDevice::Render(float* stereoFrames, int frameCount)
{
    // A frameCount of 0 or less renders nothing and answers false, as does a closed or
    // non-loopback device.
    if (!m_loopback || !m_device || frameCount <= 0)
    {
        return false;
    }
    // The function is looked up once, on the first call, and kept in a function-local static for
    // every later call.
    static const auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!render)
    {
        return false;
    }
    // Writes frameCount interleaved stereo frames, so 512 frames fill 1024 floats, and
    // stereoFrames must have that room.
    render(static_cast<ALCdevice*>(m_device), stereoFrames, frameCount);
    return true;
}

void AudioDevice::Close()
{
    if (m_context)
    {
        auto* context = static_cast<ALCcontext*>(m_context);
        // The context is unset only while it is the current one, so another context that is
        // current is left as it is.
        if (alcGetCurrentContext() == context)
        {
            alcMakeContextCurrent(nullptr);
        }
        // The context is destroyed before its device is closed.
        alcDestroyContext(context);
        m_context = nullptr;
    }
    if (m_device)
    {
        alcCloseDevice(static_cast<ALCdevice*>(m_device));
        m_device = nullptr;
    }
}

// --- Listener ---

void SetListenerPosition(float x, float y, float z)
{
    alListener3f(AL_POSITION, x, y, z);
}

void GetListenerPosition(float& x, float& y, float& z)
{
    // Reads the listener of the current context into the three outputs.
    alGetListener3f(AL_POSITION, &x, &y, &z);
}

void SetListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    const ALfloat orientation[6] = {atX, atY, atZ, upX, upY, upZ};
    // OpenAL takes the orientation as one array of six floats: the "at" vector followed by the
    // "up" vector.
    alListenerfv(AL_ORIENTATION, orientation);
}

void SetExponentDistanceModel(float speedOfSound)
{
    // The clamped variant holds each distance between the source's reference and maximum distance
    // (SetDistances) before attenuating.
    alDistanceModel(AL_EXPONENT_DISTANCE_CLAMPED);
    alSpeedOfSound(speedOfSound);
}

// --- AudioBuffer ---

AudioBuffer::~AudioBuffer()
{
    Release();
}

// The other object keeps id 0, so its destructor deletes nothing.
AudioBuffer::AudioBuffer(AudioBuffer&& other) noexcept : m_id(std::exchange(other.m_id, 0u))
{
}

AudioBuffer& AudioBuffer::operator=(AudioBuffer&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_id = std::exchange(other.m_id, 0u);
    }
    return *this;
}

AudioBuffer AudioBuffer::Create()
{
    AudioBuffer result;
    // Clears any pending error, so the check below reflects only alGenBuffers. On error the result
    // keeps id 0.
    alGetError();
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (alGetError() == AL_NO_ERROR)
    {
        result.m_id = id;
    }
    return result;
}

bool AudioBuffer::SetData(const AudioFormat& format, const void* data, size_t bytes)
{
    if (!m_id || !IsSupportedAudioFormat(format))
    {
        return false;
    }
    // Bytes per frame; for example, stereo 16-bit gives 2 * 2 = 4.
    const size_t frameBytes = static_cast<size_t>(format.channels) * static_cast<size_t>(format.bitsPerSample / 8);
    // Drops a trailing partial frame, so 1027 bytes of stereo 16-bit become 1024.
    bytes -= bytes % frameBytes;
    // alBufferData takes a signed 32-bit size, so larger blocks are refused rather than cut short
    // by the cast.
    if (bytes > 0x7FFFFFFF)
    {
        return false;
    }
    alGetError();
    alBufferData(m_id, FormatEnum(format), data, static_cast<ALsizei>(bytes), format.sampleRate);
    return alGetError() == AL_NO_ERROR;
}

void AudioBuffer::Release()
{
    if (m_id)
    {
        alDeleteBuffers(1, &m_id);
        // Zeroing the id makes a second Release, or the destructor after it, do nothing.
        m_id = 0;
    }
}

// --- AudioSource ---

AudioSource::~AudioSource()
{
    Release();
}

AudioSource::AudioSource(AudioSource&& other) noexcept : m_id(std::exchange(other.m_id, 0u))
{
}

AudioSource& AudioSource::operator=(AudioSource&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_id = std::exchange(other.m_id, 0u);
    }
    return *this;
}

AudioSource AudioSource::Create()
{
    AudioSource result;
    alGetError();
    ALuint id = 0;
    alGenSources(1, &id);
    if (alGetError() == AL_NO_ERROR)
    {
        result.m_id = id;
    }
    return result;
}

void AudioSource::Release()
{
    if (m_id)
    {
        // A source gives its buffers back before it goes, so they can be deleted or refilled.
        alSourceStop(m_id);
        alSourcei(m_id, AL_BUFFER, 0);
        alDeleteSources(1, &m_id);
        m_id = 0;
    }
}

void AudioSource::SetGain(float gain)
{
    alSourcef(m_id, AL_GAIN, gain);
}

float AudioSource::GetGain() const
{
    ALfloat gain = 0.0f;
    alGetSourcef(m_id, AL_GAIN, &gain);
    return gain;
}

void AudioSource::SetPitch(float pitch)
{
    alSourcef(m_id, AL_PITCH, pitch);
}

float AudioSource::GetPitch() const
{
    ALfloat pitch = 0.0f;
    alGetSourcef(m_id, AL_PITCH, &pitch);
    return pitch;
}

void AudioSource::SetLooping(bool loop)
{
    alSourcei(m_id, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void AudioSource::SetRelative(bool relative)
{
    alSourcei(m_id, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
}

void AudioSource::SetPosition(float x, float y, float z)
{
    alSource3f(m_id, AL_POSITION, x, y, z);
}

void AudioSource::SetVelocity(float x, float y, float z)
{
    alSource3f(m_id, AL_VELOCITY, x, y, z);
}

void AudioSource::SetDistances(float referenceDistance, float maxDistance, float rolloff)
{
    alSourcef(m_id, AL_REFERENCE_DISTANCE, referenceDistance);
    alSourcef(m_id, AL_MAX_DISTANCE, maxDistance);
    alSourcef(m_id, AL_ROLLOFF_FACTOR, rolloff);
}

void AudioSource::SetBuffer(const AudioBuffer* buffer)
{
    // A null buffer sets AL_BUFFER to 0, which detaches the static buffer and any queue.
    alSourcei(m_id, AL_BUFFER, buffer ? static_cast<ALint>(buffer->Id()) : 0);
}

void AudioSource::QueueBuffer(const AudioBuffer& buffer)
{
    ALuint id = buffer.Id();
    alSourceQueueBuffers(m_id, 1, &id);
}

int AudioSource::ProcessedCount() const
{
    ALint processed = 0;
    alGetSourcei(m_id, AL_BUFFERS_PROCESSED, &processed);
    return processed;
}

unsigned AudioSource::UnqueueProcessed()
{
    // Checks first, so no unqueue is asked for when nothing has played, and 0 is answered then.
    if (ProcessedCount() <= 0)
    {
        return 0;
    }
    ALuint id = 0;
    // Takes a single buffer per call, so draining every played buffer needs repeated calls until 0
    // comes back.
    alSourceUnqueueBuffers(m_id, 1, &id);
    return id;
}

int AudioSource::QueuedCount() const
{
    ALint queued = 0;
    alGetSourcei(m_id, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

void AudioSource::Play()
{
    alSourcePlay(m_id);
}

void AudioSource::Pause()
{
    alSourcePause(m_id);
}

void AudioSource::Stop()
{
    alSourceStop(m_id);
}

SourceState AudioSource::State() const
{
    // An empty source answers Initial without calling OpenAL.
    if (!m_id)
    {
        return SourceState::Initial;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(m_id, AL_SOURCE_STATE, &state);
    switch (state)
    {
    case AL_PLAYING:
        return SourceState::Playing;
    case AL_PAUSED:
        return SourceState::Paused;
    case AL_STOPPED:
        return SourceState::Stopped;
    // Any state outside the three matched ones, AL_INITIAL included, is reported as Initial.
    default:
        return SourceState::Initial;
    }
}
} // namespace plat
