#include "cli/default_jobs.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "host/native/layers/copy_engine.h"
#include "host/native/os/command_files.h"
#include "host/native/values/os_path.h"
#include "job/job_names.h"

namespace parcelmix {

unsigned default_jobs_for(const std::string& in_dir) {
  std::uintmax_t size = 0;
  std::error_code error;
  // One entry is enough: a split's images are mostly of one kind, and a
  // look at more would cost a listing of the whole folder.
  const std::filesystem::directory_iterator images(
      native::file_system_path(native::os_path_join(in_dir, text_bytes(Text::jpeg_images))), error);
  if (!error && images != std::filesystem::directory_iterator()) {
    const std::uintmax_t first = images->file_size(error);
    if (!error) size = first;
  }
  return native::CopyEngine::default_jobs(size);
}

}  // namespace parcelmix
