// What the stand-alone command takes from its process and sets up in it,
// the one place where that differs between systems: command_process_posix.cc
// and command_process_windows.cc.
#ifndef PARCELMIX_HOST_NATIVE_COMMAND_PROCESS_H
#define PARCELMIX_HOST_NATIVE_COMMAND_PROCESS_H

#include <string>
#include <vector>

namespace parcelmix::native {

// The command line as byte strings, program name first: on POSIX argv as
// given; on Windows the wide command line split as the system splits it and
// held as UTF-8, since argv there is in the ANSI code page and loses every
// character outside it.
std::vector<std::string> command_arguments(int argc, char** argv);

// Makes a console write behave as it does under the interpreter: on POSIX a
// closed pipe is a write error of the step that writes rather than a silent
// death by SIGPIPE; on Windows stdout is binary, so lines end in "\n" alone
// and bytes pass unchanged.
void prepare_console_streams();

// A word written into a command line so that it comes back unchanged: on
// POSIX as a shell reads it (as it is when it holds only safe characters,
// else in single quotes); on Windows as the command's own line is split
// (in double quotes when it holds white space, a quote or a character the
// console's shell acts on, with the backslashes before a quote doubled).
std::string command_line_word(const std::string& word);

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_COMMAND_PROCESS_H
