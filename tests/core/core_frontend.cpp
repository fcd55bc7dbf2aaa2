#include "tests/core/core_frontend.h"

#include <dlfcn.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace veld::core_test {
namespace {

using namespace veld::core;

using PluginGetVersionFn = Error (*)(PluginType*, int*, int*, const char**, int*);
using PluginStartupFn = Error (*)(void*, void*, DebugCallback);
using PluginShutdownFn = Error (*)();
using CoreStartupFn = Error (*)(int, const char*, const char*, void*, DebugCallback, void*,
                                void (*)(void*, int, int));
using CoreShutdownFn = Error (*)();
using CoreAttachPluginFn = Error (*)(PluginType, void*);
using CoreDetachPluginFn = Error (*)(PluginType);
using CoreErrorMessageFn = const char* (*)(Error);
using ConfigOverrideUserPathsFn = Error (*)(const char*, const char*);
using ConfigSetParameterFn = Error (*)(Section, const char*, ParamType, const void*);
using FrameCallback = void (*)(unsigned);

// The front-end API version this front-end speaks.
constexpr int kFrontendVersion = 0x020100;

struct Handle {
    void* h = nullptr;
    Handle() = default;
    explicit Handle(void* handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h != nullptr) dlclose(h);
    }
};

void* open_library(const std::string& path, const char* what) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("cannot load the ") + what + " " + path + ": " +
                                 (why != nullptr ? why : "unknown reason"));
    }
    return h;
}

template <typename F>
F need(void* library, const char* name, const std::string& path, const char* what) {
    void* f = dlsym(library, name);
    if (f == nullptr) throw std::runtime_error(path + " is not " + what + ": it has no " + name);
    return reinterpret_cast<F>(f);
}

void check_loaded_core(void* h, const std::string& path) {
    auto version = need<PluginGetVersionFn>(h, "PluginGetVersion", path, "an emulator core");
    PluginType type = PluginType::null;
    int core_version = 0, api = 0;
    const char* name = nullptr;
    if (version(&type, &core_version, &api, &name, nullptr) != Error::success ||
        type != PluginType::core)
        throw std::runtime_error(path + " is not an emulator core: it reports plug-in type " +
                                 std::to_string(static_cast<int>(type)));
    if (api_major(api) != kFrontendApiMajor) {
        char text[160];
        std::snprintf(text, sizeof(text),
                      " is an emulator core of front-end API version %d.%d.%d; this front-end "
                      "speaks %d.x",
                      api_major(api), (api >> 8) & 0xFF, api & 0xFF, kFrontendApiMajor);
        throw std::runtime_error(path + text);
    }
    need<CoreStartupFn>(h, "CoreStartup", path, "an emulator core");
}

// The run's state the core's callbacks reach (the core has one instance per process).
struct Run {
    const RunOptions* options = nullptr;
    RunResult* result = nullptr;
    CoreDoCommand command = nullptr;
    std::chrono::steady_clock::time_point first{};
    double first_cpu = 0;
};

// The process's CPU time: on a shared machine a steadier measure of the work than the
// wall clock.
double cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
Run* g_run = nullptr;

void on_debug(void* context, int level, const char* message) {
    const char* who = static_cast<const char*>(context);
    if (level <= static_cast<int>(MessageLevel::warning) && g_run != nullptr)
        g_run->result->plugin_lines.push_back(std::string(who) + ": " + message);
    if (level <= static_cast<int>(MessageLevel::warning) ||
        (g_run != nullptr && g_run->options->verbose && level <= 3))
        std::fprintf(stderr, "%s: %s\n", who, message);
}

void on_frame(unsigned) {
    Run& run = *g_run;
    const auto now = std::chrono::steady_clock::now();
    const double cpu = cpu_now();
    if (run.result->frames == 0) {
        run.first = now;
        run.first_cpu = cpu;
    }
    ++run.result->frames;
    run.result->seconds = std::chrono::duration<double>(now - run.first).count();
    run.result->frame_seconds.push_back(run.result->seconds);
    run.result->cpu_seconds = cpu - run.first_cpu;
    if (run.result->frames == run.options->frames) run.command(Command::stop, 0, nullptr);
}

char kCoreTag[] = "core";
char kAudioTag[] = "audio";
char kRspTag[] = "rsp";

struct Attached {
    Handle library;
    PluginType type;
    bool attached = false;
};

}  // namespace

void check_core(const std::string& core) {
    Handle h(open_library(core, "emulator core"));
    check_loaded_core(h.h, core);
}

RunResult run_rom(std::span<const std::uint8_t> rom, const RunOptions& options) {
    Handle core(open_library(options.core, "emulator core"));
    check_loaded_core(core.h, options.core);
    const std::string& path = options.core;
    auto startup = need<CoreStartupFn>(core.h, "CoreStartup", path, "an emulator core");
    auto shutdown = need<CoreShutdownFn>(core.h, "CoreShutdown", path, "an emulator core");
    auto attach = need<CoreAttachPluginFn>(core.h, "CoreAttachPlugin", path, "an emulator core");
    auto detach = need<CoreDetachPluginFn>(core.h, "CoreDetachPlugin", path, "an emulator core");
    auto command = need<CoreDoCommand>(core.h, "CoreDoCommand", path, "an emulator core");
    auto error_text =
        need<CoreErrorMessageFn>(core.h, "CoreErrorMessage", path, "an emulator core");
    auto override_paths = need<ConfigOverrideUserPathsFn>(core.h, "ConfigOverrideUserPaths", path,
                                                          "an emulator core");
    auto open_section =
        need<ConfigOpenSection>(core.h, "ConfigOpenSection", path, "an emulator core");
    auto set_parameter =
        need<ConfigSetParameterFn>(core.h, "ConfigSetParameter", path, "an emulator core");
    auto fail = [&](const std::string& what, Error e) {
        throw std::runtime_error(what + ": " + error_text(e));
    };

    RunResult result;
    Run run{&options, &result, command, {}, 0};
    g_run = &run;
    struct Clear {
        ~Clear() { g_run = nullptr; }
    } clear;

    namespace fs = std::filesystem;
    const fs::path work = options.work_dir;
    for (const char* sub : {"config", "data", "cache"}) fs::create_directories(work / sub);
    const std::string config = (work / "config").string();
    const std::string data = (work / "data").string();
    const std::string cache = (work / "cache").string();
    if (Error e = startup(kFrontendVersion, config.c_str(), options.data_dir.c_str(), kCoreTag,
                          on_debug, nullptr, nullptr);
        e != Error::success)
        fail("the core did not start", e);
    struct Down {
        CoreShutdownFn f;
        ~Down() { f(); }
    } down{shutdown};
    override_paths(data.c_str(), cache.c_str());
    if (options.emulator >= 0) {
        Section core_section = nullptr;
        if (open_section("Core", &core_section) == Error::success)
            set_parameter(core_section, "R4300Emulator", ParamType::integer, &options.emulator);
    }
    if (Error e = command(Command::rom_open, static_cast<int>(rom.size()),
                          const_cast<std::uint8_t*>(rom.data()));
        e != Error::success)
        fail("the core refused the ROM", e);
    struct RomClose {
        CoreDoCommand f;
        ~RomClose() { f(Command::rom_close, 0, nullptr); }
    } rom_close{command};

    // Audio first: the RSP plug-in takes the audio plug-in's ProcessAList when attached.
    Attached plugins[2] = {
        {Handle(open_library(options.audio_plugin, "audio plug-in")), PluginType::audio},
        {Handle(open_library(options.rsp_plugin, "RSP plug-in")), PluginType::rsp}};
    char* tags[2] = {kAudioTag, kRspTag};
    struct Detach {
        Attached* p;
        CoreDetachPluginFn f;
        ~Detach() {
            for (int i = 1; i >= 0; --i) {
                if (p[i].attached) f(p[i].type);
                auto down =
                    reinterpret_cast<PluginShutdownFn>(dlsym(p[i].library.h, "PluginShutdown"));
                if (down != nullptr) down();
            }
        }
    } detach_all{plugins, detach};
    for (int i = 0; i < 2; ++i) {
        const std::string& file = i == 0 ? options.audio_plugin : options.rsp_plugin;
        auto plugin_startup =
            need<PluginStartupFn>(plugins[i].library.h, "PluginStartup", file, "a core plug-in");
        if (Error e = plugin_startup(core.h, tags[i], on_debug); e != Error::success)
            fail(file + " did not start", e);
        if (Error e = attach(plugins[i].type, plugins[i].library.h); e != Error::success)
            fail("the core did not attach " + file, e);
        plugins[i].attached = true;
    }
    FrameCallback frame = on_frame;
    command(Command::set_frame_callback, 0, reinterpret_cast<void*>(frame));
    int limiter = options.unthrottled ? 0 : 1;
    command(Command::core_state_set, kCoreParamSpeedLimiter, &limiter);
    if (Error e = command(Command::execute, 0, nullptr); e != Error::success)
        fail("the core did not run the ROM", e);
    return result;
}

}  // namespace veld::core_test
