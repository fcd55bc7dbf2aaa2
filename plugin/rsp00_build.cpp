// The rsp00 build's engine behind the shared plug-in shell: one static engine state
// for the library, zero at load.
#include "plugin/build_engine.h"
#include "rsp00/rsp00_engine.h"

namespace veld {
namespace {

Rsp00State g_rsp00;

void initiate(const HostMemory& host) {
    rsp00_initiate(g_rsp00, host.rdram);
}

TaskOutcome run_task(const HostMemory& host, EngineServices& services) {
    return run_rsp00_task(g_rsp00, host, services);
}

}  // namespace

const BuildEngine kBuildEngine{initiate, run_task};

}  // namespace veld
