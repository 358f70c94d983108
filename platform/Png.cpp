// libpng behind the plain decode/encode calls of Png.h. libpng reports errors by longjmp: the
// functions that call setjmp keep only trivially destructible locals, and every C++ object they
// fill lives in their caller, so a jump never skips a destructor.
#include "platform/Png.h"

#include "platform/File.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace plat
{
namespace
{
// Read state for ReadFromMemory. The offset never passes size, because a read that would go past
// it raises png_error before copying.
struct ReadCursor
{
    const uint8_t* data;
    size_t size;
    size_t offset;
};

// A plain char array keeps the sink trivially destructible across the longjmp. Callers zero it, so
// an empty message means libpng reported none.
struct ErrorSink
{
    char message[256];
};

// Copies the message, cut to 255 characters, then jumps back to the setjmp in DecodeWithJump or
// EncodeWithJump, which then return false. Returning to libpng instead is not allowed.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    if (sink)
    {
        std::snprintf(sink->message, sizeof(sink->message), "%s", message ? message : "libpng error");
    }
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp)
{
}

void ReadFromMemory(png_structp png, png_bytep target, png_size_t length)
{
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // The remaining byte count is compared with length, so offset + length is never formed and
    // cannot overflow. Example: size 100, offset 96, length 8 gives 4 < 8, so it is an error.
    if (cursor->size - cursor->offset < length)
    {
        png_error(png, "unexpected end of file");
    }
    std::memcpy(target, cursor->data + cursor->offset, length);
    cursor->offset += length;
}

void WriteToVector(png_structp png, png_bytep source, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), source, source + length);
}

void FlushNothing(png_structp)
{
}

// Reads the header, asks for the BGRA expansion, sizes the caller's buffers and reads the rows.
bool DecodeWithJump(png_structp png, png_infop info, PngImage& out, std::vector<png_bytep>& rows)
{
    // setjmp answers nonzero when OnPngError jumps back here. The image fields filled so far stay
    // in the caller's out for DecodePng to clear.
    if (setjmp(png_jmpbuf(png)))
    {
        return false;
    }
    // The limit makes png_read_info reject oversized images before any buffer is sized from them.
    png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

    // These transforms bring every colour type to 8-bit RGBA, then png_set_bgr swaps it to BGRA.
    // Example: 16-bit gray with alpha is stripped to 8 bits and widened to RGB, giving four bytes
    // per pixel.
    if (colourType == PNG_COLOR_TYPE_PALETTE)
    {
        png_set_palette_to_rgb(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
    {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS))
    {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16)
    {
        png_set_strip_16(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    {
        png_set_gray_to_rgb(png);
    }
    // libpng adds the 0xFF filler only where no alpha channel exists, so a real alpha or one made
    // from tRNS is kept.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // With interlace handling, png_read_image runs every pass and the rows come out whole.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // This check ensures the row pointers below, spaced width * 4 bytes apart, match what libpng
    // writes.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
    {
        png_error(png, "unsupported pixel layout");
    }

    out.width = width;
    out.height = height;
    out.bgra.assign(static_cast<size_t>(width) * height * 4, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
    {
        rows[y] = out.bgra.data() + static_cast<size_t>(y) * width * 4;
    }
    png_read_image(png, rows.data());
    // Reads the chunks after the image data, so a file cut off there fails through ReadFromMemory.
    png_read_end(png, nullptr);
    return true;
}

bool EncodeWithJump(png_structp png, png_infop info, uint32_t width, uint32_t height, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(png)))
    {
        return false;
    }
    // The image is declared as RGBA, and png_set_bgr lets the caller's BGRA bytes be written in
    // PNG's order.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

void SetError(std::string* error, const char* text)
{
    if (error)
    {
        *error = text;
    }
}
} // namespace

bool ReadPngSize(const void* data, size_t size, uint32_t& width, uint32_t& height)
{
    // Checks only the fixed header without libpng: the signature, an IHDR chunk of length 13 at
    // offset 8 with its type at 12, and the big-endian width at 16 and height at 20.
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data || size < kPngHeaderBytes)
    {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    auto be32 = [bytes](size_t at) {
        return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
               uint32_t{bytes[at + 3]};
    };
    if (std::memcmp(bytes, kSignature, sizeof kSignature) != 0 || be32(8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
    {
        return false;
    }
    const uint32_t w = be32(16);
    const uint32_t h = be32(20);
    // Refuses zero sides and sides over the same limit that DecodeWithJump gives libpng.
    if (w == 0 || h == 0 || w > kPngMaxSide || h > kPngMaxSide)
    {
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool DecodePng(const void* data, size_t size, PngImage& out, std::string* error)
{
    // Clearing first means every early failure returns an empty image.
    out = PngImage{};
    if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0)
    {
        SetError(error, "not a PNG file");
        return false;
    }
    ErrorSink sink{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
    if (!png)
    {
        SetError(error, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        SetError(error, "out of memory");
        return false;
    }
    ReadCursor cursor{static_cast<const uint8_t*>(data), size, 0};
    png_set_read_fn(png, &cursor, ReadFromMemory);
    std::vector<png_bytep> rows;
    const bool ok = DecodeWithJump(png, info, out, rows);
    // Both structs are freed on success and on failure; rows only pointed into out.bgra.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
    {
        out = PngImage{};
        SetError(error, sink.message[0] ? sink.message : "corrupt PNG file");
    }
    return ok;
}

bool EncodePng(uint32_t width, uint32_t height, const uint8_t* bgra, std::vector<uint8_t>& out, std::string* error)
{
    out.clear();
    if (width == 0 || height == 0 || !bgra)
    {
        SetError(error, "empty image");
        return false;
    }
    ErrorSink sink{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
    if (!png)
    {
        SetError(error, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        SetError(error, "out of memory");
        return false;
    }
    png_set_write_fn(png, &out, WriteToVector, FlushNothing);
    // The row pointers lead into the caller's pixels. The const_cast only fits libpng's signature,
    // since writing reads them.
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
    {
        rows[y] = const_cast<png_bytep>(bgra + static_cast<size_t>(y) * width * 4);
    }
    const bool ok = EncodeWithJump(png, info, width, height, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok)
    {
        out.clear();
        SetError(error, sink.message[0] ? sink.message : "PNG encoding failed");
    }
    return ok;
}

bool WritePngFile(const std::string& path, uint32_t width, uint32_t height, const uint8_t* bgra, std::string* error)
{
    std::vector<uint8_t> bytes;
    if (!EncodePng(width, height, bgra, bytes, error))
    {
        return false;
    }
    // The real path is replaced only after the whole file is written and closed, so any failure
    // before the rename leaves it as it was.
    const std::string temporary = path + ".tmp";
    // Made new: a pipe left at the temporary path would wait for a reader, a link would be followed.
    FilePtr file = CreateNewFile(temporary);
    if (!file)
    {
        SetError(error, ("cannot create " + temporary + ": " + std::strerror(errno)).c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // The close is checked because buffered bytes may fail only at fclose. release() keeps FilePtr
    // from closing the file a second time.
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed)
    {
        // The partial temporary file is removed so that no half-written file stays beside the
        // target.
        std::remove(temporary.c_str());
        SetError(error, "cannot write file");
        return false;
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code)
    {
        std::remove(temporary.c_str());
        SetError(error, "cannot replace file");
        return false;
    }
    return true;
}
} // namespace plat
