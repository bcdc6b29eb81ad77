/*
 * Binds the context to its platform by reference, so the platform must outlive it.
 */
#include "core/process_context.h"

namespace quorlex {

ProcessContext::ProcessContext(Platform& platform) : platform(platform) {}

ProcessContext::~ProcessContext() = default;

}  // namespace quorlex
