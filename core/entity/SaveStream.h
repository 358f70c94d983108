#pragma once
// The byte stream through which entities save and load their state: one Transfer operation moves
// bytes out of memory when saving and into memory when loading, so one routine serves both ways.
// Multi-byte scalars travel most significant byte first.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat
{
class CGzFile;
}

/// The saved-game format version written now (version 3 added the difficulty of enemies and
/// spawners), and the oldest version still read.
inline constexpr uint32_t kSavedGameFormatVersion = 3;
inline constexpr uint32_t kOldestSavedGameFormatVersion = 2;

/// Base stream: neither loading nor saving; Transfer ignores the call.
class CSaveStream
{
public:
    CSaveStream() = default;
    virtual ~CSaveStream() = default;
    CSaveStream(const CSaveStream&) = delete;
    CSaveStream& operator=(const CSaveStream&) = delete;

    /// Moves byteCount bytes between the stream and data (into data when loading). After a failure
    /// (short read, write error, a value over its cap) the stream stays failed: later loads fill
    /// their destination with zeros and later saves write nothing.
    virtual void Transfer(void* data, size_t byteCount);

    bool IsLoading() const { return m_loading != 0; }

    bool IsSaving() const { return m_saving != 0; }

    bool HasFailed() const { return m_failed; }

    /// Marks the stream failed (a value read from it is out of range, or a writer cannot go on).
    void Fail() { m_failed = true; }

    /// The saved-game format version of what is read or written: records of older versions lack
    /// fields that later versions added, and their readers ask this to leave them out.
    uint32_t FormatVersion() const { return m_formatVersion; }

    void SetFormatVersion(uint32_t version) { m_formatVersion = version; }

    int32_t m_loading = 0; ///< 1 while loading
    int32_t m_saving = 0;  ///< 1 while saving

protected:
    bool m_failed = false;
    uint32_t m_formatVersion = kSavedGameFormatVersion;
};

/// Reads from an open gzip file (which it neither opens nor closes), through its own buffer.
class CSaveStreamReader : public CSaveStream
{
public:
    explicit CSaveStreamReader(plat::CGzFile& file);

    void Transfer(void* data, size_t byteCount) override;

    /// Position in the uncompressed content, in bytes.
    uint64_t Tell() const { return m_consumed; }

    /// Skips byteCount bytes; false (and failed) when the content ends first.
    bool Skip(uint64_t byteCount);

private:
    bool Refill();

    plat::CGzFile& m_file;
    std::vector<uint8_t> m_buffer;
    size_t m_bufferPos = 0;
    size_t m_bufferEnd = 0;
    uint64_t m_consumed = 0;
};

/// Writes to an open gzip file (which it neither opens nor closes), through its own buffer. Flush
/// must be called (and checked) before the file is closed; the destructor flushes what is left.
class CSaveStreamWriter : public CSaveStream
{
public:
    explicit CSaveStreamWriter(plat::CGzFile& file);
    ~CSaveStreamWriter() override;

    void Transfer(void* data, size_t byteCount) override;

    /// Hands the buffered bytes to the file; false when the stream has failed.
    bool Flush();

    uint64_t Tell() const { return m_written; }

private:
    plat::CGzFile& m_file;
    std::vector<uint8_t> m_buffer;
    uint64_t m_written = 0;
};

/// Reads from a block of bytes in memory (which it does not own), for content decompressed or read
/// whole beforehand.
class CSaveStreamMemoryReader : public CSaveStream
{
public:
    CSaveStreamMemoryReader(const uint8_t* data, size_t size);

    void Transfer(void* data, size_t byteCount) override;

    /// Position in the block, in bytes.
    uint64_t Tell() const { return m_position; }

    /// Bytes left after the position (0 once failed).
    size_t Remaining() const { return m_failed ? 0 : m_size - m_position; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
};

/// Appends to a byte vector in memory (which it does not own).
class CSaveStreamMemoryWriter : public CSaveStream
{
public:
    explicit CSaveStreamMemoryWriter(std::vector<uint8_t>& out);

    void Transfer(void* data, size_t byteCount) override;

    uint64_t Tell() const { return m_out.size(); }

private:
    std::vector<uint8_t>& m_out;
};

/// Transfers the bytes of one value from its last byte in memory to its first (big-endian on the
/// little-endian machines the game runs on; the same file bytes on any host).
void TransferBytesReversed(CSaveStream* stream, void* value, size_t byteCount);

/// TransferBytesReversed for each element of an array in order.
void TransferArrayReversed(CSaveStream* stream, void* array, size_t elementCount, size_t elementSize);

// Scalars, most significant byte first, built with shifts.
void TransferU8(CSaveStream* stream, uint8_t& value);
void TransferU16(CSaveStream* stream, uint16_t& value);
void TransferU32(CSaveStream* stream, uint32_t& value);
void TransferI32(CSaveStream* stream, int32_t& value);
void TransferU64(CSaveStream* stream, uint64_t& value);
void TransferFloat(CSaveStream* stream, float& value);   ///< IEEE-754 bit pattern
void TransferDouble(CSaveStream* stream, double& value); ///< IEEE-754 bit pattern

/// A flag as one byte (0 or 1); any non-zero byte loads as true.
void TransferBool(CSaveStream* stream, bool& value);

/// A 32-byte name field as one block; on load the last byte is forced to zero.
void TransferName32(CSaveStream* stream, char (&name)[32]);

/// A count written as a big-endian u32. On load a value above maxCount fails the stream and loads 0.
void TransferCount(CSaveStream* stream, uint32_t& count, uint32_t maxCount);

/// Longest text (in code units) a loaded string may have.
inline constexpr uint32_t kMaxSavedTextLength = 1u << 20;

/// Wide text as a 32-bit length (UTF-16 code units) and the code units, high byte first. On load a
/// length above maxUnits fails the stream; unpaired surrogates become U+FFFD.
void TransferWideString(CSaveStream* stream, std::wstring& text, uint32_t maxUnits = kMaxSavedTextLength);

/// 8-bit text as a 32-bit length and the bytes. On load a length above maxBytes fails the stream.
void TransferString(CSaveStream* stream, std::string& text, uint32_t maxBytes = kMaxSavedTextLength);
