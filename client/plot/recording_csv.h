#pragma once

#include <istream>
#include <string>
#include <vector>

#include "client/reading_sample.h"

namespace quorlex::client {

// Reads back a recording written by CsvRecording: its header row, then at least one row
// of numbers per update, in time order. Throws ClientError naming the file (name) and
// the line that is not part of a recording.
std::vector<ReadingSample> ParseRecording(std::istream& in, const std::string& name);
std::vector<ReadingSample> ReadRecording(const std::string& path);

}  // namespace quorlex::client
