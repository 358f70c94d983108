#pragma once
// Shared by the sound tests: a captured message box list, WAV files built byte by byte, generated
// content paths and a frame loop that services the streams.

#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace sound_test
{
/// Captures every message box while alive.
class CMessageBoxCapture
{
public:
    CMessageBoxCapture()
    {
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                boxes.push_back(request);
                return plat::MessageAnswer::Ok;
            });
    }
    ~CMessageBoxCapture() { plat::SetMessageBoxHook({}); }
    CMessageBoxCapture(const CMessageBoxCapture&) = delete;
    CMessageBoxCapture& operator=(const CMessageBoxCapture&) = delete;

    std::vector<plat::MessageBoxRequest> boxes;
};

inline std::wstring DataPath(const char* relative)
{
    return NarrowToWide((testing_support::DataDir() / relative).string());
}

/// Little-endian RIFF bytes.
struct SWavBytes
{
    std::string bytes;

    SWavBytes& Tag(const char* tag)
    {
        bytes.append(tag, 4);
        return *this;
    }
    SWavBytes& U16(uint32_t v)
    {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
        return *this;
    }
    SWavBytes& U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        return U16(v >> 16);
    }
    SWavBytes& Fill(size_t count, char value = 0)
    {
        bytes.append(count, value);
        return *this;
    }
    /// Format fields after the chunk size: tag, channels, rate, byte rate, block align, bits.
    SWavBytes& Format(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits)
    {
        const uint32_t align = channels * bits / 8;
        return U16(tag).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits);
    }
};

/// A plain 16-bit PCM file of `frames` frames of silence.
inline std::string MakeWav(uint32_t channels, uint32_t rate, uint32_t frames, uint32_t bits = 16)
{
    const uint32_t dataBytes = frames * channels * bits / 8;
    SWavBytes wav;
    wav.Tag("RIFF").U32(36 + dataBytes).Tag("WAVE").Tag("fmt ").U32(16).Format(1, channels, rate, bits);
    wav.Tag("data").U32(dataBytes).Fill(dataBytes);
    return wav.bytes;
}

/// A 16-bit mono sine of `frames` frames at `hz`, amplitude 0.5.
inline std::string MakeSineWav(uint32_t rate, uint32_t frames, double hz)
{
    SWavBytes wav;
    wav.Tag("RIFF").U32(36 + frames * 2).Tag("WAVE").Tag("fmt ").U32(16).Format(1, 1, rate, 16);
    wav.Tag("data").U32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double value = 0.5 * std::sin(2.0 * 3.141592653589793 * hz * i / rate);
        wav.U16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * 32767.0))));
    }
    return wav.bytes;
}

/// Calls CSoundSystem::Update about every 5 ms until `done` answers true or the time runs out;
/// answers whether `done` was reached.
inline bool RunFrames(CSoundSystem& system, const std::function<bool()>& done, double timeoutSeconds = 8.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < end)
    {
        system.Update();
        if (done())
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
} // namespace sound_test
