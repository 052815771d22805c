// nimbrel-desktop: the desktop host for the Nimbrel workspace.

#include "lib/app.h"

int main(int argc, char** argv) {
    return nimbrel::run(argc, argv);
}
