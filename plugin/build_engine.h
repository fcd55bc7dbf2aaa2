// The seam between the shared audio plug-in shell and the command engine of one
// build. Each build links exactly one definition of kBuildEngine (plugin/
// rsp00_build.cpp or plugin/extended_build.cpp), which owns that library's single
// static engine state.
#pragma once

#include "abi/engine_services.h"

namespace veld {

struct BuildEngine {
    // InitiateAudio has stored the host memories: fill the build's page map.
    void (*initiate)(const HostMemory& host);
    // ProcessAList got past sound_blocked: run the task at host.task().
    TaskOutcome (*run_task)(const HostMemory& host, EngineServices& services);
};

extern const BuildEngine kBuildEngine;

}  // namespace veld
