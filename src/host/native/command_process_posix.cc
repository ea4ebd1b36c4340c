/*
 * Passes arguments on as raw bytes and makes writing to a closed pipe fail with EPIPE, not kill
 * the process.
 */
#include "host/native/command_process.h"

#include <csignal>

namespace parcelmix::native {

std::vector<std::string> command_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void prepare_console_streams() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace parcelmix::native
