#include "server/comm_form.h"

#include "link/frm_comm.h"
#include "readings/update_cycle.h"
#include "core/process_context.h"

namespace quorlex {

frmComm& LoadedCommForm(ProcessContext& ctx) {
  if (!ctx.comm) {
    ctx.comm = std::make_unique<frmComm>(ctx);
    ctx.comm->OnUpdateTick = [&ctx] { UpdateDyneReadings(ctx); };
  }
  return *ctx.comm;
}

}  // namespace quorlex
