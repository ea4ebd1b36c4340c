// The values of the native host: the few kinds the job handles. A list is
// shared, as the interpreter's list is, so that the shuffle reorders the very
// list the namespace holds and every read of `names` is cheap.
#ifndef PARCELMIX_HOST_NATIVE_NATIVE_VALUE_H
#define PARCELMIX_HOST_NATIVE_NATIVE_VALUE_H

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/native/values/big_integer.h"
#include "job/job_names.h"

namespace parcelmix::native {

// One of the four modules the job imports; the job only stores it.
struct ModuleValue {
  Var module;
};

using TextList = std::vector<std::string>;
using TextListHandle = std::shared_ptr<TextList>;

// What os.path.splitext gives: the root and the extension.
using TextPair = std::pair<std::string, std::string>;

using NativeValue = std::variant<ModuleValue, std::string, BigInteger, TextListHandle, TextPair>;

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_NATIVE_VALUE_H
