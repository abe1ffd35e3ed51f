// Names of the game-wide custom events (engine custom events; listeners run synchronously).
#pragma once

namespace GameEvents {
// Dispatched by the game factory when the app goes to the background, in this order.
inline constexpr const char* kAdsLimitSessionEnded = "ADS_LIMIT_SESSION_ENDED";
inline constexpr const char* kAppComesBackground = "APP_COMES_BACKGROUND";
// Dispatched by the game factory one tick after the app comes back, in this order.
inline constexpr const char* kMoreGamesForegroundNotification = "MOREGAMES_FOREGROUND_NOTIFICATION";
inline constexpr const char* kAppComesForeground = "APP_COMES_FOREGROUND";
// Dispatched by the ads front end right after asking for a video or interstitial; the data is
// a pointer to a bool holding true.
inline constexpr const char* kManagedBackgroundTaskStarted = "MANAGED_BACKGROUND_TASK_STARTED";
}  // namespace GameEvents
