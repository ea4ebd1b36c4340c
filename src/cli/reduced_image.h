// A picture decoded small, in grey: what a perceptual hash needs of an
// image, and no more. A JPEG is decoded by libjpeg-turbo's scaled DCT (at
// 1/8 of its size, a 640x480 photo costs a small part of a full decode); a
// PNG has no such shortcut and is decoded whole.
#ifndef PARCELMIX_CLI_REDUCED_IMAGE_H
#define PARCELMIX_CLI_REDUCED_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace parcelmix::cli {

struct GreyImage {
  std::size_t width = 0;
  std::size_t height = 0;
  // Row after row, one byte a pixel.
  std::vector<std::uint8_t> pixels;
};

// The picture in bytes (a JPEG or a PNG, told by its first bytes, not by
// its name), decoded at the smallest scale that keeps both sides at least
// least_side pixels (or whole, where even that is too large a scale). A
// file that is neither, or that the decoder refuses, throws the HostError
// "ValueError" "cannot decode 'path': REASON".
GreyImage reduced_grey_image(const std::string& bytes, const std::string& path, std::size_t least_side);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_REDUCED_IMAGE_H
