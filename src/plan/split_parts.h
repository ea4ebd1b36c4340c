// The named parts of --split: "train=0.8,val=0.1,test=0.1" or
// "train=8,val=1,test=1", read once into names and exact weights.
#ifndef PARCELMIX_PLAN_SPLIT_PARTS_H
#define PARCELMIX_PLAN_SPLIT_PARTS_H

#include <string>
#include <variant>
#include <vector>

#include "plan/group_sizes.h"

namespace parcelmix::plan {

struct Part {
  std::string name;
  Weight weight;
};

// Whether name stays one folder wherever it is joined (a part under
// OUT_DIR, a companion folder inside IN_DIR and each group): not empty, no
// path separator, no "..".
bool is_one_folder_name(const std::string& name);

// The parts in the order given, or the fault that makes the text unusable:
// an empty name, a name holding a path separator or "..", a name given
// twice, a weight that is negative, no plain decimal number or of more than
// 18 digits, all weights
// zero.
std::variant<std::vector<Part>, std::string> parse_parts(const std::string& text);

}  // namespace parcelmix::plan

#endif  // PARCELMIX_PLAN_SPLIT_PARTS_H
