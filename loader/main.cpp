// TAVOMENU: the loader and console host of the menu system.
#include "loader/loader.h"

namespace {
LoaderState state;  // the whole program's state, in static storage
}

int main(int argc, char** argv) {
    return loader_main(&state, argc, argv);
}
