// The rules the POSIX copies and their preview share (copy_rules_posix.h).
#include "host/native/os/copy_rules_posix.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/native/error_kinds.h"
#include "host/native/host_error.h"
#include "host/native/values/posix_path.h"

namespace parcelmix::native {

namespace {

// os.path.abspath: what a symbolic link made from another folder must hold.
std::string absolute_path(const std::string& path) {
  // An absolute path never asks for the working directory, so it still resolves where getcwd would
  // fail.
  if (!path.empty() && path.front() == '/') return path_normalize(path);
  // Given no buffer, getcwd allocates one of the size needed; the holder frees it even if the join
  // throws.
  std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
  if (!here) raise_system_error(error_kind::os_error, errno);
  return path_normalize(path_join(here.get(), path));
}

}  // namespace

std::string folder_of(const std::string& path) {
  // "out/a.jpg" gives "out"; a bare "a.jpg" has an empty head, which open would refuse, hence ".".
  const std::string head = path_split(path).first;
  return head.empty() ? "." : head;
}

std::string symbolic_link_text(const std::string& source) { return absolute_path(source); }

bool made_by_earlier_run(LinkMode mode, const struct stat& source_info, const std::string& target,
                         const struct stat& at_name, const std::string& link_text) {
  if (mode == LinkMode::hard) return !S_ISLNK(at_name.st_mode) && same_inode(source_info, at_name);
  if (mode != LinkMode::symbolic || !S_ISLNK(at_name.st_mode)) return false;
  // The spare byte shows a link that grew after its lstat: with st_size 10, a 14-byte text reads
  // back as 11 and cannot pass for a 10-byte link_text.
  std::string held(static_cast<size_t>(at_name.st_size) + 1, '\0');
  const ssize_t length = ::readlink(target.c_str(), held.data(), held.size());
  // readlink adds no NUL, so its count bounds the comparison; a failed call's -1 is ruled out
  // before the cast.
  return length >= 0 && static_cast<size_t>(length) == link_text.size() &&
         held.compare(0, static_cast<size_t>(length), link_text) == 0;
}

bool overwrites_in_place(const CopySettings& settings, int error_number, const struct stat& at_name) {
  // Only the two permission errors qualify; ENOSPC, for one, gives false.
  return settings.link == LinkMode::copy && (error_number == EACCES || error_number == EPERM) &&
         S_ISREG(at_name.st_mode);
}

void warn_of_overwrite_in_place(const std::string& folder) {
  static std::atomic<bool> warned{false};
  // Setting and testing in one step lets a single thread through; later folders go unmentioned.
  if (warned.exchange(true)) return;
  // The program's name as invoked, as the command's other warnings give it.
  std::fprintf(stderr,
               "%s: warning: '%s' takes no new file; the files already there are written over in place, "
               "not replaced whole\n",
               program_invocation_name, folder.c_str());
}

}  // namespace parcelmix::native
