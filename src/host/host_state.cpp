/*
 * Gives the new_state and delete_state templates their HostState forms: a plain new and delete.
 */
#include "host/host_state.h"

#include "host/subsystem_state.h"

namespace mv {

template <>
HostState* new_state<HostState>() { return new HostState(); }
template <>
void delete_state<HostState>(HostState* state) noexcept { delete state; }

}  // namespace mv
