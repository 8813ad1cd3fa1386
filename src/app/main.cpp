/*
 * Builds the application from the command line and returns its run result.
 */
#include "app/CVideoPlayerApp.h"

int main(int argc, char** argv) {
    CVideoPlayerApp app(argc, argv);
    return app.run();
}
