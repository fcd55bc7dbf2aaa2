// The extended build's engine: one static state, zero when the library is loaded,
// carried over from task to task and across RomClosed.
#include "extended/extended_engine.h"
#include "plugin/build_engine.h"

namespace veld {
namespace {

extended::ExtendedState g_extended;

void initiate(const HostMemory& host) {
    extended::extended_initiate(g_extended, host.rdram);
}

// The extended engine runs every list to its end and never blocks the plug-in.
TaskOutcome run_task(const HostMemory& host, EngineServices& services) {
    extended::run_extended_slist(g_extended, host, services);
    return TaskOutcome::completed;
}

}  // namespace

const BuildEngine kBuildEngine{initiate, run_task};

}  // namespace veld
