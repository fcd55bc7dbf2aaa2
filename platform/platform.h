// The one seam between the plug-ins and the operating system.
//
// Everything the plug-ins need of Windows goes through here: DirectSound for the
// stream, MessageBoxA, WaitMessage, the device file of the Adaptoid driver, the
// fixed drive-letter paths, and loading another plug-in library (the recorder's). On Windows the
// backend calls the real system; on Linux it is our own stand-ins (SDL2 for sound). Tests install a
// backend of their own with set_backend(); that call is not exported from the shipped plug-ins.
//
// Results follow DirectSound's rule: negative is failure, anything else success.
//
// The Linux stand-ins:
// - Sound: a device object mixes its playing secondary buffers into one SDL audio
//   device opened at create_sound. Each secondary buffer loops at its own rate and
//   is converted by SDL to the primary buffer's format. As DirectSound's, Lock
//   hands out the buffer's own bytes, and what is written there is the buffer's
//   content whether or not Unlock counts it; SDL's callback never reads a locked
//   byte (it stops before a Lock at the play cursor), and the hand-over between
//   them takes no lock on the host's side. The play cursor lags the bytes the
//   callback has taken by what SDL still holds. create_sound fails when SDL has no
//   real audio driver or no device opens; SDL's "dummy" and "disk"
//   drivers are used only when SDL_AUDIODRIVER names them. When the program that
//   loaded the plug-in exports `int veld_host_create_sound(SoundDevice**, Result*)`,
//   create_sound asks it first; a nonzero return means it made the device.
// - Capture mode: when $VELD_SOUND_CAPTURE names a file at create_sound time, no
//   SDL device is opened and every call succeeds; the file is created empty and
//   every Unlock of a secondary buffer appends its written regions to it (region 1,
//   then region 2), so the file holds exactly the bytes the plug-in streamed. A
//   write that fails (a full disk) removes the file and ends the recording, so that
//   a short recording is never taken for the whole stream.
// - MessageBoxA: when $VELD_MESSAGE_CAPTURE names a file (a host that takes the
//   boxes itself, as veld-host does), one line "[caption] text" (line feeds shown as
//   blanks) is appended to it and nothing is shown; otherwise SDL's simple message
//   box when a display is set and works, else that line on stderr. Always IDOK.
// - WaitMessage: sleeps a few milliseconds.
// - Devices: see map_device_path. A read or write loops until the whole length has
//   moved, the peer has closed, or kDeviceWaitMs have passed since the call began
//   ($VELD_DEVICE_WAIT_MS over it: a test's own bound, or "none");
//   then it returns what moved (-1 for nothing), as a failed ReadFile / WriteFile
//   does. A stalled driver thus costs a caller at most that long per call. Bytes an
//   earlier exchange's late answer left waiting are dropped before each write, so a
//   late answer is never taken for the next one.
// - open_file: see map_drive_path; "t" in the mode is dropped (text is "\n").
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veld::platform {

using Result = std::int32_t;

constexpr Result kOk = 0;
constexpr Result kErrGeneric = static_cast<Result>(0x80004005u);             // E_FAIL
constexpr Result kErrInvalidParam = static_cast<Result>(0x80070057u);        // E_INVALIDARG
constexpr Result kErrBufferLost = static_cast<Result>(0x88780096u);          // DSERR_BUFFERLOST
constexpr Result kErrNoDriver = static_cast<Result>(0x88780078u);            // DSERR_NODRIVER
constexpr Result kErrControlUnavailable = static_cast<Result>(0x8878001Eu);  // DSERR_CONTROLUNAVAIL

constexpr std::uint32_t kCoopExclusive = 3;             // DSSCL_EXCLUSIVE
constexpr std::uint32_t kBufferPrimary = 0x1;           // DSBCAPS_PRIMARYBUFFER
constexpr std::uint32_t kBufferLocSoftware = 0x8;       // DSBCAPS_LOCSOFTWARE
constexpr std::uint32_t kBufferCtrlFrequency = 0x20;    // DSBCAPS_CTRLFREQUENCY
constexpr std::uint32_t kBufferCtrlVolume = 0x80;       // DSBCAPS_CTRLVOLUME
constexpr std::uint32_t kBufferGetPosition2 = 0x10000;  // DSBCAPS_GETCURRENTPOSITION2
constexpr std::uint32_t kPlayLooping = 1;               // DSBPLAY_LOOPING
constexpr std::uint16_t kWaveFormatPcm = 1;             // WAVE_FORMAT_PCM
constexpr std::uint32_t kMbOk = 0;                      // MB_OK
constexpr int kIdOk = 1;                                // IDOK
// A buffer's volume in hundredths of a decibel: 0 plays the samples as they are,
// kVolumeSilent (-100 dB) is silence (DSBVOLUME_MAX, DSBVOLUME_MIN).
constexpr std::int32_t kVolumeFull = 0;
constexpr std::int32_t kVolumeSilent = -10000;

// WAVEFORMATEX, field for field.
struct WaveFormat {
    std::uint16_t format_tag;
    std::uint16_t channels;
    std::uint32_t samples_per_sec;
    std::uint32_t avg_bytes_per_sec;
    std::uint16_t block_align;
    std::uint16_t bits_per_sample;
    std::uint16_t extra_size;
};

// DSBUFFERDESC in its 36-byte form (the 3D algorithm GUID stays zero).
struct BufferDesc {
    std::uint32_t size;
    std::uint32_t flags;
    std::uint32_t buffer_bytes;
    std::uint32_t reserved;
    const WaveFormat* format;
};

// IDirectSoundBuffer, the methods the stream uses.
class SoundBuffer {
  public:
    virtual Result SetFormat(const WaveFormat& format) = 0;
    virtual Result Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) = 0;
    // One region, or two when [offset, offset + bytes) runs past the end of the
    // buffer; together they cover exactly `bytes`. The second may be empty.
    virtual Result Lock(std::uint32_t offset, std::uint32_t bytes, void** region1,
                        std::uint32_t* bytes1, void** region2, std::uint32_t* bytes2,
                        std::uint32_t flags) = 0;
    virtual Result Unlock(void* region1, std::uint32_t bytes1, void* region2,
                          std::uint32_t bytes2) = 0;
    // The stream's chunk in one call: Lock at `offset` for `bytes`, the copy of
    // `source` into the regions (never more than `bytes`, whatever they say), with
    // `play_from_offset` SetCurrentPosition(offset), then Unlock. A failure is Lock's,
    // and nothing was written. The body here makes exactly those calls; a buffer
    // whose Lock hands out its own bytes may do the same in place.
    virtual Result Write(std::uint32_t offset, const void* source, std::uint32_t bytes,
                         bool play_from_offset);
    virtual Result SetCurrentPosition(std::uint32_t position) = 0;
    // The play cursor (the byte being heard now) and the write cursor (the first byte
    // the player has not taken yet, ahead of it); either pointer may be null.
    virtual Result GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) = 0;
    // Stops playback at the play cursor; Play goes on from there.
    virtual Result Stop() = 0;
    // The rate the buffer plays at, in frames per second (a buffer made with
    // kBufferCtrlFrequency); its samples stay as they are. A rate the device cannot play
    // fails with E_INVALIDARG. Here: fails (DSERR_CONTROLUNAVAIL), as a buffer without
    // the control does.
    virtual Result SetFrequency(std::uint32_t frames_per_second);
    virtual Result Restore() = 0;
    virtual std::uint32_t Release() = 0;
    // The attenuation the buffer plays at, kVolumeSilent to kVolumeFull; the bytes
    // in the buffer stay as written. Only for a buffer made with kBufferCtrlVolume
    // (kErrControlUnavailable otherwise, and from a buffer that has no volume).
    virtual Result SetVolume(std::int32_t hundredths_db);

  protected:
    ~SoundBuffer() = default;
};

// IDirectSound, the methods the stream uses.
class SoundDevice {
  public:
    virtual Result SetCooperativeLevel(void* window, std::uint32_t level) = 0;
    virtual Result CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** buffer) = 0;
    virtual std::uint32_t Release() = 0;

  protected:
    ~SoundDevice() = default;
};

using DeviceHandle = std::intptr_t;
// The Linux stand-in's bound on one device read or write (see above): about a frame,
// and far beyond what a local driver needs to answer.
constexpr int kDeviceWaitMs = 20;
// Over it, for a test that owns the bound: milliseconds, or "none" (no bound).
inline constexpr char kEnvDeviceWait[] = "VELD_DEVICE_WAIT_MS";
constexpr DeviceHandle kInvalidHandle = -1;  // INVALID_HANDLE_VALUE

// The system as the plug-ins see it. One instance is current at a time.
class Backend {
  public:
    // DirectSoundCreate for the default device.
    virtual Result create_sound(SoundDevice** device) = 0;
    // The system's output devices by name, the default not among them (DirectSound's
    // descriptions on Windows, SDL2's playback devices on Linux); empty when the
    // system has none to name. The body here: none.
    virtual std::vector<std::string> sound_devices() { return {}; }
    // DirectSoundCreate for the device of that name (one of sound_devices()); an
    // empty name is the default device. The body here: create_sound.
    virtual Result create_named_sound(const std::string& /*name*/, SoundDevice** device) {
        return create_sound(device);
    }
    // MessageBoxA; blocks until the box is closed and returns the button (IDOK).
    virtual int message_box(void* owner, const char* text, const char* caption,
                            std::uint32_t style) = 0;
    // WaitMessage: blocks the caller until a message may have arrived.
    virtual void wait_message() = 0;
    // CreateFileA(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
    // OPEN_EXISTING) on a device name such as "\\.\Wish_NA1".
    virtual DeviceHandle open_device(const char* name) = 0;
    // Synchronous ReadFile / WriteFile; the number of bytes moved, or -1.
    virtual long read_device(DeviceHandle handle, void* data, std::uint32_t length) = 0;
    virtual long write_device(DeviceHandle handle, const void* data, std::uint32_t length) = 0;
    virtual void close_device(DeviceHandle handle) = 0;
    // fopen on one of the system's fixed drive-letter paths ("c:/rsp_dump").
    virtual std::FILE* open_file(const char* path, const char* mode) = 0;
    // A steady clock in microseconds and a sleep of the calling thread, for what paces
    // itself by time (the in-step stream's hold, the audio interface's count-down).
    // Here: the system's; a test that owns the clock gives its own.
    virtual std::uint64_t now_us();
    virtual void sleep_ms(std::uint32_t milliseconds);

  protected:
    ~Backend() = default;
};

// A backend that hands every call to another; a replacement that changes one call
// (the emulator core's link takes the message boxes) overrides that one alone, so
// that no call it leaves alone falls back to Backend's bodies by being forgotten.
class ForwardingBackend : public Backend {
  public:
    explicit ForwardingBackend(Backend& to) : to_(to) {}
    Result create_sound(SoundDevice** device) override;
    std::vector<std::string> sound_devices() override;
    Result create_named_sound(const std::string& name, SoundDevice** device) override;
    int message_box(void* owner, const char* text, const char* caption,
                    std::uint32_t style) override;
    void wait_message() override;
    DeviceHandle open_device(const char* name) override;
    long read_device(DeviceHandle handle, void* data, std::uint32_t length) override;
    long write_device(DeviceHandle handle, const void* data, std::uint32_t length) override;
    void close_device(DeviceHandle handle) override;
    std::FILE* open_file(const char* path, const char* mode) override;
    std::uint64_t now_us() override;
    void sleep_ms(std::uint32_t milliseconds) override;

  protected:
    ~ForwardingBackend() = default;

  private:
    Backend& to_;
};

// The backend in force: the system's unless a test installed another.
Backend& backend();
// Installs a replacement (tests, the host's capture mode); nullptr restores the system's.
void set_backend(Backend* replacement);
// The system's own backend for this platform.
Backend& system_backend();
// The system's steady clock and sleep, as Backend's own now_us and sleep_ms.
std::uint64_t system_now_us();
void system_sleep_ms(std::uint32_t milliseconds);

// Where a fixed drive-letter path of the system lives on this machine. On Windows
// the path stands as given. On Linux "x:/rest" becomes <root>/x/rest, with <root>
// $VELD_DRIVE_ROOT, else $XDG_DATA_HOME/veld/drives, else ~/.local/share/veld/drives;
// open_file creates the folders on demand. The drive letter is lower-cased and
// backslashes become slashes. Other paths are returned unchanged.
std::string map_drive_path(const char* path);

// Where a Windows device name ("\\.\Wish_NA1") lives on this machine. On Linux a
// Unix-domain socket or character device at <dir>/<name>, with <dir>
// $VELD_DEVICE_DIR, else $XDG_RUNTIME_DIR/veld, else /tmp/veld-<uid>. On Windows
// the name stands as given. A name without the "\\.\" prefix is returned unchanged.
std::string map_device_path(const char* name);

// A shared library opened by path, as a host opens a plug-in (dlopen on Linux,
// LoadLibraryA on Windows, without the system's own error boxes). Closed when the
// object goes.
class Library {
  public:
    // Why a file did not load, as the system's loader told it.
    struct Failure {
        std::string file;  // the name the loader was given ("./" before a bare name on Linux)
        std::string text;  // dlerror()'s text, which names that file first, or FormatMessageA's
                           // for the code, line end included; empty when the loader gave none
        std::uint32_t code = 0;  // GetLastError() on Windows; 0 on Linux
    };
    // nullptr with `failure` filled in when the file cannot be loaded.
    static std::unique_ptr<Library> open(const std::string& path, Failure& failure);
    // nullptr with `error` set to the loader's reason in one line when the file cannot be
    // loaded: its text ("unknown reason" when none), on Windows without the line end and
    // followed by the code in parentheses ("Windows error" when there is no text).
    static std::unique_ptr<Library> open(const std::string& path, std::string& error);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The export of that name, or nullptr.
    void* find(const char* name) const;
    // The export of that name in a library another program opened and handed over by
    // its loader handle (the emulator core's, at PluginStartup), or nullptr.
    static void* find_in(void* native, const char* name);
    // The loader's handle (the HMODULE on Windows), for a host that patches the library's
    // imports.
    void* native() const { return handle_; }

  private:
    explicit Library(void* handle) : handle_(handle) {}
    void* handle_;
};

// The file of the library (or program) that holds `address`, a function or object
// of it, as an absolute path; empty when the system cannot tell.
std::string library_path_of(const void* address);

// Puts what was written to `file` (flushed first) on the disk itself, not only in the
// system's hands, so that a machine losing power keeps it. True for a pipe or the
// like, which has no disk to reach.
bool sync_to_disk(std::FILE* file);

// A setting the environment gives instead of a settings file: on Linux the
// variable's value when it is set and not empty; on Windows never (plug-ins there
// keep their settings in files beside them).
std::optional<std::string> setting_override(const char* name);

// A lock, a wake-up and a thread of a plug-in's own (the recorder's writer): the
// system's own primitives on Windows, where the DLLs carry no thread library, the
// standard library's on Linux.
class Mutex {
  public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

  private:
    friend class CondVar;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Holds a Mutex for its scope; unlock() and lock() let go of it and take it again.
class ScopedLock {
  public:
    explicit ScopedLock(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~ScopedLock() {
        if (held_) mutex_.unlock();
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    void unlock() {
        mutex_.unlock();
        held_ = false;
    }
    void lock() {
        mutex_.lock();
        held_ = true;
    }
    Mutex& mutex() { return mutex_; }

  private:
    Mutex& mutex_;
    bool held_ = true;
};

class CondVar {
  public:
    CondVar();
    ~CondVar();
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;
    // Lets go of the lock's mutex until notified or `milliseconds` have passed, then
    // takes it again. May also come back early: callers test their condition.
    void wait_for(ScopedLock& lock, std::uint32_t milliseconds);
    void notify_all();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class Thread {
  public:
    // Starts `body` on a new thread; throws std::runtime_error when none can start.
    explicit Thread(std::function<void()> body);
    // Waits for the body to end.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The user's own folder for settings that cannot stay beside a library (one under
// Program Files): %APPDATA%\Veld on Windows; on Linux $XDG_CONFIG_HOME/veld, else
// ~/.config/veld. Empty when the system names no such folder.
std::string user_settings_folder();

// Whether this process can make files in `folder`: tried by making one there and
// removing it, as permissions, a read-only medium or a virtualised folder all decide.
bool folder_writable(const std::string& folder);

// Writes `bytes` as the whole of the file at `path`: into a new file beside it, put on
// the disk, then renamed over `path`, so that a crash or a full disk while saving
// leaves the old file or the new one, never a part of one. Makes the file's folder
// when it is missing. Empty on success, else the reason in one line; nothing is left
// behind on failure.
std::string replace_file(const std::string& path, const std::string& bytes);

// Where a plug-in keeps the files it makes, given the folder its library lies in:
// that folder on Windows, as the plug-ins of this interface do; on Linux
// $XDG_DATA_HOME/veld, else ~/.local/share/veld.
std::string data_folder(const std::string& library_folder);

}  // namespace veld::platform
