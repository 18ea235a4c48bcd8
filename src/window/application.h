// The application's names, version and icon, set once the application object exists: message
// boxes are titled "Tunewright", and the window's settings are kept under these names.
#pragma once

namespace tunewright {

void SetUpApplication();

}  // namespace tunewright
