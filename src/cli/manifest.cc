#include "cli/manifest.h"

#include <cerrno>
#include <cstring>

namespace parcelmix::cli {

namespace {

std::string system_error(const std::string& doing, const std::string& path, int error_number) {
  return "cannot " + doing + " manifest '" + path + "': " + std::strerror(error_number);
}

}  // namespace

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char character : text) {
    if (character == '"') quoted += '"';
    quoted += character;
  }
  return quoted + "\"";
}

std::string shell_word(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_-+./:=@%,") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  for (const char character : word) {
    quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
  }
  return quoted + "'";
}

ManifestConsole::ManifestConsole(native::Console& inner, std::string path)
    : ForwardingConsole(inner), path_(std::move(path)), temporary_path_(path_ + ".part") {}

ManifestConsole::~ManifestConsole() {
  if (file_ != nullptr) std::fclose(file_);
}

std::optional<std::string> ManifestConsole::start(const std::string& repeat_command) {
  file_ = std::fopen(temporary_path_.c_str(), "wb");
  if (file_ == nullptr) return system_error("write", temporary_path_, errno);
  // A line break inside a quoted word would end the comment early.
  std::string comment = repeat_command;
  for (char& character : comment) {
    if (character == '\n' || character == '\r') character = '?';
  }
  std::fprintf(file_,
               "# %s\n"
               "position,group,stem,image_source,image_destination,annotation_source,"
               "annotation_destination\n",
               comment.c_str());
  return std::nullopt;
}

void ManifestConsole::write_sample_line(const std::string& text, const native::PlacedSample& sample) {
  ForwardingConsole::write_sample_line(text, sample);
  const std::string row = csv_field(sample.position) + "," + csv_field(sample.group) + "," +
                          csv_field(sample.stem) + "," + csv_field(sample.image_source) + "," +
                          csv_field(sample.image_destination) + "," + csv_field(sample.annotation_source) +
                          "," + csv_field(sample.annotation_destination) + "\n";
  std::fwrite(row.data(), 1, row.size(), file_);
}

std::optional<std::string> ManifestConsole::finish() {
  std::FILE* file = file_;
  file_ = nullptr;
  const bool written = std::ferror(file) == 0;
  const int write_error = errno;
  if (std::fclose(file) != 0 || !written) {
    return system_error("write", temporary_path_, written ? errno : write_error);
  }
  if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0) return system_error("keep", path_, errno);
  return std::nullopt;
}

}  // namespace parcelmix::cli
