// nimbrel-desktop: the desktop host for the Nimbrel workspace.

#include "lib/app.h"

int main(int argc, char** argv) {
#ifdef NIMBREL_DEV_BUILD
    return nimbrel::run(argc, argv, nimbrel::UiSource::service);
#else
    return nimbrel::run(argc, argv);
#endif
}
