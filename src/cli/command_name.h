// How a command line written for later (the manifest's repeat command)
// names this program, so that it runs from any folder: as it was invoked
// when the shell found it on PATH, else by its absolute path.
#ifndef PARCELMIX_CLI_COMMAND_NAME_H
#define PARCELMIX_CLI_COMMAND_NAME_H

#include <string>

namespace parcelmix::cli {

// argv0 as invoked; path_variable, the value of PATH (null when unset).
// A bare name found as an executable file in an absolute folder of PATH
// stays as it is; a path is made absolute against the working folder; a
// bare name not on PATH becomes the path of the running program where the
// system tells it.
std::string command_name_to_repeat(const std::string& argv0, const char* path_variable);

}  // namespace parcelmix::cli

#endif  // PARCELMIX_CLI_COMMAND_NAME_H
