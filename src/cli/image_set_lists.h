// The VOC way of naming a split: ImageSets/Main/<name>.txt, one stem per
// line, which VOC loaders read. With --imagesets each group folder gets the
// list of its own samples, so that it is a complete VOC root; with
// --lists-only the lists are all the run makes, naming the samples where
// they already are: under OUT_DIR/ImageSets/Main, and, for a destination
// "fold1/val", val.txt in the root OUT_DIR/fold1 (see fold_roots.h), so that
// a loader opens each fold by the names it knows (train, val, trainval).
//
// Loaders take only a few list names, so the lists a root receives are
// completed as VOC's own are: a root with a train and a val list gets
// trainval.txt too (train's stems, then val's), unless a part is called
// trainval itself. With --with SegmentationClass or SegmentationObject every
// list of a root has its twin under ImageSets/Segmentation, naming only the
// samples that have a file in each of those folders: VOC's segmentation
// lists name only the images that were segmented, and a segmentation loader
// opens the mask of every stem its list names.
//
// image_set_lists() is the one place that says which lists a run writes.
#ifndef PARCELMIX_CLI_IMAGE_SET_LISTS_H
#define PARCELMIX_CLI_IMAGE_SET_LISTS_H

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "host/native/os/file_system.h"
#include "job/plan.h"

namespace parcelmix::cli {

struct ImageSetList {
  std::string path;
  // Each stem on a line of its own, in placement order: as it is written,
  // so that a million samples cost their bytes and no string each.
  std::string contents;
};

// Every list the run writes for plan, none when the options ask for no
// lists: first each destination's Main list in the plan's order, then each
// root's trainval, then the segmentation twins in the same order. Whether a
// sample has its mask is asked of files (IN_DIR/FOLDER/<stem>EXT, as the run
// places it).
std::vector<ImageSetList> image_set_lists(const Plan& plan, const Options& options, native::FileSystem& files);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_IMAGE_SET_LISTS_H
