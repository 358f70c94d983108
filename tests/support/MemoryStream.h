#pragma once
// A save stream over memory, so a test sees the exact bytes that a save moves: saving appends, loading
// reads back and fails (with zeros) past the end.

#include "core/entity/SaveStream.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace testing_support
{
class CMemoryStream : public CSaveStream
{
public:
    CMemoryStream() { m_saving = 1; }

    explicit CMemoryStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) { m_loading = 1; }

    void Transfer(void* data, size_t byteCount) override
    {
        if (m_saving)
        {
            const auto* in = static_cast<const uint8_t*>(data);
            m_bytes.insert(m_bytes.end(), in, in + byteCount);
            return;
        }
        if (m_failed || m_pos + byteCount > m_bytes.size())
        {
            m_failed = true;
            std::memset(data, 0, byteCount);
            return;
        }
        std::memcpy(data, m_bytes.data() + m_pos, byteCount);
        m_pos += byteCount;
    }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    /// Bytes not yet read.
    size_t Remaining() const { return m_bytes.size() - m_pos; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};
} // namespace testing_support
