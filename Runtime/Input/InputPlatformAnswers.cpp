// The fixed input and sensor answers of this player.
#include "Runtime/Input/InputPlatformAnswers.h"

namespace
{
// Answers the input and sensor queries with constants, and its setters have empty bodies. No state
// passes between calls, so their order does not matter: after SetMultiTouchEnabled(true),
// IsMultiTouchEnabled still returns false. The compass record is the one stored object, zeroed and
// constant, because its getter hands out a reference that must stay valid.
const CompassState s_Compass = {};
}

Vector3f GetAcceleration() { return Vector3f(0.0f, 0.0f, 0.0f); }
bool IsMousePresent() { return true; }
int32_t GetTouchCount() { return 0; }
bool GetTouch(int32_t, Touch&) { return false; }
bool IsTouchPressureSupported() { return false; }
bool IsStylusTouchSupported() { return false; }
bool IsMultiTouchEnabled() { return false; }
void SetMultiTouchEnabled(bool) {}

int32_t GetDeviceOrientation() { return 0; }
int32_t GetAccelerationEventCount() { return 0; }
bool IsTouchSupported() { return false; }
bool GetCompensateSensors() { return false; }
void SetCompensateSensors(bool) {}
bool IsGyroAvailable() { return false; }
int32_t GetMainGyroIndex() { return 0; }
bool GetBackButtonLeavesApp() { return false; }
void SetBackButtonLeavesApp(bool) {}
bool IsCapabilitySupported() { return false; }

Vector3f GetGyroRotationRate(int32_t) { return Vector3f(0.0f, 0.0f, 0.0f); }
Vector3f GetGyroRotationRateUnbiased(int32_t) { return Vector3f(0.0f, 0.0f, 0.0f); }
Vector3f GetGyroGravity(int32_t) { return Vector3f(0.0f, 0.0f, 0.0f); }
Vector3f GetGyroUserAcceleration(int32_t) { return Vector3f(0.0f, 0.0f, 0.0f); }
// The identity rotation has w = 1; four zeros would not be a rotation.
Quaternionf GetGyroAttitude(int32_t) { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
bool IsGyroEnabled(int32_t) { return false; }
void SetGyroEnabled(int32_t, bool) {}
float GetGyroUpdateInterval(int32_t) { return 0.0f; }
void SetGyroUpdateInterval(int32_t, float) {}

const CompassState& GetCompassState() { return s_Compass; }
bool IsCompassEnabled() { return false; }
void SetCompassEnabled(bool) {}

// True speaks only of the user's setting. StartLocationService leaves the status at 0, so a caller
// that waits for the status to change needs its own time limit.
bool IsLocationServiceEnabledByUser() { return true; }
int32_t GetLocationServiceStatus() { return 0; }
void StartLocationService(float, float) {}
void StopLocationService() {}
LocationData GetLastLocation() { return LocationData{}; }
