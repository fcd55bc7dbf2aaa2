#include "host/plugin_loader.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace veld::host {

const std::vector<const char*> kAudioExports = {
    "GetDllInfo",       "InitiateAudio", "ProcessAList", "AiUpdate",  "AiReadLength", "CloseDLL",
    "AiDacrateChanged", "AiLenChanged",  "DllAbout",     "DllConfig", "DllTest",      "RomClosed",
};
const std::vector<const char*> kControllerExports = {
    "GetDllInfo",        "InitiateControllers",
    "ControllerCommand", "ReadController",
    "GetKeys",           "WM_KeyDown",
    "WM_KeyUp",          "RomOpen",
    "RomClosed",         "CloseDLL",
    "DllAbout",          "DllConfig",
};

#ifdef _WIN32
PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    // No "file not found" boxes of the system's own while we probe.
    const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(path.c_str());
    const DWORD error = GetLastError();
    SetErrorMode(old_mode);
    if (module == nullptr)
        throw std::runtime_error("cannot load plug-in " + path + " (Windows error " +
                                 std::to_string(error) + ")");
    handle_ = module;
}
PluginLibrary::~PluginLibrary() {
    FreeLibrary(static_cast<HMODULE>(handle_));
}
void* PluginLibrary::find(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}
#else
PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    // A bare file name would make dlopen search the library path; a host means a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error("cannot load plug-in " + path + ": " + (why ? why : "unknown"));
    }
}
PluginLibrary::~PluginLibrary() {
    dlclose(handle_);
}
void* PluginLibrary::find(const char* name) const {
    return dlsym(handle_, name);
}
#endif

namespace {
std::uint32_t g_check_interrupts = 0;
void host_check_interrupts() {
    ++g_check_interrupts;
}
}  // namespace

std::uint32_t check_interrupts_calls() {
    return g_check_interrupts;
}

#ifdef _WIN32
HostWindow::HostWindow() {
    // A plain static control, never shown: enough for SetCooperativeLevel and as a
    // message box owner.
    handle_ = CreateWindowExA(0, "STATIC", "veld-host", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
}
HostWindow::~HostWindow() {
    if (handle_ != nullptr) DestroyWindow(static_cast<HWND>(handle_));
}
#else
HostWindow::HostWindow() {
    static int dummy_window;
    handle_ = &dummy_window;
}
HostWindow::~HostWindow() = default;
#endif

AudioPlugin::AudioPlugin(const std::string& path) : library_(path) {
    std::string missing;
    for (const char* name : kAudioExports)
        if (library_.find(name) == nullptr)
            missing += std::string(missing.empty() ? "" : ", ") + name;
    if (!missing.empty())
        throw std::runtime_error(path + " is not an audio plug-in: missing " + missing);
    get_dll_info_ = library_.function<decltype(get_dll_info_)>("GetDllInfo");
    initiate_audio_ = library_.function<decltype(initiate_audio_)>("InitiateAudio");
    process_alist_ = library_.function<decltype(process_alist_)>("ProcessAList");
    dacrate_changed_ = library_.function<decltype(dacrate_changed_)>("AiDacrateChanged");
    rom_closed_ = library_.function<decltype(rom_closed_)>("RomClosed");
    close_dll_ = library_.function<decltype(close_dll_)>("CloseDLL");
}

PluginInfo AudioPlugin::info() const {
    PluginInfo info{};
    get_dll_info_(&info);
    return info;
}
bool AudioPlugin::initiate(const FullAudioHostInfo& record) const {
    return initiate_audio_(record) != 0;
}
void AudioPlugin::process_alist() const {
    process_alist_();
}
void AudioPlugin::dacrate_changed(std::int32_t system_type) const {
    dacrate_changed_(system_type);
}
void AudioPlugin::rom_closed() const {
    rom_closed_();
}
void AudioPlugin::close() const {
    close_dll_();
}

FullAudioHostInfo make_host_record(HostImages& images, void* window) {
    FullAudioHostInfo record{};
    record.window = window;
#ifdef _WIN32
    record.instance = GetModuleHandleA(nullptr);
#endif
    record.memory_swapped = 1;
    record.rom_header = images.rom_header.data();
    record.rdram = images.rdram.data();
    record.dmem = images.dmem.data();
    record.imem = images.imem.data();
    record.mi_intr_reg = &images.mi_intr;
    record.ai_dram_addr_reg = &images.ai_dram_addr;
    record.ai_len_reg = &images.ai_len;
    record.ai_control_reg = &images.ai_control;
    record.ai_status_reg = &images.ai_status;
    record.ai_dacrate_reg = &images.ai_dacrate;
    record.ai_bitrate_reg = &images.ai_bitrate;
    record.check_interrupts = host_check_interrupts;
    return record;
}

}  // namespace veld::host
