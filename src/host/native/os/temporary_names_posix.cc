#include "host/native/os/temporary_names_posix.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "host/native/values/posix_path.h"

namespace parcelmix::native {

namespace {

constexpr std::string_view kPrefix = ".parcelmix-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kSpaceDigits = 8;

std::optional<std::string> first_line_of(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  return line;
}

// The start time in clock ticks after boot of the process pid, the 22nd
// field of its /proc entry; the name before it may hold spaces and
// parentheses, so the fields are counted from the last ')'.
std::optional<unsigned long long> start_ticks_of(pid_t pid) {
  const std::optional<std::string> status = first_line_of("/proc/" + std::to_string(pid) + "/stat");
  if (!status) return std::nullopt;
  const std::size_t name_end = status->rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(status->substr(name_end + 1));
  std::string field;
  for (int number = 3; number < 22 && fields >> field; ++number) {
  }
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  return ticks;
}

std::optional<time_t> boot_time() {
  std::ifstream stat("/proc/stat");
  std::string line;
  while (std::getline(stat, line)) {
    long long seconds = 0;
    if (std::sscanf(line.c_str(), "btime %lld", &seconds) == 1) return static_cast<time_t>(seconds);
  }
  return std::nullopt;
}

bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The boot and the process-id namespace in 8 hex digits (FNV-1a): long
// names would crowd the folder listing for nothing, and two runs meeting in
// one folder from different spaces with the same digits are not worth more.
std::string space_of_this_process() {
  const std::optional<std::string> boot = first_line_of("/proc/sys/kernel/random/boot_id");
  char namespace_link[128] = {};
  const ssize_t length = ::readlink("/proc/self/ns/pid", namespace_link, sizeof namespace_link - 1);
  if (!boot || length <= 0) return "";
  std::uint32_t hash = 2166136261u;
  for (const char character : *boot + '\n' + std::string(namespace_link, static_cast<std::size_t>(length))) {
    hash = (hash ^ static_cast<unsigned char>(character)) * 16777619u;
  }
  char digits[kSpaceDigits + 1];
  std::snprintf(digits, sizeof digits, "%08" PRIx32, hash);
  return digits;
}

bool all_of_class(std::string_view text, const char* digits) {
  return !text.empty() && text.find_first_not_of(digits) == std::string_view::npos;
}

// A temporary name taken apart: the run it names, and whether it has the
// space and start fields.
struct NamedRun {
  RunIdentity run;
  bool full = false;
};

std::optional<NamedRun> parse_temporary_name(std::string_view name) {
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  std::vector<std::string_view> fields;
  for (std::size_t dash; (dash = middle.find('-')) != std::string_view::npos; middle.remove_prefix(dash + 1)) {
    fields.push_back(middle.substr(0, dash));
  }
  fields.push_back(middle);
  constexpr char decimal[] = "0123456789";
  NamedRun named;
  if (fields.size() == 4 && fields[0].size() == kSpaceDigits && all_of_class(fields[0], "0123456789abcdef") &&
      all_of_class(fields[2], decimal)) {
    named.full = true;
    named.run.space = std::string(fields[0]);
    named.run.start = std::stoull(std::string(fields[2]));
    fields.erase(fields.begin() + 2);
    fields.erase(fields.begin());
  }
  if (fields.size() != 2 || !all_of_class(fields[0], decimal) || !all_of_class(fields[1], decimal) ||
      fields[0].size() > 9) {
    return std::nullopt;
  }
  named.run.pid = static_cast<pid_t>(std::stol(std::string(fields[0])));
  return named;
}

}  // namespace

const RunIdentity& this_run() {
  static const RunIdentity run = [] {
    RunIdentity made;
    made.pid = ::getpid();
    const std::optional<unsigned long long> start = start_ticks_of(made.pid);
    if (start) {
      made.space = space_of_this_process();
      made.start = *start;
    }
    return made;
  }();
  return run;
}

std::string temporary_file_name(const RunIdentity& run, unsigned long serial) {
  std::string name(kPrefix);
  // Where /proc cannot tell the space, the older form lets a later run
  // judge the name by its process id and the file's age.
  if (!run.space.empty()) name += run.space + "-";
  name += std::to_string(run.pid) + "-";
  if (!run.space.empty()) name += std::to_string(run.start) + "-";
  return name + std::to_string(serial) + std::string(kSuffix);
}

std::string temporary_name_beside(const std::string& target) {
  static std::atomic<unsigned long> serial{0};
  return path_join(path_split(target).first, temporary_file_name(this_run(), serial++));
}

bool is_temporary_name(std::string_view name) { return parse_temporary_name(name).has_value(); }

bool is_stale_temporary(const std::string& folder, std::string_view name) {
  const std::optional<NamedRun> named = parse_temporary_name(name);
  if (!named) return false;
  const RunIdentity& run = named->run;
  if (named->full && !this_run().space.empty() && run.space == this_run().space) {
    const std::optional<unsigned long long> started = start_ticks_of(run.pid);
    return started ? *started != run.start : process_is_gone(run.pid);
  }
  struct stat info {};
  if (::lstat(path_join(folder, name).c_str(), &info) != 0) return false;
  const std::optional<time_t> booted = boot_time();
  if (named->full) return booted && info.st_mtime < *booted;
  // The older form names a process of this space, as runs of one machine
  // meet in a folder: over once it is gone, or once the process holding
  // its pid started after the file was last written.
  if (process_is_gone(run.pid)) return true;
  const std::optional<unsigned long long> started = start_ticks_of(run.pid);
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  return started && booted && ticks_per_second > 0 &&
         *booted + static_cast<time_t>(*started / static_cast<unsigned long long>(ticks_per_second)) >
             info.st_mtime;
}

namespace {

// The folders whose stale temporaries are gone, or that never held any.
struct ClearedFolders {
  std::mutex mutex;
  std::set<std::string> paths;

  // True the first time folder is given.
  bool insert(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(mutex);
    return paths.insert(folder).second;
  }
};

ClearedFolders& cleared_folders() {
  // Never destroyed: copies may still be under way at exit.
  static ClearedFolders* const folders = new ClearedFolders;
  return *folders;
}

}  // namespace

void note_folder_made(const std::string& folder) { cleared_folders().insert(folder); }

void remove_stale_temporaries(const std::string& folder) {
  // Each copy asks: the copying threads remember the folders they saw, so
  // that only a thread's first copy into a folder takes the shared lock;
  // a sample's two copies go into two folders in turn, which are checked
  // first, since a run of many groups makes the set of folders seen large.
  thread_local std::string recent[2];
  thread_local std::size_t oldest_recent = 0;
  if (folder == recent[0] || folder == recent[1]) return;
  recent[oldest_recent] = folder;
  oldest_recent ^= 1;
  thread_local std::unordered_set<std::string> folders_seen;
  if (!folders_seen.insert(folder).second) return;
  if (!cleared_folders().insert(folder)) return;
  // A folder that cannot be read here fails the copy itself, with its own
  // report; there is nothing to clear in it before that.
  DIR* const directory = ::opendir(folder.c_str());
  if (directory == nullptr) return;
  std::vector<std::string> stale;
  while (const struct dirent* entry = ::readdir(directory)) {
    if (is_stale_temporary(folder, entry->d_name)) stale.emplace_back(entry->d_name);
  }
  for (const std::string& name : stale) ::unlinkat(::dirfd(directory), name.c_str(), 0);
  ::closedir(directory);
}

}  // namespace parcelmix::native
