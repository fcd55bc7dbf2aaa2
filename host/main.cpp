// veld-host: a host for audio and controller plug-ins of the emulator interface.
#include "host/command_line.h"

int main(int argc, char** argv) {
    return veld::host::run_veld_host(argc, argv);
}
