#pragma once

#include "platform/named_semaphores.h"
#include "core/process_context.h"

namespace quorlex {

// Runs read(store) while holding MahaReadingsLock and returns its result. Nothing in
// read may pump messages. On the one thread the lock is always free here; should the
// wait fail all the same, the value is read without it and nothing is released.
template <typename Read>
auto ReadUnderReadingsLock(ProcessContext& ctx, Read read) {
  const bool locked = ctx.semaphores.Wait(ctx.MahaReadingsLock, NamedSemaphores::kInfinite);
  auto value = read(static_cast<const DyneStore&>(ctx.store));
  if (locked) ctx.semaphores.Release(ctx.MahaReadingsLock);
  return value;
}

}  // namespace quorlex
