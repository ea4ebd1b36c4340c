// How evenly a plan shares out the classes: what each destination holds,
// and the measures of a split's balance that the literature on multi-label
// stratification compares methods by (Sechidis, Tsoumakas and Vlahavas,
// 2011: LD, ED, FZ; Szymański and Kajdanowicz, 2017: LPD), so that a run's
// numbers read next to a paper's and to the stratification benchmark's.
#ifndef PARCELMIX_PLAN_BALANCE_MEASURES_H
#define PARCELMIX_PLAN_BALANCE_MEASURES_H

#include <cstddef>
#include <optional>
#include <vector>

#include "job/plan.h"
#include "plan/annotation_classes.h"

namespace parcelmix::plan {

// What one destination, or the whole dataset, holds.
struct ClassCounts {
  std::size_t samples = 0;
  std::size_t objects = 0;
  std::vector<std::size_t> images;  // per class: the samples holding it
  std::vector<std::size_t> boxes;   // per class: its objects
};

struct DestinationCounts {
  ClassCounts whole;
  std::vector<ClassCounts> destinations;  // as destinations(plan) numbers them: groups, then views
};

// classes: rows indexed by each placement's sample, read with their boxes.
DestinationCounts count_destinations(const Plan& plan, const ClassTable& classes);

// The measures over the plan's groups: the parts a sample is in exactly one
// of (for folds, each fold's val part). A view holds other groups' samples
// again and would count them twice.
struct BalanceMeasures {
  // LD: over classes, the mean over groups of how far a group's ratio of
  // samples holding the class to samples without it lies from the whole
  // dataset's. None when a ratio has no value (a group, or the whole, in
  // which every sample holds a class; an empty group) or there is no class.
  std::optional<double> label_distribution;
  // ED: the mean over groups of how far a group's size lies from its
  // wanted share of the samples.
  double examples_distribution = 0;
  // FZ: the groups missing a class that at least as many samples hold as
  // there are groups (a rarer class cannot be in every group).
  std::size_t groups_missing_a_class = 0;
  // LPD: LD over the pairs of classes that some sample holds together. None
  // as for LD, or when no sample holds two classes.
  std::optional<double> label_pair_distribution;
  std::size_t label_pairs = 0;  // the pairs LPD is the mean over
};

// wanted_shares: per group of the plan, its share of the samples as the
// grouping asked for it (summing to 1).
BalanceMeasures balance_measures(const Plan& plan, const ClassTable& classes, const std::vector<double>& wanted_shares);

}  // namespace parcelmix::plan

#endif  // PARCELMIX_PLAN_BALANCE_MEASURES_H
