#pragma once

#include <string>

namespace quorlex {

// What became of an append to the log file.
struct LogAppend {
  enum Outcome {
    Written,
    // Something other than a regular file of this user or of root holds the name (a
    // symbolic link, a FIFO, a device, a folder): nothing was opened for writing.
    NotARegularFile,
    // The file could be neither opened nor created, or the write failed.
    Failed,
  };
  Outcome outcome;
  int error = 0;       // errno of a failure
  std::string reason;  // what holds the name, for NotARegularFile
};

// Appends text to the file at path, creating it when missing. A symbolic link in the
// last name is not followed, and the open never waits (a FIFO without a reader would
// hold it for ever), so no one who may write into the log's folder can turn the log
// into a write elsewhere or stop the server with it.
LogAppend AppendToLogFile(const std::string& path, const std::string& text);

}  // namespace quorlex
