#pragma once

namespace qn {

// Where a photo's file stands: on this computer, on its way from the cloud, failed to
// come, or not in the cloud yet.
enum class BlobAvailability { ready, downloading, failed, notArrived };

} // namespace qn
