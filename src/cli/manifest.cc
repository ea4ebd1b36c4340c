#include "cli/manifest.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/native/command_files.h"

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

ManifestConsole::ManifestConsole(native::Console& inner, std::string path)
    : ForwardingConsole(inner), path_(std::move(path)), temporary_path_(path_ + ".part") {}

ManifestConsole::~ManifestConsole() {
  if (file_ != nullptr) std::fclose(file_);
}

std::optional<std::string> ManifestConsole::start(const std::string& repeat_command, bool further_files) {
  further_files_ = further_files;
  // The finished file replaces what stands at its name; only a file is
  // replaced, never a device, a pipe, a folder or a link.
  std::error_code ignored;
  const auto standing = std::filesystem::symlink_status(native::file_system_path(path_), ignored).type();
  if (standing != std::filesystem::file_type::not_found && standing != std::filesystem::file_type::regular) {
    return "manifest '" + path_ + "' exists and is not a regular file";
  }
  // A temporary file left by an interrupted run is made afresh, exclusively,
  // so that a link put in its place is not written through.
  const std::filesystem::path temporary = native::file_system_path(temporary_path_);
  if (std::filesystem::symlink_status(temporary, ignored).type() != std::filesystem::file_type::directory) {
    std::filesystem::remove(temporary, ignored);
  }
  file_ = native::create_new_file(temporary_path_);
  if (file_ == nullptr) return system_error("write", temporary_path_, errno);
  // A line break inside a quoted word would end the comment early.
  std::string comment = repeat_command;
  for (char& character : comment) {
    if (character == '\n' || character == '\r') character = '?';
  }
  append("# " + comment + "\n" +
         "position,group,stem,image_source,image_destination,annotation_source,annotation_destination" +
         (further_files_ ? ",further_sources,further_destinations\n" : "\n"));
  return std::nullopt;
}

void ManifestConsole::append(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() && write_error_ == 0) {
    write_error_ = errno;
  }
}

void ManifestConsole::write_sample_line(const std::string& text, const native::PlacedSample& sample) {
  ForwardingConsole::write_sample_line(text, sample);
  std::string row = csv_field(sample.position) + "," + csv_field(sample.group) + "," +
                          csv_field(sample.stem) + "," + csv_field(sample.image_source) + "," +
                          csv_field(sample.image_destination) + "," + csv_field(sample.annotation_source) +
                          "," + csv_field(sample.annotation_destination);
  if (further_files_) {
    std::string sources;
    std::string destinations;
    for (const auto& [source, destination] : sample.further_copies) {
      sources += (sources.empty() ? "" : "\n") + source;
      destinations += (destinations.empty() ? "" : "\n") + destination;
    }
    row += "," + csv_field(sources) + "," + csv_field(destinations);
  }
  append(row + "\n");
}

std::optional<std::string> ManifestConsole::finish() {
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0 && write_error_ == 0) write_error_ = errno;
  if (write_error_ != 0) return system_error("write", temporary_path_, write_error_);
  if (const int error_number = native::replace_file(temporary_path_, path_)) {
    return system_error("keep", path_, error_number);
  }
  return std::nullopt;
}

}  // namespace parcelmix::cli
