#pragma once
// The head of a saved game's content (the format's mark, its version and the entity count), for tests
// that write saved games byte by byte.

#include "core/entity/EntityManager.h"

#include <cstdint>
#include <iterator>
#include <vector>

namespace testing_support
{
inline std::vector<uint8_t> SavedGameHead(uint32_t count)
{
    std::vector<uint8_t> head(std::begin(CEntityManager::kSavedGameMagic), std::end(CEntityManager::kSavedGameMagic));
    for (const uint32_t value : {CEntityManager::kSavedGameVersion, count})
    {
        for (const int shift : {24, 16, 8, 0})
        {
            head.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    return head;
}
} // namespace testing_support
