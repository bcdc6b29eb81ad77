#include "soak/resource_probe.h"

#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace quorlex::soak {

Resources ProbeResources() {
  Resources r;
  r.heapBytes = mallinfo2().uordblks;
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, residentPages = 0;
  if (statm >> pages >> residentPages) r.residentKiB = residentPages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / 1024;
  // The directory iterator holds one descriptor of its own while it counts.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++entries;
  r.descriptors = entries - 1;
  return r;
}

}  // namespace quorlex::soak
