// The VOC way of naming a split: ImageSets/Main/<name>.txt, one stem per
// line, which VOC loaders read. With --imagesets each group folder gets the
// list of its own samples, so that it is a complete VOC root; with
// --lists-only the lists are all the run makes, under OUT_DIR/ImageSets/Main,
// naming the samples where they already are.
#ifndef PARCELMIX_CLI_IMAGE_SET_LISTS_H
#define PARCELMIX_CLI_IMAGE_SET_LISTS_H

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "job/plan.h"

namespace parcelmix::cli {

struct ImageSetList {
  std::string path;
  std::vector<std::string> stems;  // in placement order
};

// The lists of a plan under out_dir, one per group and view: inside each
// folder (inside_groups), or all in out_dir/ImageSets/Main, a view
// "fold1/train" there named fold1_train.txt.
std::vector<ImageSetList> image_set_lists(const Plan& plan, const std::string& out_dir, bool inside_groups);

// Writes every list whole (a temporary name, then a rename), making the
// folders it needs; each list that replaces one already there is named in a
// warning on errors. Gives the fault of the first list that cannot be
// written, and writes no more.
std::optional<std::string> write_image_set_lists(const std::vector<ImageSetList>& lists, const std::string& program,
                                                 std::FILE* errors);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_IMAGE_SET_LISTS_H
