#pragma once

#include <functional>
#include <string>

namespace quorlex {

class ProcessContext;

enum class StartOutcome {
  Serve,            // the process lives on as a server
  RegistrationRun,  // a registration switch was given: nothing was done
  AlreadyRunning,   // another instance serves already
};

// The process's start routine: runs once, before any automation object exists.
// anotherInstanceRunning is asked only after the registration switches were ruled out.
StartOutcome Main(ProcessContext& ctx, const std::string& commandLine,
                  const std::function<bool()>& anotherInstanceRunning);

bool IsRegistrationRun(const std::string& commandLine);

// Gives the update cycle the ticks of the dynamometer tests and of the calibrations;
// Main does it for the server, a test's own context does it itself.
void RegisterProcedures(ProcessContext& ctx);

}  // namespace quorlex
