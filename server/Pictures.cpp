/*
 * Decodes JPEG bytes into a packed RGB TImage, encodes a TImage back to JPEG, shrinks images with
 * a box filter and draws seeded demo pictures. All four functions share one pixel layout: pixel
 * (x, y) starts at byte (y * Width + x) * 3 of Rgb, so their outputs can be chained, as in decode,
 * scale, then encode for a preview. Decoding turns libjpeg's fatal errors into an empty result
 * through setjmp and longjmp, while encoding installs only libjpeg's standard error manager.
 */
#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace
{
// Base must stay the first member: libjpeg passes back only the jpeg_error_mgr pointer stored in
// info->err, and OnJpegError casts that pointer to the whole struct to reach Jump.
struct TErrorManager
{
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
};

// Installed as error_exit so that a fatal decoding error jumps back into DecodeJpeg, which frees
// everything and returns empty instead of leaving libjpeg's default handler in charge.
void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<TErrorManager *>(info->err)->Jump, 1);
}

// Swallows libjpeg's warning and trace messages, so a corrupt upload produces no output.
void Silent(j_common_ptr, int) {}
}

std::optional<TImage> DecodeJpeg(std::string_view bytes, long maxPixels)
{
    // Input this short is turned away before any decompressor is created.
    if (bytes.size() < 4)
        return std::nullopt;
    jpeg_decompress_struct info{};
    TErrorManager errors{};
    info.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = OnJpegError;
    errors.Base.emit_message = Silent;
    // Declared before setjmp so that a longjmp leaves it in a defined state.
    TImage *result = new TImage;
    // setjmp returns zero on the first pass; a nonzero return means OnJpegError jumped here from
    // inside libjpeg at any later step up to jpeg_finish_decompress, so the decompressor is
    // destroyed and the partly filled image freed.
    if (setjmp(errors.Jump)) {
        jpeg_destroy_decompress(&info);
        delete result;
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    // The pixel limit is checked from the header dimensions, before any pixel buffer exists; for
    // example 5000 x 4000 = 20,000,000 exceeds the default 4096 * 4096 = 16,777,216, so the
    // picture is refused.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK
        || static_cast<long>(info.image_width) * static_cast<long>(info.image_height) > maxPixels) {
        jpeg_destroy_decompress(&info);
        delete result;
        return std::nullopt;
    }
    // Requesting RGB output makes libjpeg convert grayscale and YCbCr sources to three bytes per
    // pixel, matching the stride used below.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    result->Width = static_cast<int>(info.output_width);
    result->Height = static_cast<int>(info.output_height);
    // Sized from the output dimensions that jpeg_start_decompress has just filled in, so each
    // scanline has room for Width * 3 bytes.
    result->Rgb.resize(static_cast<size_t>(result->Width) * result->Height * 3);
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into its place in Rgb; output_scanline advances by the
        // rows read, which ends the loop.
        JSAMPROW row = result->Rgb.data() + static_cast<size_t>(info.output_scanline) * result->Width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    TImage image = std::move(*result);
    delete result;
    return image;
}

// jpeg_mem_dest allocates and grows the output buffer itself; its bytes are copied into a string
// before the compressor is destroyed and the buffer released with free.
std::string EncodeJpeg(const TImage &image, int quality)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.Width);
    info.image_height = static_cast<JDIMENSION>(image.Height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space and component count must be set
    // before it, and the quality must come after it or the defaults would replace it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The const_cast is needed only because JSAMPROW is a non-const pointer; the compressor
        // reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(image.Rgb.data() + static_cast<size_t>(info.next_scanline) * image.Width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<char *>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

TImage ScaleToFit(const TImage &image, int maxWidth, int maxHeight)
{
    // k is the larger of the two shrink ratios and never below 1, so images are never enlarged;
    // for 480 x 360 into 100 x 80 the ratios are 4.8 and 4.5, k = 4.8, and the output is 100 x 75.
    double k = std::max({1.0, static_cast<double>(image.Width) / maxWidth, static_cast<double>(image.Height) / maxHeight});
    TImage out;
    out.Width = std::max(1, static_cast<int>(std::lround(image.Width / k)));
    out.Height = std::max(1, static_cast<int>(std::lround(image.Height / k)));
    out.Rgb.resize(static_cast<size_t>(out.Width) * out.Height * 3);
    for (int y = 0; y < out.Height; ++y) {
        // Output row y averages source rows y0 to y1 - 1; for 360 rows into 75, row 0 takes rows 0
        // to 3 and row 1 takes rows 4 to 8, and the max keeps every band at least one row high.
        int y0 = y * image.Height / out.Height, y1 = std::max(y0 + 1, (y + 1) * image.Height / out.Height);
        for (int x = 0; x < out.Width; ++x) {
            int x0 = x * image.Width / out.Width, x1 = std::max(x0 + 1, (x + 1) * image.Width / out.Width);
            long sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += image.Rgb[(static_cast<size_t>(sy) * image.Width + sx) * 3 + c];
            // n is the box area, never zero because each band has at least one row and one column;
            // the division truncates the average.
            long n = static_cast<long>(y1 - y0) * (x1 - x0);
            for (int c = 0; c < 3; ++c)
                out.Rgb[(static_cast<size_t>(y) * out.Width + x) * 3 + c] = static_cast<std::uint8_t>(sum[c] / n);
        }
    }
    return out;
}

TImage DrawDemoPicture(std::uint32_t seed, int width, int height)
{
    // Every random choice comes from next(), so the same seed and size give the same sequence of
    // calls and the same picture.
    auto next = [&seed]() {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32, and the low 8 bits
        // are dropped from the returned value.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Converts hue h in degrees with saturation s and value v in 0..1 to RGB components in 0..255.
    auto hue = [](double h, double s, double v, double rgb[3]) {
        double c = v * s, hp = std::fmod(h, 360.0) / 60.0, x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
        double r = 0, g = 0, b = 0;
        if (hp < 1) { r = c; g = x; } else if (hp < 2) { r = x; g = c; } else if (hp < 3) { g = c; b = x; }
        else if (hp < 4) { g = x; b = c; } else if (hp < 5) { r = x; b = c; } else { r = c; b = x; }
        rgb[0] = (r + v - c) * 255; rgb[1] = (g + v - c) * 255; rgb[2] = (b + v - c) * 255;
    };
    TImage image;
    image.Width = width;
    image.Height = height;
    image.Rgb.resize(static_cast<size_t>(width) * height * 3);
    // The background runs from a pale, bright tint at the base hue to a darker, more saturated one
    // 40 degrees further on; shapes later take hues 150 to 239 degrees from the base.
    double base = next() % 360;
    double top[3], bottom[3];
    hue(base, 0.35, 0.98, top);
    hue(base + 40, 0.65, 0.75, bottom);
    for (int y = 0; y < height; ++y) {
        // t runs from 0 on the first row to 1 on the last; the max keeps a one-row image from
        // dividing by zero.
        double t = static_cast<double>(y) / std::max(1, height - 1);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                image.Rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<std::uint8_t>(top[c] * (1 - t) + bottom[c] * t);
    }
    // A "product" on a "table": a few circles and boxes in complementary colours with a shadow.
    int shapes = 3 + static_cast<int>(next() % 4);
    // Three to six shapes, as next() % 4 adds 0 to 3.
    for (int s = 0; s < shapes; ++s) {
        double color[3];
        hue(base + 150 + (next() % 90), 0.55 + (next() % 40) / 100.0, 0.55 + (next() % 40) / 100.0, color);
        int cx = static_cast<int>(width * (0.15 + (next() % 70) / 100.0));
        int cy = static_cast<int>(height * (0.25 + (next() % 55) / 100.0));
        // The radius is 8 to 22 percent of the shorter side.
        int r = static_cast<int>(std::min(width, height) * (0.08 + (next() % 15) / 100.0));
        bool round = next() % 2;
        // Pass 0 darkens the same shape to 70 percent, offset by r / 6 right and down, as a
        // shadow; pass 1 then paints the shape itself at its centre over it.
        for (int pass = 0; pass < 2; ++pass) {
            int ox = pass == 0 ? r / 6 : 0, oy = pass == 0 ? r / 6 : 0;
            for (int y = std::max(0, cy - r + oy); y < std::min(height, cy + r + oy); ++y)
                for (int x = std::max(0, cx - r + ox); x < std::min(width, cx + r + ox); ++x) {
                    int dx = x - cx - ox, dy = y - cy - oy;
                    // Round shapes skip pixels outside the circle; the others fill the whole 2r
                    // square.
                    if (round && dx * dx + dy * dy > r * r)
                        continue;
                    std::uint8_t *p = &image.Rgb[(static_cast<size_t>(y) * width + x) * 3];
                    for (int c = 0; c < 3; ++c) {
                        // shade falls from 1 at the top edge (dy = -r) to 0.65 at the bottom (dy =
                        // r), so the colour factor goes from 1.0 down to about 0.91; pass 0
                        // ignores it.
                        double shade = 1.0 - 0.35 * (static_cast<double>(dy + r) / (2 * r));
                        p[c] = pass == 0 ? static_cast<std::uint8_t>(p[c] * 0.7)
                                         : static_cast<std::uint8_t>(std::clamp(color[c] * (0.75 + 0.25 * shade), 0.0, 255.0));
                    }
                }
        }
    }
    return image;
}
