// --summary: how the classes came out in each group, so that a user sees the
// balance at a glance. A table for stderr: the whole dataset first, then
// every group and view, with its samples, its objects, and for each class
// the images holding it, as a count and as a share of the row's samples.
// No line is wider than 100 columns: with many classes the classes are the
// rows and the groups the columns, and columns that still do not fit go on
// in further blocks of the table.
#ifndef PARCELMIX_CLI_CLASS_SUMMARY_H
#define PARCELMIX_CLI_CLASS_SUMMARY_H

#include <string>

#include "job/plan.h"
#include "plan/annotation_classes.h"

namespace parcelmix::cli {

// classes: rows indexed by each placement's sample.
std::string class_summary(const Plan& plan, const plan::ClassTable& classes);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_CLASS_SUMMARY_H
