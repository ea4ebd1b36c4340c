// The near-duplicate finder over the images named on stdin, one path a
// line, as the command runs it (every thread the machine has): for each
// distance named on the command line, a line "distance D" and then the
// clusters at that distance, one line each, as the lines' numbers from 0.
// The bench compares them with the copies it made.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/near_duplicates.h"
#include "host/native/host_error.h"

int main(int argc, char** argv) {
  using namespace parcelmix;
  std::vector<std::string> paths;
  for (std::string line; std::getline(std::cin, line);) paths.push_back(line);
  const unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  for (int at = 1; at < argc; ++at) {
    const unsigned distance = static_cast<unsigned>(std::strtoul(argv[at], nullptr, 10));
    std::vector<std::vector<std::size_t>> clusters;
    try {
      clusters = cli::near_duplicate_clusters(
          native::local_file_system(), paths.size(), [&paths](std::size_t index) { return paths[index]; }, jobs,
          distance);
    } catch (const native::HostError& error) {
      std::fprintf(stderr, "near_duplicates_probe: %s: %s\n", error.type().c_str(), error.what());
      return 1;
    }
    std::printf("distance %u\n", distance);
    for (const auto& cluster : clusters) {
      for (std::size_t index = 0; index < cluster.size(); ++index) {
        std::printf(index == 0 ? "%zu" : " %zu", cluster[index]);
      }
      std::printf("\n");
    }
  }
  return 0;
}
