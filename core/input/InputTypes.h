#pragma once
// TEMPORARY until geometry lands.
#include <cstdint>
struct SInputPoint
{
    int32_t x;
    int32_t y;
};
struct CInputVec
{
    float x;
    float y;
};
