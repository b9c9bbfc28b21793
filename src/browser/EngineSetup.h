#pragma once

namespace ov {

// Settings the browser engine needs before the application object exists. Its sandbox cannot run
// as root (tests, CI), so only then is it switched off, together with the GPU.
void PrepareBrowserEngine();

} // namespace ov
