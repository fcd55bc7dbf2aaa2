// PLACEHOLDER: the rsp00 build's engine lands here (run_rsp00_task over the
// library's Rsp00State). Until then ProcessAList runs nothing.
#include "plugin/build_engine.h"

namespace veld {

namespace {
void initiate(const HostMemory& /*host*/) {}
TaskOutcome run_task(const HostMemory& /*host*/, EngineServices& /*services*/) {
    return TaskOutcome::completed;
}
}  // namespace

const BuildEngine kBuildEngine{initiate, run_task};

}  // namespace veld
