/*
 * Builds the start-up AppState from brightness and OS version with freshly created bounded lists.
 */
#include "models/app_state.h"

AppState AppState::initial(Brightness brightness, std::int64_t osVersion) {
  AppState s;
  s.brightness = brightness;
  s.version = osVersion;
  s.requests = makeFixedList<TrackerInfo>(1000);
  s.logs = makeFixedList<Log>(1000);
  s.traffics = makeFixedList<Traffic>(30);
  return s;
}
