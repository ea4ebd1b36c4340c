// The keys --audit checks a split against: samples that --keep-together and
// --keep-together-file join, transitively, must share a part.
#ifndef PARCELMIX_CLI_AUDIT_KEYS_H
#define PARCELMIX_CLI_AUDIT_KEYS_H

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "host/native/os/file_system.h"

namespace parcelmix::cli {

// Each of stems (every stem of a split once, in its order) named by its
// unit: a stem joined to none is named by itself; a unit by the key of its
// first stem that has one (the pattern's before the file's). Or the fault
// of a key file that cannot be read or holds a malformed line, as a run
// reports it.
std::variant<std::function<std::string(const std::string&)>, std::string> audit_key_of(
    const Options& options, const std::vector<std::string>& stems, native::FileSystem& files);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_AUDIT_KEYS_H
