// Save streams over gzip files and memory, and the helpers that give every value one byte order on disk.
#include "core/entity/SaveStream.h"

#include "platform/GzFile.h"
#include "platform/StringUtil.h"

#include <algorithm>

#include <bit>
#include <cstring>
#include <iterator>

namespace
{
// Implements the save streams: a gzip reader and writer, each buffering through a 64 KiB block of
// this size, a reader over a memory block, and a writer that appends to a vector. Every helper
// below runs on the virtual Transfer alone, so the same routine saves or loads through any of the
// four streams. Scalars, arrays and text are put in most-significant-first order on the way out
// and back on the way in. A failure is sticky: once failed, later loads produce zeros and later
// saves write nothing, and text loaded on a failed stream comes back empty.
constexpr size_t kStreamBufferSize = 64 * 1024;

// Loaded text arrives in pieces of this many bytes.
constexpr size_t kTextPieceBytes = 4096;

// A word's bytes put in file order (most significant first), or back from it: the same reversal.
template <typename T> T BigEndianWord(T word)
{
    // On a big-endian host, memory order already is file order, and a single byte has no order to
    // change.
    if constexpr (std::endian::native == std::endian::big || sizeof(T) == 1)
    {
        return word;
    }
    else if constexpr (sizeof(T) == 2)
    {
        return __builtin_bswap16(word);
    }
    else if constexpr (sizeof(T) == 4)
    {
        return __builtin_bswap32(word);
    }
    else
    {
        static_assert(sizeof(T) == 8);
        return __builtin_bswap64(word);
    }
}

// Moves a scalar's bytes most significant first, whatever the byte order of the machine.
template <typename T> void TransferBigEndian(CSaveStream* stream, T& value)
{
    static_assert(std::is_unsigned_v<T>);
    // The conversion back happens only on load, so saving never changes the caller's value.
    T word = stream->IsLoading() ? T(0) : BigEndianWord(value);
    stream->Transfer(&word, sizeof(T));
    if (stream->IsLoading())
    {
        value = BigEndianWord(word);
    }
}

// Copies count words of type T from one block to another with the bytes of each reversed.
template <typename T> void SwapWords(const uint8_t* from, uint8_t* to, size_t count)
{
    size_t e = 0;
    if constexpr (sizeof(T) < 8)
    {
        // Short words go a 64-bit block at a time, each word of the block reversed in place.
        constexpr size_t kPerBlock = 8 / sizeof(T);
        // For 16-bit words a block holds four. With count 5, one block handles words 0 to 3 and
        // the tail loop below handles word 4.
        for (; count - e >= kPerBlock; e += kPerBlock)
        {
            uint64_t block;
            std::memcpy(&block, from + e * sizeof(T), sizeof block);
            if constexpr (sizeof(T) == 2)
            {
                // Swaps the two bytes of each 16-bit lane: memory bytes b0 b1 b2 b3 become b1 b0
                // b3 b2.
                block = ((block & 0x00FF00FF00FF00FFull) << 8) | ((block >> 8) & 0x00FF00FF00FF00FFull);
            }
            else
            {
                static_assert(sizeof(T) == 4);
                // The full reversal turns bytes A B C D E F G H into H G F E D C B A, which
                // reverses each 32-bit word but also swaps the two words. Rotating by 32 puts the
                // words back, giving D C B A H G F E on either host order.
                block = std::rotl(__builtin_bswap64(block), 32);
            }
            std::memcpy(to + e * sizeof(T), &block, sizeof block);
        }
    }
    // Handles the words left after whole blocks, and every word when T is 8 bytes.
    for (; e < count; ++e)
    {
        T word;
        std::memcpy(&word, from + e * sizeof(T), sizeof(T));
        if constexpr (sizeof(T) == 2)
        {
            word = __builtin_bswap16(word);
        }
        else if constexpr (sizeof(T) == 4)
        {
            word = __builtin_bswap32(word);
        }
        else
        {
            static_assert(sizeof(T) == 8);
            word = __builtin_bswap64(word);
        }
        std::memcpy(to + e * sizeof(T), &word, sizeof(T));
    }
}
} // namespace

// The base stream neither loads nor saves, so it leaves data as it is.
void CSaveStream::Transfer(void* /*data*/, size_t /*byteCount*/) {}

CSaveStreamReader::CSaveStreamReader(plat::CGzFile& file) : m_file(file), m_buffer(kStreamBufferSize)
{
    m_loading = 1;
}

bool CSaveStreamReader::Refill()
{
    // A negative result (error) and 0 (end of content) both leave an empty buffer, and the false
    // answer turns into a sticky failure in Transfer and Skip.
    const int64_t got = m_file.Read(m_buffer.data(), m_buffer.size());
    m_bufferPos = 0;
    m_bufferEnd = got > 0 ? static_cast<size_t>(got) : 0;
    return m_bufferEnd > 0;
}

void CSaveStreamReader::Transfer(void* data, size_t byteCount)
{
    auto* out = static_cast<uint8_t*>(data);
    while (byteCount > 0)
    {
        // Checking m_failed first means a failed stream never reads the file again. A refill
        // happens only once the buffer is drained.
        if (m_failed || (m_bufferPos == m_bufferEnd && !Refill()))
        {
            m_failed = true;
            // Only the part not yet copied is zeroed. For an 8-byte request with 3 bytes left, 3
            // real bytes arrive and 5 zeros follow.
            std::memset(out, 0, byteCount);
            return;
        }
        const size_t take = std::min(byteCount, m_bufferEnd - m_bufferPos);
        std::memcpy(out, m_buffer.data() + m_bufferPos, take);
        m_bufferPos += take;
        // Counts bytes delivered, so Tell is the position in the uncompressed content.
        m_consumed += take;
        out += take;
        byteCount -= take;
    }
}

bool CSaveStreamReader::Skip(uint64_t byteCount)
{
    while (byteCount > 0)
    {
        if (m_failed || (m_bufferPos == m_bufferEnd && !Refill()))
        {
            m_failed = true;
            return false;
        }
        // The minimum is taken in 64 bits, so a skip wider than size_t is not cut down before it
        // is clamped to the buffer.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(byteCount, m_bufferEnd - m_bufferPos));
        m_bufferPos += take;
        m_consumed += take;
        byteCount -= take;
    }
    return !m_failed;
}

CSaveStreamWriter::CSaveStreamWriter(plat::CGzFile& file) : m_file(file)
{
    m_saving = 1;
    m_buffer.reserve(kStreamBufferSize);
}

CSaveStreamWriter::~CSaveStreamWriter()
{
    // A destructor cannot report a failed flush, so callers that need the result call Flush
    // themselves.
    Flush();
}

void CSaveStreamWriter::Transfer(void* data, size_t byteCount)
{
    if (m_failed)
    {
        return;
    }
    const auto* in = static_cast<const uint8_t*>(data);
    // Example: with 60 KiB buffered, an 8 KiB write flushes first, keeping file order, and then
    // fills the emptied buffer. A write of 64 KiB or more goes straight to the file after the
    // flush.
    if (m_buffer.size() + byteCount > kStreamBufferSize)
    {
        if (!Flush())
        {
            return;
        }
        if (byteCount >= kStreamBufferSize)
        {
            m_failed = !m_file.Write(in, byteCount);
            m_written += m_failed ? 0 : byteCount;
            return;
        }
    }
    m_buffer.insert(m_buffer.end(), in, in + byteCount);
    m_written += byteCount;
}

bool CSaveStreamWriter::Flush()
{
    if (!m_failed && !m_buffer.empty())
    {
        m_failed = !m_file.Write(m_buffer.data(), m_buffer.size());
    }
    // The buffer is emptied even when the write failed, so a failed writer keeps no bytes.
    m_buffer.clear();
    return !m_failed;
}

CSaveStreamMemoryReader::CSaveStreamMemoryReader(const uint8_t* data, size_t size) : m_data(data), m_size(size)
{
    m_loading = 1;
}

void CSaveStreamMemoryReader::Transfer(void* data, size_t byteCount)
{
    if (byteCount == 0)
    {
        return;
    }
    // Written as a subtraction so it cannot overflow, since the position never passes the size.
    // Unlike the gzip reader, a short block gives no partial copy: with 2 bytes left, a 4-byte
    // load fails and yields four zeros, and the position stays where it was.
    if (m_failed || byteCount > m_size - m_position)
    {
        m_failed = true;
        std::memset(data, 0, byteCount);
        return;
    }
    // The usual scalar sizes copy with a size known here, without a call.
    const uint8_t* from = m_data + m_position;
    switch (byteCount)
    {
    case 1:
        std::memcpy(data, from, 1);
        break;
    case 4:
        std::memcpy(data, from, 4);
        break;
    case 8:
        std::memcpy(data, from, 8);
        break;
    default:
        std::memcpy(data, from, byteCount);
        break;
    }
    m_position += byteCount;
}

CSaveStreamMemoryWriter::CSaveStreamMemoryWriter(std::vector<uint8_t>& out) : m_out(out)
{
    m_saving = 1;
}

void CSaveStreamMemoryWriter::Transfer(void* data, size_t byteCount)
{
    // This writer only fails through Fail(). After that, nothing more is appended.
    if (m_failed || byteCount == 0)
    {
        return;
    }
    const auto* in = static_cast<const uint8_t*>(data);
    m_out.insert(m_out.end(), in, in + byteCount);
}

void TransferBytesReversed(CSaveStream* stream, void* value, size_t byteCount)
{
    // One value is an array holding a single element of byteCount bytes.
    TransferArrayReversed(stream, value, 1, byteCount);
}

void TransferArrayReversed(CSaveStream* stream, void* array, size_t elementCount, size_t elementSize)
{
    if (elementSize == 0 || elementCount == 0)
    {
        return;
    }
    // Whole chunks go through the stream at once; the bytes of each element are put in file order
    // (most significant first) in a scratch block.
    constexpr size_t kChunkBytes = 4096;
    auto* bytes = static_cast<uint8_t*>(array);
    // Example: 6-byte elements go 682 per chunk (4092 bytes). An element over 4096 bytes goes one
    // per pass through the heap scratch block.
    const size_t perChunk = std::max<size_t>(1, kChunkBytes / elementSize);
    // Scalars and small arrays use the stack; only elements larger than a chunk need the heap.
    uint8_t stackScratch[kChunkBytes];
    std::vector<uint8_t> heapScratch;
    uint8_t* scratch = stackScratch;
    if (elementSize > kChunkBytes)
    {
        heapScratch.resize(elementSize);
        scratch = heapScratch.data();
    }
    const bool swap = std::endian::native == std::endian::little;
    for (size_t first = 0; first < elementCount; first += perChunk)
    {
        const size_t count = std::min(perChunk, elementCount - first);
        uint8_t* base = bytes + first * elementSize;
        const size_t size = count * elementSize;
        auto reorder = [&](const uint8_t* from, uint8_t* to)
        {
            if (!swap || elementSize == 1)
            {
                std::memcpy(to, from, size);
                return;
            }
            // The usual element sizes swap whole words, one step per element.
            switch (elementSize)
            {
            case 2:
                SwapWords<uint16_t>(from, to, count);
                return;
            case 4:
                SwapWords<uint32_t>(from, to, count);
                return;
            case 8:
                SwapWords<uint64_t>(from, to, count);
                return;
            default:
                break;
            }
            // Element sizes with no word form, such as 3 or 6, are reversed byte by byte.
            for (size_t e = 0; e < count; ++e)
            {
                for (size_t b = 0; b < elementSize; ++b)
                {
                    to[e * elementSize + b] = from[e * elementSize + elementSize - 1 - b];
                }
            }
        };
        if (stream->IsLoading())
        {
            // Loading reads into scratch and then reorders into the array. Saving reorders into
            // scratch, so the caller's array is left unchanged.
            stream->Transfer(scratch, size);
            if (stream->HasFailed())
            {
                // A failed stream loads zeros: the rest needs no reordering.
                std::memset(base, 0, (elementCount - first) * elementSize);
                return;
            }
            reorder(scratch, base);
        }
        else
        {
            reorder(base, scratch);
            stream->Transfer(scratch, size);
        }
    }
}

void TransferU8(CSaveStream* stream, uint8_t& value)
{
    stream->Transfer(&value, 1);
}

void TransferU16(CSaveStream* stream, uint16_t& value)
{
    TransferBigEndian(stream, value);
}

void TransferU32(CSaveStream* stream, uint32_t& value)
{
    TransferBigEndian(stream, value);
}

void TransferI32(CSaveStream* stream, int32_t& value)
{
    // The signed value travels as its two's-complement bit pattern, and the conversion back
    // restores it exactly.
    uint32_t bits = static_cast<uint32_t>(value);
    TransferBigEndian(stream, bits);
    value = static_cast<int32_t>(bits);
}

void TransferU64(CSaveStream* stream, uint64_t& value)
{
    TransferBigEndian(stream, value);
}

void TransferFloat(CSaveStream* stream, float& value)
{
    // bit_cast moves the exact bit pattern, so loading gives back exactly the float that was
    // saved.
    uint32_t bits = std::bit_cast<uint32_t>(value);
    TransferBigEndian(stream, bits);
    value = std::bit_cast<float>(bits);
}

void TransferDouble(CSaveStream* stream, double& value)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    TransferBigEndian(stream, bits);
    value = std::bit_cast<double>(bits);
}

void TransferBool(CSaveStream* stream, bool& value)
{
    // The byte on disk is always 0 or 1.
    uint8_t byte = value ? 1 : 0;
    stream->Transfer(&byte, 1);
    value = byte != 0;
}

void TransferName32(CSaveStream* stream, char (&name)[32])
{
    stream->Transfer(name, sizeof(name));
    if (stream->IsLoading())
    {
        // Forces a terminator, so a loaded name always ends within its 32 bytes whatever the file
        // holds.
        name[sizeof(name) - 1] = '\0';
    }
}

void TransferCount(CSaveStream* stream, uint32_t& count, uint32_t maxCount)
{
    TransferU32(stream, count);
    // The cap is checked only on load. A saved count is written as it is.
    if (stream->IsLoading() && count > maxCount)
    {
        stream->Fail();
        // A zero count keeps callers' loops from running on a failed stream.
        count = 0;
    }
}

void TransferWideString(CSaveStream* stream, std::wstring& text, uint32_t maxUnits)
{
    std::u16string units;
    if (!stream->IsLoading())
    {
        // Converting first makes the length count UTF-16 code units rather than wchar_t units.
        units = WideToUtf16(text);
    }
    uint32_t length = static_cast<uint32_t>(units.size());
    TransferCount(stream, length, maxUnits);
    if (!stream->IsLoading())
    {
        TransferArrayReversed(stream, units.data(), units.size(), sizeof(char16_t));
        return;
    }
    // Loaded a piece at a time, so a length that the stream cannot back costs no more than its bytes.
    char16_t piece[kTextPieceBytes / sizeof(char16_t)];
    // Memory grows only as fast as the stream supplies bytes. A length of one million units
    // against a 10-byte stream stops after the first 2048-unit piece.
    for (uint32_t left = length; left > 0 && !stream->HasFailed();)
    {
        const uint32_t count = std::min<uint32_t>(left, std::size(piece));
        TransferArrayReversed(stream, piece, count, sizeof(char16_t));
        units.append(piece, count);
        left -= count;
    }
    // A failure anywhere yields empty text, never a partial string.
    text = stream->HasFailed() ? std::wstring() : Utf16ToWide(units);
}

void TransferString(CSaveStream* stream, std::string& text, uint32_t maxBytes)
{
    uint32_t length = static_cast<uint32_t>(text.size());
    TransferCount(stream, length, maxBytes);
    if (!stream->IsLoading())
    {
        // An empty string writes only its length.
        if (length > 0)
        {
            stream->Transfer(text.data(), length);
        }
        return;
    }
    // Loaded a piece at a time, as wide text is.
    std::string loaded;
    char piece[kTextPieceBytes];
    for (uint32_t left = length; left > 0 && !stream->HasFailed();)
    {
        const uint32_t count = std::min<uint32_t>(left, sizeof piece);
        stream->Transfer(piece, count);
        loaded.append(piece, count);
        left -= count;
    }
    // As with wide text, a failed load yields an empty string.
    text = stream->HasFailed() ? std::string() : std::move(loaded);
}
