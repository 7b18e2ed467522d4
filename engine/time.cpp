/*
 * Reads elapsed seconds from the steady clock, which system time changes cannot move, or from the
 * application's clock.
 */
#include "engine/time.h"

#include "engine/application.h"

namespace engine {

double RealClock::Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

double Time::realtimeSinceStartup() { return Application::Get().clockNow(); }

}  // namespace engine
