// An EngineServices that records what an engine asks of the world, for engine
// tests that need no stream and no platform:
//   - appends: every chunk's bytes, in order (`appended` concatenates them);
//   - message boxes: owner, text and caption;
//   - files: path and mode of every open_file; what it returns is up to
//     `file_opener` (default: std::tmpfile(), so a test can rewind and read it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "abi/engine_services.h"

namespace veld::test {

class RecordingServices final : public EngineServices {
  public:
    struct Box {
        void* owner;
        std::string text;
        std::string caption;
    };
    struct File {
        std::string path;
        std::string mode;
    };

    void append(const void* source, std::uint32_t length) override {
        const auto* p = static_cast<const std::uint8_t*>(source);
        chunks.emplace_back(p, p + length);
        appended.insert(appended.end(), p, p + length);
    }
    void message_box(void* owner, const char* text, const char* caption) override {
        boxes.push_back(Box{owner, text != nullptr ? text : "", caption != nullptr ? caption : ""});
    }
    std::FILE* open_file(const char* path, const char* mode) override {
        files.push_back(File{path != nullptr ? path : "", mode != nullptr ? mode : ""});
        return file_opener ? file_opener(path, mode) : std::tmpfile();
    }

    std::vector<std::vector<std::uint8_t>> chunks;
    std::vector<std::uint8_t> appended;
    std::vector<Box> boxes;
    std::vector<File> files;
    std::function<std::FILE*(const char*, const char*)> file_opener;
};

}  // namespace veld::test
