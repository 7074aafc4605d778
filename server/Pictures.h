#pragma once

// JPEG pictures of adverts: checking uploads, making previews and drawing the demo pictures.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TImage
{
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb; // Width * Height * 3
};

// Empty when the bytes are not a decodable JPEG or exceed maxPixels.
std::optional<TImage> DecodeJpeg(std::string_view bytes, long maxPixels = 4096L * 4096L);
std::string EncodeJpeg(const TImage &image, int quality);
// Scaled down (never up) to fit inside maxWidth x maxHeight, box-filtered.
TImage ScaleToFit(const TImage &image, int maxWidth, int maxHeight);

// A demo advert picture: soft gradient, a few shapes; the same seed gives the same picture.
TImage DrawDemoPicture(std::uint32_t seed, int width, int height);

constexpr int PreviewWidth = 100;
constexpr int PreviewHeight = 80;
