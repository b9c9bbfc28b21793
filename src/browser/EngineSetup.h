#pragma once

namespace ov {

// Settings the browser engine needs before the application object exists. Its sandbox cannot run
// as root (tests, CI), so only then is it switched off, together with the GPU. Whenever the GPU is
// off, the pages are put on screen without OpenGL as well; a user's own choice of either is kept.
void PrepareBrowserEngine();

} // namespace ov
