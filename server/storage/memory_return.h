#pragma once

namespace tav::server {

// Large replies come and go; the C library keeps the freed memory for later (the server asks it
// to, so that large blocks are not mapped afresh each time). Once no large block has been freed
// for two seconds, the free memory is given back to the system, on a thread of its own. Call on
// the event loop's thread.
void noteLargeBlockFreed();

} // namespace tav::server
