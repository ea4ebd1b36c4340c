#include "cli/reduced_image.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include <png.h>
#include <turbojpeg.h>

#include "host/native/error_kinds.h"
#include "host/native/host_error.h"

namespace parcelmix::cli {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw native::HostError(native::error_kind::value_error, "cannot decode '" + path + "': " + reason);
}

bool starts_with(const std::string& bytes, const char* magic, std::size_t length) {
  return bytes.size() >= length && bytes.compare(0, length, magic, length) == 0;
}

using JpegHandle = std::unique_ptr<void, int (*)(tjhandle)>;

// The scaling factor the decoder offers that gives the smallest picture
// whose sides are both at least least_side; none of them enlarges.
tjscalingfactor smallest_scale(int width, int height, std::size_t least_side) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  tjscalingfactor best{1, 1};
  const auto side = static_cast<int>(std::min<std::size_t>(least_side, std::numeric_limits<int>::max()));
  for (int at = 0; factors != nullptr && at < count; ++at) {
    const tjscalingfactor factor = factors[at];
    if (factor.num > factor.denom) continue;
    if (TJSCALED(width, factor) < side || TJSCALED(height, factor) < side) continue;
    if (factor.num * best.denom < best.num * factor.denom) best = factor;
  }
  return best;
}

GreyImage reduced_jpeg(const std::string& bytes, const std::string& path, std::size_t least_side) {
  JpegHandle handle(tjInitDecompress(), tjDestroy);
  if (!handle) throw std::bad_alloc();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colour_space = 0;
  if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colour_space) != 0) {
    refuse(path, tjGetErrorStr2(handle.get()));
  }
  const tjscalingfactor scale = smallest_scale(width, height, least_side);
  GreyImage image;
  image.width = static_cast<std::size_t>(TJSCALED(width, scale));
  image.height = static_cast<std::size_t>(TJSCALED(height, scale));
  image.pixels.resize(image.width * image.height);
  // A warning (a file cut short, a stray marker) still leaves a picture,
  // as a browser shows one; only what stops the decoder is a refusal.
  if (tjDecompress2(handle.get(), data, size, image.pixels.data(), static_cast<int>(image.width), 0,
                    static_cast<int>(image.height), TJPF_GRAY, TJFLAG_FASTDCT) != 0 &&
      tjGetErrorCode(handle.get()) == TJERR_FATAL) {
    refuse(path, tjGetErrorStr2(handle.get()));
  }
  return image;
}

// libpng's simplified reader: no setjmp to cross C++ frames. It frees its
// own state when a read fails or finishes; the guard covers a throw between.
struct PngRead {
  png_image image{};
  PngRead() { image.version = PNG_IMAGE_VERSION; }
  ~PngRead() { png_image_free(&image); }
};

GreyImage reduced_png(const std::string& bytes, const std::string& path) {
  PngRead read;
  if (png_image_begin_read_from_memory(&read.image, bytes.data(), bytes.size()) == 0) {
    refuse(path, read.image.message);
  }
  read.image.format = PNG_FORMAT_GRAY;
  GreyImage image;
  image.width = read.image.width;
  image.height = read.image.height;
  image.pixels.resize(PNG_IMAGE_SIZE(read.image));
  // Transparent pixels are laid over black, the same for every copy.
  if (png_image_finish_read(&read.image, nullptr, image.pixels.data(), 0, nullptr) == 0) {
    refuse(path, read.image.message);
  }
  return image;
}

}  // namespace

GreyImage reduced_grey_image(const std::string& bytes, const std::string& path, std::size_t least_side) {
  GreyImage image;
  if (starts_with(bytes, "\xFF\xD8\xFF", 3)) {
    image = reduced_jpeg(bytes, path, least_side);
  } else if (starts_with(bytes, "\x89PNG\r\n\x1A\n", 8)) {
    image = reduced_png(bytes, path);
  } else {
    refuse(path, "neither a JPEG nor a PNG image");
  }
  if (image.width == 0 || image.height == 0) refuse(path, "the image holds no pixels");
  return image;
}

}  // namespace parcelmix::cli
