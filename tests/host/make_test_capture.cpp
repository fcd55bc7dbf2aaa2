// Writes the two-task test capture of one command set, uncompressed, so that the
// Windows build's veld-host can render it under Wine and be compared with the
// Linux build; or, with "tone", the capture the end of play is heard on.
// Usage: host_make_test_capture rsp00|extended|tone OUT.vcap
#include <cstdio>
#include <string>

#include "tests/host/host_fixture.h"

int main(int argc, char** argv) {
    const std::string set = argc == 3 ? argv[1] : "";
    if (set != "rsp00" && set != "extended" && set != "tone") {
        std::fprintf(stderr, "usage: host_make_test_capture rsp00|extended|tone OUT.vcap\n");
        return 2;
    }
    try {
        namespace t = veld::host::testing;
        veld::host::write_capture(argv[2],
                                  set == "tone" ? t::tone_capture() : t::two_task_capture(set),
                                  {.compress = false});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "host_make_test_capture: %s\n", e.what());
        return 1;
    }
    return 0;
}
