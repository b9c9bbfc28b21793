#pragma once

namespace ov {

// Settings the browser engine needs before the application object exists. Its sandbox cannot run
// as root (tests, CI), so only then is it switched off, together with the GPU. Whenever the GPU is
// off, the pages are put on screen without OpenGL as well; a user's own choice of either is kept.
// Call it once the log is installed: what the engine and the platform say about the OpenGL they
// were told not to use then reaches neither the console nor the log, and neither does the engine's
// account of its graphics set-up.
void PrepareBrowserEngine();

} // namespace ov
