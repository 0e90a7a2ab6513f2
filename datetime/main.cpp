// TAVOMENT: the date and time prompt the loader runs once at start-up.
#include "datetime/date_prompt.h"
#include "kit/video.h"
#include "platform/dos/dos.h"

namespace {
DatePromptState state;
}

int main(int argc, char** argv) {
    if (machine_start(argc, argv) != DOS_OK) return 1;
    if (kit_start() != 0) return 1;
    date_time_prompt(&state);
    kit_end();
    return 0;
}
