// Which of some names a mistyped one most likely meant: an option, a
// folder of IN_DIR, an image under another extension.
#ifndef PARCELMIX_CLI_NEAR_NAMES_H
#define PARCELMIX_CLI_NEAR_NAMES_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace parcelmix::cli {

// The edits (a byte put in, taken out or changed) that turn from into to.
std::size_t edit_distance(const std::string& from, const std::string& to);

// The candidate nearest to name by edit distance, when fewer than
// too_far edits away; the first listed of equally near ones.
std::optional<std::string> nearest_name(const std::string& name, const std::vector<std::string>& candidates,
                                        std::size_t too_far);

// A count as people read it: 17125 as "17,125".
std::string count_in_words(std::size_t count);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_NEAR_NAMES_H
