#pragma once
// The lightmap bake as a plain serial loop over the whole occluder list, one step after another as the
// baking rules read: the reference the threaded, indexed baker must equal byte for byte.

#include "geometry/ImageF4.h"
#include "geometry/ImageRGBA.h"
#include "tools/compiler/MapCompiler.h"

namespace compiler_test
{
/// Bakes the laid-out compile into the two images (sized to its atlas).
void SerialBake(const CMapCompiler& compiler, CImageRGBA& atlas, CImageF4& vectors);
} // namespace compiler_test
