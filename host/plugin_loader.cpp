// Opening plug-in libraries through the platform's loader, with a host's plain reasons
// when a file is not one this build can load; the audio plug-in's calls and the record
// a host hands it.
#include "host/plugin_loader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "abi/export_names.h"
#include "host/file_bytes.h"
#include "platform/file_calls.h"
#include "platform/host_system.h"
#include "platform/platform.h"

namespace veld::host {

const std::vector<const char*> kAudioExports(kAudioExportNames.begin(), kAudioExportNames.end());
const std::vector<const char*> kCoreAudioExports(kCoreAudioExportNames.begin(),
                                                 kCoreAudioExportNames.end());
const std::vector<const char*> kControllerExports(kControllerExportNames.begin(),
                                                  kControllerExportNames.end());

namespace {

// What the file's first bytes say it is, before the loader is asked: the loaders'
// own reasons for a Linux library on Windows, a DLL on Linux or a library of the
// other word size are their internal texts, not something a user can act on.
void check_library_file(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw std::runtime_error("cannot load plug-in " + path + ": " + reason(EISDIR));
    std::vector<std::uint8_t> head(512);
    {
        const FileHandle in = open_input(path, "plug-in");
        errno = 0;
        const platform::FileCalls& files = platform::file_calls();
        head.resize(files.read(head.data(), 1, head.size(), in.get()));
        // A read that fails is not a file too short to be a library.
        if (files.failed(in.get()) != 0)
            throw std::runtime_error("cannot read plug-in " + path + ": " +
                                     reason(errno != 0 ? errno : EIO));
    }
    const std::string problem = platform::library_file_problem(path, head);
    if (!problem.empty()) throw std::runtime_error(problem);
}

// The file `path` names, as a full path against the current folder. A bare or
// relative name handed to the loader would be looked for along its search path
// (beside the program first, on Windows; LD_LIBRARY_PATH and the system's folders,
// on Linux), so a library of the same name elsewhere could be loaded in its place.
std::string full_path(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(full_path(path)) {
    check_library_file(path);
    platform::Library::Failure failure;
    library_ = platform::Library::open(path_, failure);
    if (!library_) {
        std::string why = failure.text;
        // dlerror() names the file first; the message does already.
        if (why.rfind(failure.file + ": ", 0) == 0) why.erase(0, failure.file.size() + 2);
        if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
        // FormatMessage ends its sentence and its line.
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.'))
            why.pop_back();
        if (why.empty())
            why = failure.code != 0 ? "Windows error " + std::to_string(failure.code) : "unknown";
        throw std::runtime_error("cannot load plug-in " + path + ": " + why);
    }
}
PluginLibrary::~PluginLibrary() = default;
void* PluginLibrary::find(const char* name) const {
    return library_->find(name);
}
void* PluginLibrary::native() const {
    return library_->native();
}

std::optional<std::string> plugin_command_set(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool rsp00 = name.find("rsp00") != std::string::npos;
    const bool extended = name.find("extended") != std::string::npos;
    if (rsp00 == extended) return std::nullopt;
    return rsp00 ? "rsp00" : "extended";
}

namespace {
std::uint32_t g_check_interrupts = 0;
void host_check_interrupts() {
    ++g_check_interrupts;
}
}  // namespace

std::uint32_t check_interrupts_calls() {
    return g_check_interrupts;
}

HostWindow::HostWindow() : handle_(platform::open_host_window()) {}
HostWindow::~HostWindow() {
    platform::close_host_window(handle_);
}

AudioPlugin::AudioPlugin(const std::string& path) : library_(path) {
    std::string missing;
    for (const char* name : kAudioExports)
        if (library_.find(name) == nullptr)
            missing += std::string(missing.empty() ? "" : ", ") + name;
    if (!missing.empty())
        throw std::runtime_error(path + " is not an audio plug-in: missing " + missing);
    const auto find = [&]<typename Fn>(Fn& fn, AudioExport e) {
        fn = library_.function<Fn>(export_name(e));
    };
    find(get_dll_info_, AudioExport::GetDllInfo);
    find(initiate_audio_, AudioExport::InitiateAudio);
    find(process_alist_, AudioExport::ProcessAList);
    find(dacrate_changed_, AudioExport::AiDacrateChanged);
    find(len_changed_, AudioExport::AiLenChanged);
    find(rom_closed_, AudioExport::RomClosed);
    find(close_dll_, AudioExport::CloseDLL);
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
void AudioPlugin::len_changed() const {
    len_changed_();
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
    record.instance = platform::program_instance();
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
