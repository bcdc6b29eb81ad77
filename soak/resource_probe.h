#pragma once

#include <cstddef>

namespace quorlex::soak {

// What the process holds at one moment: heap in use (malloc's own count), resident
// memory and open file descriptors.
struct Resources {
  std::size_t heapBytes = 0;
  std::size_t residentKiB = 0;
  int descriptors = 0;
};

Resources ProbeResources();

}  // namespace quorlex::soak
