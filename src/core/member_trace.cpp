/*
 * Writes class-prefixed trace lines to the context's log while the ClsCal switch is on, and
 * otherwise does nothing.
 */
#include "core/member_trace.h"

#include "core/process_context.h"

namespace quorlex {

void TraceMember(ProcessContext& ctx, const std::string& text) {
  if (ctx.log.ClsCal) ctx.log.WriteLog(std::string(kClassName) + ": " + text);
}

void LogNotImplemented(ProcessContext& ctx, const std::string& member) {
  TraceMember(ctx, member + "(" + "Not Implemented" + ")");
}

}  // namespace quorlex
