#pragma once

namespace quorlex {

class ProcessContext;

// Saves or loads the persisted fields of both coastdown results in the section
// "CoastdownResults" of the settings file. A missing, unreadable or damaged key loads
// its default; a save rewrites the fourteen keys and leaves every other line alone, or,
// when the file cannot be written, leaves the file as it was and returns false.
bool CoastdownResultsIO(ProcessContext& ctx, bool save);

// The start-up load of the last results, with the two dates in the log when logging
// is on.
void LoadCoastdownResultsAtStart(ProcessContext& ctx);

}  // namespace quorlex
