// The input plug-in's twelve exports: a thin layer over adaptoid_plugin.h with the
// library's one state record and the system's backend.
#include <cstdint>

#include "abi/export.h"
#include "abi/host_records.h"
#include "adaptoid/adaptoid_plugin.h"
#include "platform/platform.h"

namespace {

constinit veld::adaptoid::AdaptoidState g_adaptoid;

}  // namespace

VELD_EXPORT void GetDllInfo(veld::PluginInfo* info) {
    if (info != nullptr) veld::adaptoid::get_dll_info(*info);
}

VELD_EXPORT void InitiateControllers(void* /*host_window*/, veld::adaptoid::ControllerSlot* slots) {
    veld::adaptoid::initiate_controllers(g_adaptoid, veld::platform::backend(), slots);
}

VELD_EXPORT void ControllerCommand(std::int32_t channel, std::uint8_t* block) {
    veld::adaptoid::controller_command(g_adaptoid, veld::platform::backend(), channel, block);
}

VELD_EXPORT void DllAbout(void* /*parent*/) {
    veld::adaptoid::dll_about(g_adaptoid, veld::platform::backend());
}

VELD_EXPORT void DllConfig(void* /*parent*/) {
    veld::adaptoid::dll_config(g_adaptoid, veld::platform::backend());
}

VELD_EXPORT void CloseDLL() {
    veld::adaptoid::close_dll(g_adaptoid, veld::platform::backend());
}

// The host's key, button and ROM notifications need nothing of this plug-in: it
// reports no button state, does all of its device traffic in ControllerCommand and
// keeps its link open across ROMs. One function serves all six names; the caller
// removes whatever arguments it passed.
extern "C" void veld_adaptoid_ignore() {}

#define VELD_ADAPTOID_IGNORED(name) \
    VELD_EXPORT void name() __attribute__((alias("veld_adaptoid_ignore")))
VELD_ADAPTOID_IGNORED(GetKeys);
VELD_ADAPTOID_IGNORED(ReadController);
VELD_ADAPTOID_IGNORED(RomClosed);
VELD_ADAPTOID_IGNORED(RomOpen);
VELD_ADAPTOID_IGNORED(WM_KeyDown);
VELD_ADAPTOID_IGNORED(WM_KeyUp);
#undef VELD_ADAPTOID_IGNORED

// The PluginInstance comes into being when the library is attached to the process.
#if defined(_WIN32)
extern "C" int __stdcall DllMain(void* /*module*/, unsigned long reason, void* /*reserved*/) {
    constexpr unsigned long kProcessAttach = 1;  // DLL_PROCESS_ATTACH
    if (reason == kProcessAttach) veld::adaptoid::attach(g_adaptoid);
    return 1;
}
#else
__attribute__((constructor)) static void veld_adaptoid_attach() {
    veld::adaptoid::attach(g_adaptoid);
}
#endif
