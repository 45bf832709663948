// The fixed answers of this player to the input and sensor queries that only phones and tablets
// answer otherwise: no accelerometer, touches, stylus, gyroscope, compass or location service.
// Setters and start calls accept their values and do nothing.
#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct Touch;

Vector3f GetAcceleration();
bool IsMousePresent();
int32_t GetTouchCount();
// False, nothing written.
bool GetTouch(int32_t index, Touch& touch);
bool IsTouchPressureSupported();
bool IsStylusTouchSupported();
bool IsMultiTouchEnabled();
void SetMultiTouchEnabled(bool enabled);

int32_t GetDeviceOrientation();
int32_t GetAccelerationEventCount();
bool IsTouchSupported();
bool GetCompensateSensors();
void SetCompensateSensors(bool compensate);
bool IsGyroAvailable();
int32_t GetMainGyroIndex();
bool GetBackButtonLeavesApp();
void SetBackButtonLeavesApp(bool leaves);
// The further capability the cloud services combine with the others.
bool IsCapabilitySupported();

// The gyroscope: (0, 0, 0) for the rates and accelerations, the identity attitude, never enabled.
Vector3f GetGyroRotationRate(int32_t gyro);
Vector3f GetGyroRotationRateUnbiased(int32_t gyro);
Vector3f GetGyroGravity(int32_t gyro);
Vector3f GetGyroUserAcceleration(int32_t gyro);
Quaternionf GetGyroAttitude(int32_t gyro);
bool IsGyroEnabled(int32_t gyro);
void SetGyroEnabled(int32_t gyro, bool enabled);
float GetGyroUpdateInterval(int32_t gyro);
void SetGyroUpdateInterval(int32_t gyro, float interval);

// The compass record nothing fills.
struct CompassState
{
    float magneticHeading;
    float trueHeading;
    float headingAccuracy;
    Vector3f rawVector;
    double timestamp;
};
const CompassState& GetCompassState();
bool IsCompassEnabled();
void SetCompassEnabled(bool enabled);

// The location service: enabled by the user, never started (status 0).
struct LocationData
{
    double timestamp;
    float latitude;
    float longitude;
    float altitude;
    float horizontalAccuracy;
    float verticalAccuracy;
};
bool IsLocationServiceEnabledByUser();
int32_t GetLocationServiceStatus();
void StartLocationService(float desiredAccuracy, float updateDistance);
void StopLocationService();
// Zeros; the scripting call prints its console line because the status is never 2.
LocationData GetLastLocation();
