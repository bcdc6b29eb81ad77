#pragma once

#include <string>

namespace quorlex {

// The path under which something exists for path: path itself when it does, else the
// entry of its folder whose name matches its last name without regard to case (the
// first in byte order when several do), else path unchanged. Files and folders carried
// over from Windows keep whatever case they had there.
std::string ExistingPathWithoutCase(const std::string& path);

}  // namespace quorlex
