#pragma once

// The version of this build, shared by the program, the command line and the validator module:
// the project's version, with the git commit when built from a checkout ("0.1.0+git1a2b3c4d5e").
const char* TessalyVersion();
