// The job's folder step, `if not os.path.exists(folder): os.makedirs(folder)`.
//
// A host that offers make_folder_if_missing(folder, make_line) gets the
// step as one call, so that a host copying ahead of the job knows that the
// make belongs to the test before it; every other host (the interpreter's,
// a recording one) gets the test and the make as the statement reads them,
// the folder's value made for each.
#ifndef PARCELMIX_JOB_FOLDER_STEP_H
#define PARCELMIX_JOB_FOLDER_STEP_H

#include <optional>
#include <type_traits>
#include <utility>

namespace parcelmix {

template <class Host, class = void>
struct makes_folder_steps : std::false_type {};

template <class Host>
struct makes_folder_steps<Host, std::void_t<decltype(std::declval<Host&>().make_folder_if_missing(
                                    std::declval<const typename Host::Value&>(), std::optional<int>()))>>
    : std::true_type {};

// folder() gives the folder's value; the make runs under make_line when one
// is given, else under the test's.
template <class Host, class Folder>
void make_folder_if_missing(Host& host, Folder folder, std::optional<int> make_line) {
  if constexpr (makes_folder_steps<Host>::value) {
    host.make_folder_if_missing(folder(), make_line);
  } else {
    if (!host.truth(host.exists(folder()))) {
      if (make_line) host.at(*make_line);
      host.makedirs(folder());
    }
  }
}

}  // namespace parcelmix

#endif  // PARCELMIX_JOB_FOLDER_STEP_H
