// Loading and playing one sound: WAV files read whole, OGG files decoded into two queued buffers that
// the per-frame update refills as the device plays them.
#include "core/sound/Sound.h"

#include "core/app/Log.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <unistd.h>
#include <vector>

namespace
{
// Frequencies a sound can play at, Hz; 0 asks for the sound's own frequency.
constexpr uint32_t kMinFrequency = 100;
constexpr uint32_t kMaxFrequency = 200000;
// A decoder that keeps failing is given up after this many reads in a row.
constexpr int kMaxDecodeErrors = 32;

float GainFromAttenuation(int32_t hundredthsDb)
{
    if (hundredthsDb <= -10000)
    {
        return 0.0f;
    }
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

// Reader of a RIFF file's little-endian fields; every read reports whether the bytes were there.
class CRiffReader
{
public:
    explicit CRiffReader(std::istream& in) : m_in(in) {}

    bool Tag(const char* expected)
    {
        char tag[4] = {};
        return Bytes(tag, 4) && std::memcmp(tag, expected, 4) == 0;
    }

    bool U16(uint16_t& value)
    {
        unsigned char b[2] = {};
        const bool ok = Bytes(b, 2);
        value = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return ok;
    }

    bool U32(uint32_t& value)
    {
        unsigned char b[4] = {};
        const bool ok = Bytes(b, 4);
        value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return ok;
    }

    bool Bytes(void* out, size_t count)
    {
        m_in.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
        return static_cast<size_t>(m_in.gcount()) == count;
    }

    bool Skip(uint32_t count)
    {
        m_in.seekg(static_cast<std::streamoff>(count), std::ios_base::cur);
        return !m_in.fail();
    }

    /// Bytes left between the read position and the end of the file.
    uint64_t Remaining() const
    {
        const std::streamoff position = m_in.tellg();
        if (position < 0 || m_in.seekg(0, std::ios_base::end).fail())
        {
            return 0;
        }
        const std::streamoff end = m_in.tellg();
        m_in.seekg(position, std::ios_base::beg);
        return end > position ? static_cast<uint64_t>(end - position) : 0;
    }

private:
    std::istream& m_in;
};

// The decoder reads the OGG file through these, over the sound's own stream.
size_t OggRead(void* buffer, size_t size, size_t count, void* source)
{
    auto* file = static_cast<std::istream*>(source);
    if (size == 0 || count == 0 || count > static_cast<size_t>(INT32_MAX) / size)
    {
        return 0;
    }
    file->read(static_cast<char*>(buffer), static_cast<std::streamsize>(size * count));
    return static_cast<size_t>(file->gcount()) / size;
}

int OggSeek(void* source, ogg_int64_t offset, int origin)
{
    auto* file = static_cast<std::istream*>(source);
    file->clear();
    std::ios_base::seekdir direction;
    switch (origin)
    {
    case SEEK_SET:
        direction = std::ios_base::beg;
        break;
    case SEEK_CUR:
        direction = std::ios_base::cur;
        break;
    case SEEK_END:
        direction = std::ios_base::end;
        break;
    default:
        return -1;
    }
    file->seekg(static_cast<std::streamoff>(offset), direction);
    return file->fail() ? -1 : 0;
}

long OggTell(void* source)
{
    auto* file = static_cast<std::istream*>(source);
    if (file->fail())
    {
        return -1;
    }
    return static_cast<long>(file->tellg());
}

int OggClose(void*)
{
    return 0; // the stream is closed with the sound
}

// A regular file read as a stream of the size it stated when it was opened: what is appended while it
// plays, or held by a file that states less than it holds, is never read.
class CSizedFileBuffer : public std::streambuf
{
public:
    CSizedFileBuffer(int fd, uint64_t size) : m_fd(fd), m_size(size) {}

    ~CSizedFileBuffer() override { ::close(m_fd); }

    CSizedFileBuffer(const CSizedFileBuffer&) = delete;
    CSizedFileBuffer& operator=(const CSizedFileBuffer&) = delete;

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
        {
            return traits_type::to_int_type(*gptr());
        }
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
        if (m_next >= m_size)
        {
            return traits_type::eof();
        }
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(m_buffer.size(), m_size - m_next));
        ssize_t got = -1;
        do
        {
            got = ::pread(m_fd, m_buffer.data(), wanted, static_cast<off_t>(m_next));
        } while (got < 0 && errno == EINTR);
        if (got <= 0)
        {
            return traits_type::eof();
        }
        m_next += static_cast<uint64_t>(got);
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
        return traits_type::to_int_type(*gptr());
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override
    {
        const uint64_t bufferStart = m_next - static_cast<uint64_t>(egptr() - eback());
        const uint64_t here = m_next - static_cast<uint64_t>(egptr() - gptr());
        // As a file stream: a place past the end may be sought (reads there find the end), one before
        // the start may not.
        const auto base = static_cast<int64_t>(direction == std::ios_base::beg   ? 0
                                               : direction == std::ios_base::cur ? here
                                                                                 : m_size);
        if (offset < -base || offset > INT64_MAX - base)
        {
            return pos_type(off_type(-1));
        }
        const auto target = static_cast<uint64_t>(base + offset);
        if (target >= bufferStart && target <= m_next)
        {
            setg(eback(), eback() + (target - bufferStart), egptr());
        }
        else
        {
            setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
            m_next = target;
        }
        return pos_type(static_cast<off_type>(target));
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    int m_fd;
    uint64_t m_size;
    uint64_t m_next = 0; ///< the file offset just past the buffered bytes
    std::array<char, 16384> m_buffer{};
};

class CSizedFileStream : public std::istream
{
public:
    CSizedFileStream(int fd, uint64_t size) : std::istream(nullptr), m_buffer(fd, size) { rdbuf(&m_buffer); }

private:
    CSizedFileBuffer m_buffer;
};

// The sound's file, streamed or read whole; null when it is missing or cannot be read, and null with
// refused set when it is no regular file or too large, which the log then says.
std::unique_ptr<std::istream> OpenSoundFile(const std::wstring& path, bool streamed, bool& refused)
{
    const std::string narrow = WideToNarrow(path);
    const size_t limit = streamed ? kMaxStreamedSoundFileBytes : kMaxSoundFileBytes;
    plat::FileRead read;
    std::unique_ptr<std::istream> stream;
    if (streamed)
    {
        const int fd = plat::OpenFileForStreaming(narrow, limit, read);
        if (fd >= 0)
        {
            stream = std::make_unique<CSizedFileStream>(fd, read.size);
        }
    }
    else
    {
        read = plat::ReadFileBytes(narrow, limit);
        if (read.outcome == plat::FileRead::Outcome::Read)
        {
            stream = std::make_unique<std::istringstream>(std::move(read.bytes), std::ios::in | std::ios::binary);
        }
    }
    refused = read.IsRefused();
    if (refused)
    {
        LogPrintf("SS: %ls %ls: it is not played\n", path.c_str(),
                  plat::DescribeRefusal(read, limit, L"a sound file").c_str());
    }
    return stream;
}
} // namespace

void CSound::DecoderDeleter::operator()(OggVorbis_File* decoder) const
{
    delete decoder;
}

CSound::CSound(const plat::AudioDevice* device) : m_device(device)
{
}

CSound::~CSound()
{
    ReleaseBuffers();
}

void CSound::LoadFile(const std::wstring& path, bool loop, bool positional, int32_t category)
{
    Load(path, loop, positional, category,
         [&path](bool streamed, bool& refused) { return OpenSoundFile(path, streamed, refused); });
}

void CSound::LoadBytes(const std::wstring& name, std::string bytes, bool loop, bool positional, int32_t category)
{
    Load(name, loop, positional, category,
         [&bytes](bool, bool&) -> std::unique_ptr<std::istream>
         { return std::make_unique<std::istringstream>(std::move(bytes), std::ios::in | std::ios::binary); });
}

void CSound::Load(const std::wstring& path, bool loop, bool positional, int32_t category,
                  const std::function<std::unique_ptr<std::istream>(bool streamed, bool& refused)>& open)
{
    m_path = path;
    m_category = category;
    m_loop = loop;
    m_positional = positional;
    m_paused = false;
    if (!m_device || !m_device->IsOpen())
    {
        return;
    }

    const std::wstring kind = path.size() >= 3 ? path.substr(path.size() - 3) : std::wstring();
    bool refused = false;
    if (kind == L"wav")
    {
        m_stream = open(false, refused);
        if (!refused)
        {
            LoadWav();
        }
        m_stream.reset(); // read whole: the stream is no longer needed
    }
    else if (kind == L"ogg")
    {
        m_streamed = true;
        m_stream = open(true, refused);
        if (!refused)
        {
            OpenOgg();
        }
    }
    else
    {
        plat::ShowMessageBox(L"Sound type not recognized", L"Critical error", plat::MessageIcon::Error);
        return;
    }
    if (m_loaded)
    {
        m_minDistance = kSoundMinDistance;
        m_frequency = m_baseFrequency;
    }
}

void CSound::LoadWav()
{
    if (!m_stream || !*m_stream)
    {
        LogPrintf("SS: Cannot open %ls\n", m_path.c_str());
        return;
    }
    auto refuse = [this](const wchar_t* message) { plat::ShowMessageBox(message, m_path); };

    CRiffReader reader(*m_stream);
    uint32_t riffSize = 0;
    if (!reader.Tag("RIFF"))
    {
        refuse(L"Chunk ID not RIFF");
        return;
    }
    if (!reader.U32(riffSize) || !reader.Tag("WAVE"))
    {
        refuse(L"RIFF type not WAVE");
        return;
    }
    if (!reader.Tag("fmt "))
    {
        refuse(L"Next chunk is not 'fmt '");
        return;
    }
    uint32_t fmtSize = 0;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    const bool fmtRead = reader.U32(fmtSize) && reader.U16(formatTag) && reader.U16(channels) &&
                         reader.U32(sampleRate) && reader.U32(byteRate) && reader.U16(blockAlign) &&
                         reader.U16(bitsPerSample);
    if (fmtRead && formatTag != 1)
    {
        refuse(L"Must be uncompressed WAV");
        return;
    }
    // A format chunk shorter than its fields, or longer than the file, is not a format chunk.
    if (!fmtRead || fmtSize < 16 || fmtSize - 16 > reader.Remaining() || !reader.Skip(fmtSize - 16))
    {
        refuse(L"Next chunk is not 'fmt '");
        return;
    }
    uint32_t dataSize = 0;
    if (!reader.Tag("data") || !reader.U32(dataSize) || dataSize > reader.Remaining())
    {
        refuse(L"No data chunk found");
        return;
    }

    // What the device cannot hold fails like a refused buffer: no sound, no message.
    const plat::AudioFormat format{channels, bitsPerSample, static_cast<int>(std::min(sampleRate, kMaxFrequency + 1))};
    const uint32_t frameBytes = static_cast<uint32_t>(channels) * (bitsPerSample / 8u);
    if (!plat::IsSupportedAudioFormat(format) || sampleRate < kMinFrequency || sampleRate > kMaxFrequency ||
        dataSize < frameBytes)
    {
        LogPrintf("SS: Unsupported WAV format in %ls\n", m_path.c_str());
        return;
    }
    std::vector<unsigned char> data(dataSize);
    if (!reader.Bytes(data.data(), dataSize))
    {
        LogPrintf("SS: Cannot read %ls\n", m_path.c_str());
        return;
    }
    m_buffer = plat::AudioBuffer::Create();
    if (!m_buffer.SetData(format, data.data(), data.size()))
    {
        m_buffer = plat::AudioBuffer();
        LogPrintf("SS: Device refused the buffer of %ls\n", m_path.c_str());
        return;
    }
    m_baseFrequency = sampleRate;
    m_loaded = true;
}

void CSound::OpenOgg()
{
    m_decoder.reset(new OggVorbis_File{});
    const ov_callbacks callbacks = {OggRead, OggSeek, OggClose, OggTell};
    if (!m_stream || ov_open_callbacks(m_stream.get(), m_decoder.get(), nullptr, 0, callbacks) < 0)
    {
        // A failed open leaves the decoder state cleared.
        m_decoder.reset();
        plat::ShowMessageBox(L"File not OGG", m_path, plat::MessageIcon::Error);
        return;
    }
    m_decoderOpen = true;

    const vorbis_info* info = ov_info(m_decoder.get(), -1);
    const long rate = info ? info->rate : 0;
    m_streamFormat = plat::AudioFormat{info ? info->channels : 0, 16, static_cast<int>(std::min<long>(rate, kMaxFrequency + 1))};
    if (!plat::IsSupportedAudioFormat(m_streamFormat) || rate < static_cast<long>(kMinFrequency) ||
        rate > static_cast<long>(kMaxFrequency))
    {
        LogPrintf("SS: Unsupported OGG format in %ls\n", m_path.c_str());
        CloseDecoder();
        return;
    }
    m_baseFrequency = static_cast<uint32_t>(rate);

    for (auto& half : m_streamHalves)
    {
        half = plat::AudioBuffer::Create();
        if (!half)
        {
            LogPrintf("SS: Device refused the stream buffers of %ls\n", m_path.c_str());
            m_streamHalves = {};
            CloseDecoder();
            return;
        }
    }
    // Nothing is decoded before the sound first plays: a level opens streams it may never play.
    m_endReached = false;
    m_fillPending = true;
    m_loaded = true;
}

bool CSound::FillStreamBuffer(int half)
{
    half &= 1;
    // One scratch block serves every stream: sounds are serviced on the main thread only.
    static std::array<char, kStreamHalfBytes> scratch;
    m_atStart = false;
    uint32_t filled = 0;
    bool lastReadHadData = false;
    bool justWrapped = false;
    int errorsInRow = 0;
    // A looping stream gives the same samples on every turn from its start. Once one whole turn
    // after a wrap has been read without an error, the whole turns that still fit are copied from
    // it: the decoder would read exactly those bytes and end up back at the start again.
    uint32_t turnStart = 0;
    bool turnClean = false; // the turn from turnStart began at a wrap and has read no error
    while (filled < kStreamHalfBytes && m_decoderOpen)
    {
        int bitstream = 0;
        const long got = ov_read(m_decoder.get(), scratch.data() + filled, static_cast<int>(kStreamHalfBytes - filled),
                                 0, 2, 1, &bitstream);
        if (got > 0)
        {
            filled += static_cast<uint32_t>(std::min<long>(got, kStreamHalfBytes - filled));
            lastReadHadData = true;
            justWrapped = false;
            errorsInRow = 0;
            continue;
        }
        lastReadHadData = false;
        if (got < 0)
        {
            turnClean = false;
            // A hole or a damaged page: skip it, but give up on a stream that only fails.
            if (++errorsInRow < kMaxDecodeErrors)
            {
                continue;
            }
            LogPrintf("SS: Decoding failed in %ls\n", m_path.c_str());
            ++m_decodeFailures;
            m_endReached = true;
            break;
        }
        // End of the stream. A looping sound starts again, unless the stream gave nothing since its
        // last start: then it is empty and would loop forever.
        if (m_loop && !justWrapped && ov_pcm_seek(m_decoder.get(), 0) == 0)
        {
            const uint32_t turnBytes = filled - turnStart;
            if (turnClean && turnBytes > 0)
            {
                // Only turns that end before the half is full: the decoder then sits at the start.
                while (kStreamHalfBytes - filled > turnBytes)
                {
                    std::memcpy(scratch.data() + filled, scratch.data() + turnStart, turnBytes);
                    filled += turnBytes;
                }
            }
            turnStart = filled;
            turnClean = true;
            justWrapped = true;
            continue;
        }
        m_endReached = true;
        break;
    }

    // Only the decoded bytes are queued, so the end of a stream plays to its last sample.
    m_halfBytes[half] = 0;
    if (filled > 0 && m_streamHalves[half].SetData(m_streamFormat, scratch.data(), filled))
    {
        m_halfBytes[half] = filled;
    }
    return lastReadHadData;
}

void CSound::RewindStream()
{
    // Still at the start when nothing was decoded since opening.
    if (!m_decoderOpen || m_fillPending)
    {
        return;
    }
    // Rewound and neither decoded nor played since: the halves already hold the stream's start,
    // and decoding it again would only log again what it logged then.
    if (m_atStart)
    {
        m_endReached = m_endReached || m_rewindReachesEnd;
        for (uint32_t line = 0; line < m_decodeFailuresAtStart; ++line)
        {
            LogPrintf("SS: Decoding failed in %ls\n", m_path.c_str());
        }
        return;
    }
    if (ov_pcm_seek(m_decoder.get(), 0) != 0)
    {
        LogPrintf("SS: Cannot rewind %ls\n", m_path.c_str());
        m_endReached = true;
        m_halfBytes = {0, 0};
        return;
    }
    // Filling only ever sets the end flag: an end reached before stays reached.
    const bool endReachedBefore = m_endReached;
    const uint32_t failuresBefore = m_decodeFailures;
    m_endReached = false;
    FillStreamBuffer(0);
    FillStreamBuffer(1);
    m_atStart = true;
    m_rewindReachesEnd = m_endReached;
    m_decodeFailuresAtStart = m_decodeFailures - failuresBefore;
    m_endReached = endReachedBefore || m_rewindReachesEnd;
}

void CSound::QueueFilledHalves()
{
    for (int half = 0; half < 2; ++half)
    {
        if (m_halfBytes[half] > 0)
        {
            m_source.QueueBuffer(m_streamHalves[half]);
        }
    }
}

void CSound::ServiceQueue()
{
    // Only the buffers played so far: on a source that ran dry, a buffer queued again counts as
    // played at once, and taking it back again would decode forever.
    for (int count = m_source.ProcessedCount(); count > 0; --count)
    {
        const unsigned id = m_source.UnqueueProcessed();
        if (id == 0)
        {
            break;
        }
        const int half = id == m_streamHalves[0].Id() ? 0 : 1;
        m_atStart = false;
        m_streamBytesPlayed += m_halfBytes[half];
        m_halfBytes[half] = 0;
        if (!m_endReached)
        {
            FillStreamBuffer(half);
            if (m_halfBytes[half] > 0)
            {
                m_source.QueueBuffer(m_streamHalves[half]);
            }
        }
    }
}

void CSound::UpdateStream()
{
    if (!m_loaded || !m_source)
    {
        return;
    }
    const plat::SourceState state = m_source.State();
    if (!m_streamed)
    {
        // A finished sound gives its voice back.
        if (state == plat::SourceState::Stopped && !m_paused)
        {
            ReleaseSource();
        }
        return;
    }
    ServiceQueue();
    if (state != plat::SourceState::Stopped)
    {
        return;
    }
    if (m_source.QueuedCount() > 0)
    {
        // The queue ran dry (no update for a while, e.g. while a map loads): carry on.
        m_source.Play();
        return;
    }
    // Everything decoded has been played.
    Stop();
}

bool CSound::AttachSource()
{
    m_source = plat::AudioSource::Create();
    if (!m_source)
    {
        LogPrintf("SS: No free voice for %ls\n", m_path.c_str());
        return false;
    }
    ApplySourceSettings();
    return true;
}

void CSound::ApplySourceSettings()
{
    m_source.SetGain(GainFromAttenuation(m_attenuation));
    m_source.SetPitch(m_baseFrequency ? static_cast<float>(m_frequency) / static_cast<float>(m_baseFrequency) : 1.0f);
    if (m_positional)
    {
        // Our world is a plane at z = 0; only z would change sign between the two handednesses.
        m_source.SetRelative(false);
        m_source.SetPosition(m_positionX, m_positionY, 0.0f);
        m_source.SetVelocity(m_velocityX, m_velocityY, 0.0f);
        m_source.SetDistances(m_minDistance, kSoundMaxDistance, kSoundRolloffFactor);
    }
    else
    {
        m_source.SetRelative(true);
        m_source.SetPosition(0.0f, 0.0f, 0.0f);
        m_source.SetVelocity(0.0f, 0.0f, 0.0f);
        m_source.SetDistances(1.0f, kSoundMaxDistance, 0.0f);
    }
}

void CSound::ReleaseSource()
{
    m_source = plat::AudioSource();
}

void CSound::Play()
{
    m_paused = false;
    if (!m_loaded)
    {
        return;
    }
    if (m_source)
    {
        const plat::SourceState state = m_source.State();
        if (state == plat::SourceState::Playing)
        {
            if (!m_streamed)
            {
                m_source.SetLooping(m_loop);
            }
            return;
        }
        if (state == plat::SourceState::Paused)
        {
            m_source.Play();
            return;
        }
    }
    if (m_streamed)
    {
        if (m_fillPending)
        {
            m_fillPending = false;
            FillStreamBuffer(0);
            FillStreamBuffer(1);
        }
        else if (m_endReached)
        {
            ReleaseSource();
            m_endReached = false;
            RewindStream();
        }
        else if (m_source)
        {
            ServiceQueue();
        }
    }
    if (!m_source)
    {
        if (!AttachSource())
        {
            return;
        }
        if (m_streamed)
        {
            QueueFilledHalves();
        }
        else
        {
            m_source.SetBuffer(&m_buffer);
        }
    }
    // A stream's queue never loops: the decoder wraps a looping stream itself.
    m_source.SetLooping(!m_streamed && m_loop);
    m_source.Play();
}

void CSound::Pause(int32_t mode)
{
    if (!m_loaded)
    {
        return;
    }
    const bool playing = IsPlaying();
    if (mode == 0)
    {
        // Resuming a sound that is not paused leaves it as it is.
        if (m_paused)
        {
            Play();
        }
        return;
    }
    if (mode != 1 && m_paused)
    {
        Play();
        return;
    }
    if (playing)
    {
        m_source.Pause();
        m_paused = true;
    }
    else
    {
        m_paused = false;
    }
}

void CSound::Stop()
{
    m_paused = false;
    if (!m_loaded)
    {
        return;
    }
    ReleaseSource();
    if (m_streamed)
    {
        RewindStream();
    }
}

void CSound::SetPitch(float factor)
{
    if (!m_loaded)
    {
        return;
    }
    const double wanted = static_cast<double>(m_baseFrequency) * static_cast<double>(factor);
    uint32_t frequency = 0;
    if (wanted >= 1.0)
    {
        frequency = wanted >= static_cast<double>(kMaxFrequency) ? kMaxFrequency : static_cast<uint32_t>(wanted);
    }
    // 0 asks for the sound's own frequency; other values are kept within what the device plays.
    m_frequency = frequency == 0 ? m_baseFrequency : std::clamp(frequency, kMinFrequency, kMaxFrequency);
    if (m_source)
    {
        m_source.SetPitch(static_cast<float>(m_frequency) / static_cast<float>(m_baseFrequency));
    }
}

float CSound::GetPitch()
{
    if (!m_loaded || m_baseFrequency == 0)
    {
        return 0.0f;
    }
    return static_cast<float>(m_frequency) / static_cast<float>(m_baseFrequency);
}

void CSound::SetMinDistance(float distance)
{
    if (!m_loaded || !m_positional)
    {
        return;
    }
    m_minDistance = distance;
    if (m_source)
    {
        m_source.SetDistances(m_minDistance, kSoundMaxDistance, kSoundRolloffFactor);
    }
}

void CSound::SetPosition(float x, float y)
{
    if (!m_loaded || !m_positional)
    {
        return;
    }
    m_positionX = x;
    m_positionY = y;
    if (m_source)
    {
        m_source.SetPosition(x, y, 0.0f);
    }
}

void CSound::SetVelocity(float x, float y)
{
    if (!m_loaded || !m_positional)
    {
        return;
    }
    m_velocityX = x;
    m_velocityY = y;
    if (m_source)
    {
        m_source.SetVelocity(x, y, 0.0f);
    }
}

void CSound::SetAttenuation(int32_t hundredthsDb)
{
    m_attenuation = std::clamp(hundredthsDb, -10000, 0);
    if (m_loaded && m_source)
    {
        m_source.SetGain(GainFromAttenuation(m_attenuation));
    }
}

bool CSound::IsPlaying() const
{
    return m_source && m_source.State() == plat::SourceState::Playing;
}

float CSound::GetDeviceGain() const
{
    return m_source ? m_source.GetGain() : GainFromAttenuation(m_attenuation);
}

void CSound::CloseDecoder()
{
    if (m_decoderOpen)
    {
        ov_clear(m_decoder.get());
        m_decoderOpen = false;
    }
    m_atStart = false;
    m_fillPending = false;
    m_decoder.reset();
}

void CSound::ReleaseBuffers()
{
    if (m_loaded)
    {
        ReleaseSource();
        m_buffer = plat::AudioBuffer();
        m_streamHalves = {};
        m_halfBytes = {0, 0};
        CloseDecoder();
    }
    m_loaded = false;
}
