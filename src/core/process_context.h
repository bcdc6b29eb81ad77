#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/busy_depth.h"
#include "core/calibration_state.h"
#include "core/dyne_store.h"
#include "core/link_state.h"
#include "core/parser_state.h"
#include "core/test_control_state.h"
#include "core/update_cycle_state.h"
#include "core/variable_state.h"
#include "platform/named_semaphores.h"
#include "platform/platform.h"
#include "support/logger.h"
#include "support/msg_events.h"

namespace quorlex {

class frmComm;
class clsMahaInterface;

// All process-wide state of the server. The start routine creates it; every
// automation object holds a reference to it. Tests make a fresh one per case.
class ProcessContext {
 public:
  explicit ProcessContext(Platform& platform);
  ~ProcessContext();
  ProcessContext(const ProcessContext&) = delete;
  ProcessContext& operator=(const ProcessContext&) = delete;

  Platform& platform;

  // Set by the start routine.
  std::string ProgramVersion;
  std::string ModulePath;
  std::string ModuleFileDate;
  bool ZeroFillVarNum = true;

  Logger log{platform, ModulePath};
  std::unique_ptr<MsgEvents> msgEvents;
  NamedSemaphores semaphores{platform};

  // Handles of the two named semaphores; 0 until the automation object creates them.
  std::int32_t MahaReadingsLock = 0;
  std::int32_t MahaInterfaceLock = 0;
  // Automation objects alive; the last one's release closes the locks and the form.
  std::int32_t AutomationObjects = 0;

  // Flags of the automation object that the link and the update cycle read.
  bool Connected = false;
  bool DyneReadingsSuspendRequest = false;
  bool DyneReadingsBusy = false;
  bool AutoUpdateEnabled = false;

  // The update cycle's work record and the tick count the test time counts from.
  UpdateCycleState cycle;
  std::int32_t TestTimeStartTicks = 0;

  // The dynamometer tests' and the calibrations' state.
  TestControlState testControl;
  CalibrationState calibration;

  // Variable slot table, reply parser results and the store of device data.
  VariableState variables;
  ParserState parser;
  DyneStore store;

  // The device link: its transaction state and the hidden form with the serial port.
  LinkState link;
  // The link layer defines how its form is deleted, so that the context needs no more
  // of it than its name.
  struct CommDeleter {
    CommDeleter() = default;
    CommDeleter(std::default_delete<frmComm>) {}
    void operator()(frmComm* form) const;
  };
  std::unique_ptr<frmComm, CommDeleter> comm;

  // Call order and the shared connection among several automation objects.
  // Synchronous work on the stack (transactions, cycle ticks): host calls that can
  // wait start only while there is none.
  BusyDepth busy;
  // The object whose Connect made the connection in force; its end, or the last
  // object's, disconnects.
  const clsMahaInterface* ConnectedBy = nullptr;
};

}  // namespace quorlex
