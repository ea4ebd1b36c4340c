// A plan: which sample goes where, made before the first folder, as plain
// data. Every way of dealing the command offers (the job's own rule,
// balanced groups, named parts, class balance, folds) makes one; the planned
// job then carries it out with the job's own steps.
#ifndef PARCELMIX_JOB_PLAN_H
#define PARCELMIX_JOB_PLAN_H

#include <cstddef>
#include <string>
#include <vector>

namespace parcelmix {

struct Placement {
  std::string name;                // the annotation folder's entry
  std::size_t sample = 0;          // its index in the shuffled listing
  std::size_t group = 0;           // index into Plan::groups
  std::vector<std::size_t> views;  // indices into Plan::views that receive it too
};

struct Plan {
  // The folders under OUT_DIR that samples are dealt into, relative to it,
  // in the order they are opened; a group may stay empty (the job's rule
  // leaves group 1 empty when there are more groups than samples).
  std::vector<std::string> groups;
  // Further folders a sample is placed in besides its group: a fold's
  // training view receives every sample of the other folds.
  std::vector<std::string> views;
  // In placement order; groups never decrease along it.
  std::vector<Placement> placements;
};

// Groups and views in one numbering, the groups first.
inline std::vector<std::string> destinations(const Plan& plan) {
  std::vector<std::string> names = plan.groups;
  names.insert(names.end(), plan.views.begin(), plan.views.end());
  return names;
}

// A destination's name as one file name: "fold1/train" as "fold1_train".
inline std::string flat_name(std::string destination) {
  for (char& character : destination) {
    if (character == '/') character = '_';
  }
  return destination;
}

}  // namespace parcelmix

#endif  // PARCELMIX_JOB_PLAN_H
