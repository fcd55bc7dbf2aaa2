// A folder of a test's own: made fresh under the system's temporary folder (or
// $TMPDIR) with a unique name, and removed with everything in it when the object
// goes. Every test that writes files writes them here, so tests that ctest runs at
// the same time never meet in a shared folder and nothing is left behind.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace veld::test {

class TempDir {
  public:
    // `what` names the folder for a reader of a leftover (a crashed test's):
    // veld-<what>-XXXXXX.
    explicit TempDir(const std::string& what = "test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("veld-" + what + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder from " + pattern);
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A path inside the folder, as a string for the APIs that take one.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace veld::test
