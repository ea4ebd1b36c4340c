// Folders and copies on the local file system, behaving as Python 2.7's os
// and shutil do on the same paths: the same files made, the same checks in
// the same order, and the same error type and message for each failure.
//
// Paths are byte strings holding no NUL byte (command-line arguments and
// directory entries never do). Every failure throws HostError.
#ifndef PARCELMIX_HOST_NATIVE_FILE_SYSTEM_H
#define PARCELMIX_HOST_NATIVE_FILE_SYSTEM_H

#include <string>
#include <vector>

namespace parcelmix::native {

// os.listdir(folder): the names of the folder's entries in the order the
// directory yields them, "." and ".." left out, entries of every kind kept.
// Failure: "OSError" "[Errno N] strerror: 'folder'" (missing, not a folder,
// no permission, or an error while reading the entries). A named pipe at the
// path fails as not a folder without being opened for reading.
std::vector<std::string> list_folder(const std::string& folder);

// os.path.exists(path): whether stat() of the path, following symbolic
// links, succeeds. A dangling link is absent; every stat failure is false.
bool path_exists(const std::string& path);

// os.makedirs(folder, 0777): makes the missing parents (found by splitting
// the path as posixpath does, a parent that already exists is skipped, a
// parent that turns out to exist when made is accepted), then the folder
// itself with mode 0777 less the umask. A path ending in "/." stops once
// its parent is made. Failure: "OSError" with the errno and the path of the
// mkdir that failed, which may be a parent's: with a plain file at "out",
// making "out/1/JPEGImages" fails "[Errno 20] Not a directory: 'out/1'".
// An existing folder fails "[Errno 17] File exists: 'folder'".
void make_folders(const std::string& folder);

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
void copy_file(const std::string& source, const std::string& destination);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_FILE_SYSTEM_H
