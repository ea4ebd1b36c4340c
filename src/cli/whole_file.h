// The command's own files beside the job's tree (VOC lists, exported plans),
// written whole: under a temporary name beside their own, then renamed into
// place, so that a reader sees the old file or the new one, never a part.
#ifndef PARCELMIX_CLI_WHOLE_FILE_H
#define PARCELMIX_CLI_WHOLE_FILE_H

#include <optional>
#include <string>

namespace parcelmix::cli {

// The fault of a system call on one of the command's files: "cannot write
// list 'out/ImageSets/Main/1.txt': No space left on device".
std::string file_fault(const std::string& doing, const std::string& what, const std::string& path, int error_number);

// Writes contents to path, making its folder where missing. Only a regular
// file standing at path is replaced (replaced, when given, tells whether one
// was); anything else there is a fault. what names the file in a fault:
// "cannot write list 'out/ImageSets/Main/1.txt': No space left on device".
std::optional<std::string> write_whole_file(const std::string& path, const std::string& contents,
                                            const std::string& what, bool* replaced = nullptr);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_WHOLE_FILE_H
