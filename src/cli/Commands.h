#pragma once
// Sub-commands of the `orbivanta` command-line tool. Each receives the arguments after its own
// name (argv[0] is the sub-command name) and returns the process exit status:
// 0 success / accepted, 1 refused or failed job, 2 usage or I/O error.

int RunProbe(int argc, char** argv);
// Photos (JPEG) are stitched in-process; videos are handed to RunStitchVideo.
int RunStitch(int argc, char** argv);
int RunStitchVideo(int argc, char** argv);
int RunMerge(int argc, char** argv);
int RunRender(int argc, char** argv);
