// The device's controller set-up: the device has no controller devices.
#include "Galvesk.h"
#include "TarvinoxStatus.h"

int Galvesk::InitializeControllerDevices() { return kTarvinoxSuccess; }
