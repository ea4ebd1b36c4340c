/*
 * Splits a comma-separated option into extensions and joins them back, and finds a sample's image
 * by probing the disk in list order, so that order is the precedence.
 */
#include "host/native/os/image_extensions.h"

#include "host/native/values/os_path.h"

namespace parcelmix::native {

std::vector<std::string> image_extension_list(const std::string& text) {
  std::vector<std::string> extensions;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // The last item runs to the end of the text: ".jpg,,.png" gives ".jpg", "" and ".png", and an
    // empty text gives one "", so the list is never empty.
    extensions.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return extensions;
    start = comma + 1;
  }
}

std::string image_extension_text(const std::vector<std::string>& extensions) {
  std::string text;
  for (const std::string& extension : extensions) text += (text.empty() ? "" : ",") + extension;
  return text;
}

std::optional<std::size_t> found_image_extension(FileSystem& files, const std::string& images_folder,
                                                 const std::string& stem,
                                                 const std::vector<std::string>& extensions) {
  for (std::size_t index = 0; index < extensions.size(); ++index) {
    // The extension is appended as it stands, so it must bring its own dot: "a" and ".jpg" look
    // for "a.jpg".
    if (files.path_exists(os_path_join(images_folder, stem + extensions[index]))) return index;
  }
  return std::nullopt;
}

std::string image_extension_of(FileSystem& files, const std::string& images_folder, const std::string& stem,
                               const std::vector<std::string>& extensions) {
  if (extensions.size() == 1) return extensions.front();
  const auto found = found_image_extension(files, images_folder, stem, extensions);
  // Falling back to index 0 needs at least one extension, which image_extension_list guarantees.
  return extensions[found ? *found : 0];
}

}  // namespace parcelmix::native
