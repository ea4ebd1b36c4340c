// The native host's view of the operating system: what the job's steps and
// the command ask of the disk, behaving as Python 2.7's os and shutil do on
// the same paths: the same files made, the same checks in the same order,
// and the same error type and message for each failure.
//
// A small interface, one implementation per operating system, chosen by the
// build (file_system_posix.cc, file_system_windows.cc), so that nothing above
// it knows which it runs on, and so that other implementations (a preview, a
// copy engine, a file system in memory for the tests) can stand in for it or
// wrap it. The Windows one raises what the interpreter raises on Windows (see
// its file). What every implementation must answer is pure virtual: no
// default looks at the machine's disk, so a layer or a test's file system
// never reaches it by forgetting a method. The few defaults left touch
// nothing at all: they stand for a file system that cannot do more.
//
// Threads: the job's thread makes every call but those marked "also from
// the copy workers", which the copy engine makes from its workers while the
// job's thread goes on making other calls; an implementation must take those
// from several threads at once, and alongside any other call.
// path_exists and is_regular_file are also asked from several threads at once
// by the sample intake, before the run makes anything, of the file systems
// under the engine and the preview only (the machine's, and the layers that
// forward these two calls unchanged): those keep no state for them, while the
// engine and the preview, which do, are never asked so.
//
// Paths are byte strings holding no NUL byte (command-line arguments and
// directory entries never do). Every failure throws HostError.
#ifndef PARCELMIX_HOST_NATIVE_FILE_SYSTEM_H
#define PARCELMIX_HOST_NATIVE_FILE_SYSTEM_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace parcelmix::native {

// How copy_file makes a destination.
enum class LinkMode {
  copy,      // a full copy, the file system's clone first where it has one
  reflink,   // a clone of the source's extents, or the clone's error
  hard,      // a hard link to the source (which keeps its own mode)
  symbolic,  // a symbolic link to the source's absolute path
};

struct CopySettings {
  LinkMode link = LinkMode::copy;
  // Each file flushed to the device before it is published, and the folders
  // that received names flushed by finish_copies().
  bool sync = false;
};

// One copy_file split in two, for an engine that runs copies side by side
// and must still keep a sequential run's order for what cannot be undone.
// Its destructor drops whatever was not put in place.
class PendingCopy {
 public:
  virtual ~PendingCopy() = default;

  // True when the file already stands, whole, under its final name, which
  // was free: withdraw() can take it back. False when finish() must still
  // put it in place.
  virtual bool published() const = 0;

  // Puts the file in place, replacing what stands at its name in one step.
  // Throws the HostError that copy_file would throw.
  virtual void finish() = 0;

  // Takes back what publication made, when a copy before this one failed;
  // the name is removed only while it still holds this copy's file.
  virtual void withdraw() = 0;
};

class FileSystem;

// A copy of source to destination left whole to finish(), which calls
// file_system.copy_file: for a file system whose copies cannot be split.
std::unique_ptr<PendingCopy> deferred_copy(FileSystem& file_system, const std::string& source,
                                           const std::string& destination);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // os.listdir(folder): the names of the folder's entries in the order the
  // directory yields them, "." and ".." left out, entries of every kind kept.
  // Failure: "OSError" "[Errno N] strerror: 'folder'" (missing, not a folder,
  // no permission, or an error while reading the entries). A named pipe at the
  // path fails as not a folder without being opened for reading.
  // The job's thread only.
  virtual std::vector<std::string> list_folder(const std::string& folder) = 0;

  // os.path.exists(path): whether stat() of the path, following symbolic
  // links, succeeds. A dangling link is absent; every stat failure is false.
  // The job's thread, and the sample intake's threads (see below).
  virtual bool path_exists(const std::string& path) = 0;

  // os.makedirs(folder, 0777): makes the missing parents (found by splitting
  // the path as posixpath does, a parent that already exists is skipped, a
  // parent that turns out to exist when made is accepted), then the folder
  // itself with mode 0777 less the umask. A path ending in "/." stops once
  // its parent is made. Failure: "OSError" with the errno and the path of the
  // mkdir that failed, which may be a parent's: with a plain file at "out",
  // making "out/1/JPEGImages" fails "[Errno 20] Not a directory: 'out/1'".
  // An existing folder fails "[Errno 17] File exists: 'folder'".
  // Also from the copy workers, each on a folder of its own.
  virtual void make_folders(const std::string& folder) = 0;

  // The job's folder step, `if not os.path.exists(folder):
  // os.makedirs(folder)`, as one call: path_exists, then, where it is false,
  // before_make() (the make's step begins) and make_folders. True when it
  // made the folder; fails as make_folders does. A layer that makes folders
  // ahead of the copies in flight needs to know that the make belongs to
  // the test; every other file system makes the two calls. The job's thread
  // only.
  virtual bool make_folder_if_missing(const std::string& folder, const std::function<void()>& before_make) {
    if (path_exists(folder)) return false;
    before_make();
    make_folders(folder);
    return true;
  }

  // shutil.copy(source, destination): copies the contents, then the source's
  // permission bits (S_IMODE). A destination that is a folder (following
  // links) receives the file as destination/basename(source). The checks, in
  // the order shutil makes them:
  //   same file (same device and inode, both stat() calls succeeding):
  //     "shutil.Error" "`source` and `destination` are the same file"
  //   a named pipe as source, then as destination (nothing is opened):
  //     "shutil.SpecialFileError" "`path` is a named pipe"
  //   opening the source for reading, a folder refused after the open:
  //     "IOError" "[Errno N] strerror: 'source'"
  //   opening the destination for writing (created with 0666 less the umask,
  //   or truncated): "IOError" "[Errno N] strerror: 'destination'"
  //   reading or writing the data: "IOError" "[Errno N] strerror", no path,
  //     the destination left as far as it was written
  //   setting the mode: "OSError" "[Errno N] strerror: 'destination'"
  // The paths in the messages are the destination after the folder rule.
  //
  // What a copy leaves is a whole file or nothing: the destination appears
  // only when complete, with its mode, and an existing one is replaced in a
  // single step (so it holds the old file or the new one), never written
  // through a symbolic link standing at its name. A device standing at the
  // destination is written into, as shutil does. The job's thread only.
  virtual void copy_file(const std::string& source, const std::string& destination) = 0;

  // copy_file with its every check made and its data copied now, on the
  // calling thread, and only its irreversible part left to finish() (see
  // PendingCopy). Throws what copy_file throws before that part. Also from
  // the copy workers; the copy's finish() and withdraw() from the job's
  // thread only. The default, for a file system that cannot split its
  // copies, is deferred_copy(): everything in finish(), correct, only not
  // parallel.
  virtual std::unique_ptr<PendingCopy> start_copy(const std::string& source, const std::string& destination) {
    return deferred_copy(*this, source, destination);
  }

  // A key equal for two paths exactly when they reach one folder, through
  // symbolic links or mounts, so that copies meeting at one file by two
  // paths can be kept in order. A folder that cannot be found is known by
  // its path alone, and so is every folder to the default. The job's thread
  // only.
  virtual std::string folder_identity(const std::string& folder) { return folder; }

  // False when nothing at all stands at path, not even a dangling link, as
  // lstat() finds it: a name that only a new entry can bring into being.
  // The default cannot tell, and says something may. The job's thread only.
  virtual bool may_have_entry(const std::string& path) {
    (void)path;
    return true;
  }

  // Removes an empty folder, for taking back one made ahead of copies that
  // then failed: false when it is not empty or not there. A file system
  // whose folders have identities (see above) must remove them; the
  // default, which knows none, is never asked. The job's thread only.
  virtual bool remove_folder(const std::string& folder) {
    (void)folder;
    return false;
  }

  // Whether stat() of path, following symbolic links, names a regular file.
  // Every stat failure is false. The job's thread, and the sample intake's
  // threads (see below).
  virtual bool is_regular_file(const std::string& path) = 0;

  // The whole contents of the file at path, for what the command reads of
  // the dataset beyond the job's own steps (an annotation's classes, a
  // listing). Only a regular file is read: the open never waits (a named
  // pipe with no writer would hold the run for ever, past a stop), and
  // anything else that stands there is refused (raise_not_a_regular_file).
  // A file longer than limit bytes is refused rather than read into memory
  // (raise_too_large). Other failures: "IOError" "[Errno N] strerror:
  // 'path'" (EISDIR for a folder). From several threads at once (the
  // annotation readers), alongside the job's thread's calls.
  virtual std::string read_file(const std::string& path, std::size_t limit) = 0;

  // The whole contents of a file the user names for the command to read (a
  // listing): as read_file, but a named pipe or a terminal is read too,
  // waiting for its writer, as the user who gives one (`--listing
  // <(rclone lsf ...)`) means it. The job's thread only. The default, for a
  // file system that holds no pipes, is read_file.
  virtual std::string read_input(const std::string& path, std::size_t limit) { return read_file(path, limit); }

  // Chooses how copies are made for the rest of the run, before the first.
  // The default takes only the default settings and refuses the rest with a
  // HostError. The job's thread only, before any copy.
  virtual void use_copy_settings(const CopySettings& settings);

  // After the last copy: with CopySettings::sync, flushes the folders that
  // received names. Failure: "OSError" with the folder. The job's thread
  // only, once no copy is under way.
  virtual void finish_copies() {}
};

// ---- helpers built over the interface ----------------------------------------

// read_file's refusal of a file past its limit: "IOError" "[Errno 27] File
// too large: 'path'", the report's reason naming the limit ("File too
// large (the most read of one file is 4 MiB)"), so that the user learns
// what the bound is.
[[noreturn]] void raise_too_large(const std::string& path, std::size_t limit);

// read_file's refusal of what is not a regular file (what: "a named pipe",
// "a device"): "IOError" "`path` is a named pipe, not a regular file".
[[noreturn]] void raise_not_a_regular_file(const std::string& path, const char* what);

// The file system of the machine the command runs on, for the whole process.
FileSystem& local_file_system();

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_FILE_SYSTEM_H
