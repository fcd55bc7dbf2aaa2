// The twelve exports of the recorder plug-in, over the library's one RecorderState.
#include "abi/export.h"
#include "platform/platform.h"
#include "recorder/recorder.h"

VELD_EXPORT void GetDllInfo(veld::PluginInfo* info);

namespace {

// Made at the first call and never destroyed: a host may unload the library or end
// the process without CloseDLL, and then no thread may be joined from a destructor.
veld::recorder::RecorderState& state() {
    static veld::recorder::RecorderState* made = [] {
        auto* s = new veld::recorder::RecorderState;
        s->self = reinterpret_cast<const void*>(&GetDllInfo);
        s->library_path = veld::platform::library_path_of(s->self);
        return s;
    }();
    return *made;
}

}  // namespace

VELD_EXPORT void GetDllInfo(veld::PluginInfo* info) {
    veld::recorder::get_dll_info(state(), info);
}

VELD_EXPORT std::int32_t InitiateAudio(veld::recorder::AudioHostRecord record) {
    return veld::recorder::initiate_audio(state(), record);
}

VELD_EXPORT void ProcessAList() {
    veld::recorder::process_alist(state());
}

VELD_EXPORT void AiUpdate(std::int32_t wait) {
    veld::recorder::ai_update(state(), wait);
}

VELD_EXPORT std::uint32_t AiReadLength() {
    return veld::recorder::ai_read_length(state());
}

VELD_EXPORT void CloseDLL() {
    veld::recorder::close_dll(state());
}

VELD_EXPORT void AiDacrateChanged(std::int32_t system_type) {
    veld::recorder::ai_dacrate_changed(state(), system_type);
}

VELD_EXPORT void AiLenChanged() {
    veld::recorder::ai_len_changed(state());
}

VELD_EXPORT void DllAbout(void* window) {
    veld::recorder::dll_about(state(), window);
}

VELD_EXPORT void DllConfig(void* window) {
    veld::recorder::dll_config(state(), window);
}

VELD_EXPORT void DllTest(void* window) {
    veld::recorder::dll_test(state(), window);
}

VELD_EXPORT void RomClosed() {
    veld::recorder::rom_closed(state());
}
