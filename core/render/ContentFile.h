#pragma once
// Content paths and reading content files for the renderer's resources.

#include <cstdint>
#include <string>
#include <vector>

class CFileSystem;
struct SReadFailure;

namespace plat
{
class GlDevice;
struct PngImage;
} // namespace plat

/// Turns backslashes into '/' and refuses what could leave the game folder: an empty path, an
/// absolute path (a leading '/' or a drive letter) and any ".." component. Answers false when
/// refused; `out` is the normalised path otherwise.
bool NormaliseContentPath(const std::wstring& path, std::wstring& out);

/// Largest content file the renderer reads, in bytes.
constexpr uint64_t kMaxContentFileBytes = 256ull << 20;

/// Reads a whole content file (path relative to the game folder, checked as above) through the file
/// sources, or straight from disk when none are given. False when the path is refused, the file
/// does not exist, cannot be read or is larger than maxBytes; failure (when given) then tells which.
bool ReadContentFile(CFileSystem* fileSystem, const std::wstring& path, std::vector<uint8_t>& bytes,
                     uint64_t maxBytes = kMaxContentFileBytes, SReadFailure* failure = nullptr);

/// Whether a content file is there: the path passes NormaliseContentPath and a file source has the
/// file (the disk, when no sources are given), without reading it.
bool ContentFileExists(CFileSystem* fileSystem, const std::wstring& path);

/// Largest width and height of a texture the renderer makes from an image file, texels. The
/// content needs at most 2048; the device's own limit may be smaller.
constexpr uint32_t kMaxImageTextureSide = 4096;

/// The renderer's limit for textures from image files: the smaller of kMaxImageTextureSide and the
/// device's largest texture.
uint32_t ImageTextureSideLimit(const plat::GlDevice& device);

/// Decodes an image file's bytes (PNG) for a texture. The size in its header is checked first, so an
/// image wider or higher than ImageTextureSideLimit is refused before anything is decoded: a small
/// file may declare a picture of gigabytes. False with the reason in error.
bool DecodeTextureImage(const plat::GlDevice& device, const std::vector<uint8_t>& bytes, plat::PngImage& image,
                        std::string& error);
