// Where the job's console lines go. An interface, so that what stands
// between the job and the stream (an engine that must hold a line back until
// its sample's files are in place) can wrap it.
#ifndef PARCELMIX_HOST_NATIVE_CONSOLE_H
#define PARCELMIX_HOST_NATIVE_CONSOLE_H

#include <cstdio>
#include <string>

namespace parcelmix::native {

class Console {
 public:
  virtual ~Console() = default;

  // Writes text, then "\n". Failure: "IOError" "[Errno N] strerror" when
  // the stream refuses a write; what was written before it stays.
  virtual void write_line(const std::string& text) = 0;
};

// Lines written through a C stream, as the interpreter writes them: a write
// error shows when the stream's buffer is flushed, and the stream is never
// flushed here, so it keeps its own buffering (line by line only on a
// terminal).
class StreamConsole final : public Console {
 public:
  explicit StreamConsole(std::FILE* stream) : stream_(stream) {}
  void write_line(const std::string& text) override;

 private:
  std::FILE* stream_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_CONSOLE_H
