// The plug-in's side of the emulator core's interface, shared by every library of
// ours that the core loads (both audio builds, the recorder): what PluginStartup
// hands over and what the plug-in asks of the core through it.
//
// - Messages: the core's front-ends have no window for a plug-in, and their
//   convention is the debug callback. While started, the platform's message boxes
//   (the engines', the stream's, the recorder's) go to the callback as one line
//   "[caption] text" at warning level, and nothing is shown.
// - The ROM header: the core gives it to video plug-ins only; the ROM-header
//   command hands a copy to anyone holding the core's handle.
// - Volume: the core's six volume calls over a level of the plug-in's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "abi/core_records.h"
#include "platform/platform.h"

namespace veld::core {

class Link;

// The platform seam while a Link is started: every call goes to the system's
// backend except the message box, which goes to the link.
class MessageBackend final : public platform::ForwardingBackend {
  public:
    explicit MessageBackend(const Link& link)
        : ForwardingBackend(platform::system_backend()), link_(link) {}
    int message_box(void* owner, const char* text, const char* caption,
                    std::uint32_t style) override;

  private:
    const Link& link_;
};

class Link {
  public:
    Link() : backend_(*this) {}
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // PluginStartup: keeps the core's handle and callback and routes the platform's
    // boxes to the callback. already_init when started; input_assert without a handle.
    Error startup(void* core_handle, void* context, DebugCallback callback);
    // PluginShutdown: lets go of the core and gives the boxes back to the system.
    // not_init when not started.
    Error shutdown();
    bool started() const { return core_ != nullptr; }

    // A line through the debug callback; on stderr when there is none.
    void message(MessageLevel level, const std::string& text) const;
    // The open ROM's first 64 bytes, by the ROM-header command, as a classic host
    // hands them over: in host-order words, as RDRAM (the core copies them in the
    // cartridge's own order). false (and `out` zero) when there is no core, no such
    // command or no ROM open.
    bool rom_header(std::uint8_t (&out)[kRomHeaderSize]) const;
    // A key of a section of the core's configuration as text, through the core's
    // config API: a key the section lacks is added with `default_value` and `help`
    // first (the front-end's next save writes it, where players look). nullopt when
    // there is no core or no config API.
    std::optional<std::string> config_value(const char* section, const char* key,
                                            const char* default_value, const char* help) const;
    // The keys the section holds (empty without a core or config API).
    std::vector<std::string> config_keys(const char* section) const;
    // A function of the core's library by name, or nullptr (also before startup).
    void* find(const char* name) const;

  private:
    void* core_ = nullptr;
    void* context_ = nullptr;
    DebugCallback callback_ = nullptr;
    MessageBackend backend_;
};

// PluginGetVersion's answer for a plug-in of `type`: every pointer may be null.
void report_version(PluginType type, int version, int api_version, const char* name,
                    PluginType* out_type, int* out_version, int* out_api_version,
                    const char** out_name, int* out_capabilities);

// The core's volume calls move the level 0 to 100 in steps of kVolumeStep; a mute
// keeps the level. What a front-end shows on screen: "Mute", or the level as "70%".
constexpr int kVolumeStep = 10;
const char* volume_text(char (&text)[8], int level, bool muted);

// A level of a library's own for those calls, where there is no output to set (the
// recorder, whose inner plug-in has no volume calls).
class Volume {
  public:
    void up() { set(level_ + kVolumeStep); }
    void down() { set(level_ - kVolumeStep); }
    // Clamped to 0..100.
    void set(int level);
    void toggle_mute() { muted_ = !muted_; }
    int level() const { return level_; }
    bool muted() const { return muted_; }
    const char* text() { return volume_text(text_, level_, muted_); }

  private:
    int level_ = 100;
    bool muted_ = false;
    char text_[8] = {};
};

}  // namespace veld::core
