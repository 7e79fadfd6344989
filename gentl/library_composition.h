#pragma once

namespace gentl {

// Hands the library's identity and factories to the layers below (the module
// framework, the camera discovery, the logging). Each library defines it in
// its composition root; in-process tests of the exports define their own.
// The first successful GCInitLib of the process calls it.
void ComposeLibrary();

} // namespace gentl
