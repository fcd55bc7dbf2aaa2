// PLACEHOLDER: the extended build's engine lands here (run_extended_slist over the
// library's ExtendedState). Until then ProcessAList runs nothing.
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
